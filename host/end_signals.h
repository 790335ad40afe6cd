// Interrupt, termination and hang-up signals end the run as closing the
// window does, so every line written so far reaches the output whole.
// Unlike a close, they do not wait for a box to be answered: an open box
// ends and counts as No, and no later box is shown. And the end they ask
// for is bounded: should the orderly end not have ended the process a
// second after the signal, main_thread ends it within another second the
// way a lost display does.
//
// Until the threads that carry the orderly end exist, these signals keep
// their default action: a start-up held by a window manager that never maps
// the window, or by a display that answers slowly, ends at once, with no
// file yet to save. A signal the launcher left ignored (nohup, a background
// job of a shell) stays ignored for the whole run.
#pragma once

namespace host {

// Puts the orderly end on each of the three signals that the process did
// not inherit as ignored. REQUIRES: main_thread, once, right before
// filter_thread starts, when main_loop_thread, which reads close_request,
// is sure to follow.
void catch_end_signals();

// When an end signal came filter_stop_limit ago or longer and the process
// still runs, the orderly end is held (a write-out that does not finish, a
// filter inside one): ends the process as the other roads that cannot wait
// do, within filter_stop_limit more, every file that is free by then
// written out, the one in use named, status 1 when lines were lost.
// Otherwise returns at once. REQUIRES: main_thread,
// which is never held by the orderly end, between its other work.
void end_if_signal_unanswered();

}  // namespace host
