// The window library destroys its window when the window manager asks it to
// close, whatever close action it is told to take, and it reads the X
// connection itself, so the request cannot be filtered from the queue before
// it looks. Xlib's wire-to-event converter for ClientMessage runs before any
// event is queued: ours passes every message through the converter it
// replaces and keeps back only WM_DELETE_WINDOW, which becomes close_request.
#include "host/window/window_close_hook.h"

#include "host/orderly_end.h"

// Xlib's internal header declares the converter hooks; it also defines
// min and max as macros, so it comes after every C++ header.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace host {
namespace {

using wire_to_event = Bool (*)(Display*, XEvent*, xEvent*);

// Written once on main_thread before the hook is installed; the hook runs
// on main_thread, inside Xlib.
wire_to_event previous_converter = nullptr;
Atom wm_protocols = None;
Atom wm_delete_window = None;

Bool convert_client_message(Display* display, XEvent* event, xEvent* wire) {
  const Bool queue = previous_converter(display, event, wire);
  if (queue && event->type == ClientMessage &&
      event->xclient.message_type == wm_protocols &&
      event->xclient.format == 32 &&
      static_cast<Atom>(event->xclient.data.l[0]) == wm_delete_window) {
    close_request.store(true, std::memory_order_release);
    return False;  // not queued: the window library never sees it
  }
  return queue;
}

}  // namespace

void prepare_window_close_hook(Display* own_connection) {
  // Atoms belong to the server: the same on every connection.
  wm_protocols = XInternAtom(own_connection, "WM_PROTOCOLS", False);
  wm_delete_window = XInternAtom(own_connection, "WM_DELETE_WINDOW", False);
}

void install_window_close_hook() {
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return;
  previous_converter =
      XESetWireToEvent(display, ClientMessage, convert_client_message);
}

}  // namespace host
