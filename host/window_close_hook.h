// Turns the window manager's request to close the window into
// close_request, so the window stays until the run has ended in order.
// REQUIRES: main_thread, after the window exists.
#pragma once

namespace host {

void install_window_close_hook();

}  // namespace host
