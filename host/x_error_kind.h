// What an X protocol error is about, so that a run can tell an error it
// may outlive from one it must end for. A window manager that crashes or
// is replaced leaves names of windows that have gone (the root window's
// _NET_SUPPORTING_WM_CHECK, the frame around ours) for the window library
// to ask about, and the server answers that no such window exists.
//
// Pure functions but kind_of_x_error, which reads a connection's list of
// extensions without speaking to the server. Any thread.
#pragma once

#include <string_view>

// Xlib's record of an extension set up on a connection (X11/Xlibint.h).
struct _XExten;

namespace host {

// An error as its protocol numbers it: a core error (extension empty,
// number the error code), or an extension's error (the extension's name
// and the number counted from its first error code). An extension error
// that no extension known to the connection accounts for is of the
// extension "?".
struct x_error_kind {
  std::string_view extension;
  int number = 0;
};

// The kind of the error `error_code` on a connection whose extensions are
// `extensions` (Display::ext_procs): those that libraries set up through
// Xlib on it, each with the range of error codes the server gave it.
x_error_kind kind_of_x_error(const _XExten* extensions, int error_code);

// Whether errors of `kind` say that a resource the request named (a
// window, a pixmap, a GL context, a monitor's output ...) does not exist.
// Not the errors about a value (an atom, a number, a context tag), nor
// BadIDChoice, about an id the program chose for a new resource, nor an
// unknown extension's.
bool about_a_missing_resource(x_error_kind kind);

}  // namespace host
