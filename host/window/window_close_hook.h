// Turns the window manager's request to close the window into
// close_request, so the window stays until the run has ended in order.
// REQUIRES: main_thread.
#pragma once

struct _XDisplay;

namespace host {

// Looks up the atoms the hook needs on a connection of our own, so that
// installing it later needs no round trip. Before the window exists.
void prepare_window_close_hook(_XDisplay* own_connection);

// Installs the hook on the window library's connection. Right after the
// window is created, with no round trip in between: a round trip reads
// events, and a close request read before the hook is in place would reach
// the window library.
void install_window_close_hook();

}  // namespace host
