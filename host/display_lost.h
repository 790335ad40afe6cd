// The end of a run whose X display went away: the server ended (a logout, a
// crash) or the program was killed off it, or the server reported an error
// that Xlib would end the process for. Xlib's own handling exits at once
// while the other threads run on, losing the lines still buffered for the
// output and at times crashing in the exit. Instead the run ends as the
// critical-error road does: filter_thread stopped at its next check (a
// bounded wait), every accepted line written out, a word on standard error,
// and exit status 1.
#pragma once

namespace host {

// The note on standard error, formed with the program's name.
inline constexpr char lost_display_note[] =
    "%s: the X display was lost; the output may be incomplete\n";

// Puts our handlers in place of Xlib's for a lost connection and for X
// errors. Xlib's handlers are the process's own, so they also cover the
// window library's connection. REQUIRES: main_thread, before the other
// threads start.
void end_in_order_when_display_lost();

}  // namespace host
