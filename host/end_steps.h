// The steps that every road to the end of a run shares: stopping
// filter_thread at its next statement check, and writing out every file
// once for the whole process. The orderly end, the critical-error road and
// the road of a lost display all end through these.
#pragma once

#include <chrono>
#include <string>

namespace host {

// Sets shutdown_started, then event_pending, so that filter_thread's next
// check ends it and timer_thread ends within a millisecond. Any thread.
void ask_threads_to_stop();

// How long a road that must end the process whatever filter_thread does
// waits for it: long enough for the statement in progress, short enough
// that a filter held by a box nobody answers does not keep the end away.
constexpr std::chrono::milliseconds filter_stop_limit(1000);
constexpr std::chrono::milliseconds no_limit =
    std::chrono::milliseconds::max();

// Waits until every thread of `threads` (bits of stopped_threads) has
// stopped, or until `limit` has passed; says which. At every poll it raises
// event_pending again, and on main_loop_thread it grants a waiting screen
// change, since filter_thread may need either to reach the check that
// stops it. REQUIRES: ask_threads_to_stop called first.
bool wait_until_stopped(unsigned threads, std::chrono::milliseconds limit);

// ask_threads_to_stop, then waits up to filter_stop_limit for
// filter_thread. For the roads that end the process from another thread;
// returns whether it stopped.
bool stop_filter_thread();

// close_all_files, once for the whole process: the first caller writes out
// and closes; a later one (on another road, another thread) waits until the
// first is done and gets its outcome. A call made from inside the first one
// on the same thread (running out of memory while closing) returns false at
// once. REQUIRES: filter_thread stopped, or past waiting for.
bool close_all_files_once(std::string* failure);

}  // namespace host
