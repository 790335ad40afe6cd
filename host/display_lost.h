// The end of a run whose X display went away: the server ended (a logout, a
// crash) or the program was killed off it; and of a run whose own request
// the server refused, after which the window cannot be relied on. Xlib's
// own handling exits at once while the other threads run on, losing the
// lines still buffered for the output and at times crashing in the exit.
// Instead the run ends as the critical-error road does: filter_thread
// stopped at its next check (a bounded wait), every accepted line written
// out, a word on standard error, and exit status 1.
//
// An error that says a window (or another resource) does not exist is no
// reason to end, and is ignored: a window manager that crashes or is
// replaced leaves the names of windows that have gone for the window
// library to ask about (host/x_error_kind.h).
#pragma once

namespace host {

// The notes on standard error, formed with the program's name; the second
// with the error code and the refused request's major code, then, for an
// extension's request, ", minor" and its minor code (or nothing).
inline constexpr char lost_display_note[] =
    "%s: the X display was lost; the output may be incomplete\n";
inline constexpr char refused_request_note[] =
    "%s: the X server refused a request of the window (error %d, request "
    "%d%s); the output may be incomplete\n";

// Whether the caller is the first to note the end of the display: two
// connections on two threads (the window's and the map watch's,
// host/window/map_watch.h) may meet the same lost display, and the user is
// told once. Any thread; async-signal-safe.
bool first_to_note_lost_display();

// Puts our handlers in place of Xlib's for a lost connection and for X
// errors. Xlib's handlers are the process's own, so they also cover the
// window library's connection. REQUIRES: main_thread, before the other
// threads start.
void end_in_order_when_display_lost();

}  // namespace host
