// Which of the program host's threads the caller is, for the roads that end
// the process from whichever thread met the cause: they must not wait for
// filter_thread to stop when they run on it.
#pragma once

namespace host {

// main_thread: the process's first thread.
bool on_main_thread();

// main_loop_thread, once it has said so at its start.
bool on_main_loop_thread();
void mark_main_loop_thread();

// end_watch_thread, once it has said so at its start.
bool on_end_watch_thread();
void mark_end_watch_thread();

// Whether the caller may be filter_thread: every thread but main_thread,
// main_loop_thread and end_watch_thread. timer_thread only sleeps and never
// gets here; the map watch's thread (host/window/map_watch.h) gets here
// only in the start-up, before filter_thread exists, when there is no
// filter to wait for.
inline bool may_be_filter_thread() {
  return !on_main_thread() && !on_main_loop_thread() && !on_end_watch_thread();
}

}  // namespace host
