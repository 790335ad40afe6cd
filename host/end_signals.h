// Interrupt, termination and hang-up signals end the run as closing the
// window does, so every line written so far reaches the output whole.
// Unlike a close, they do not wait for a box to be answered: an open box
// ends and counts as No, and no later box is shown. And the end they ask
// for is bounded: should the orderly end not have ended the process a
// second after the signal, end_watch_thread ends it within another second
// the way a lost display does (host/end_watch_thread.cpp).
//
// Until the threads that carry the orderly end exist, these signals keep
// their default action: a start-up held by a window manager that never maps
// the window, or by a display that answers slowly, ends at once, with no
// file yet to save. A signal the launcher left ignored (nohup, a background
// job of a shell) stays ignored for the whole run.
#pragma once

#include <chrono>
#include <optional>

namespace host {

// Puts the orderly end on each of the three signals that the process did
// not inherit as ignored. REQUIRES: main_thread, once, right before
// filter_thread starts, when main_loop_thread, which reads close_request,
// is sure to follow.
void catch_end_signals();

// How long ago the first end signal came; nothing when none has. Any
// thread.
std::optional<std::chrono::nanoseconds> time_since_end_signal();

}  // namespace host
