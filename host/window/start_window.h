// Creates the program's window and registers its callbacks.
// REQUIRES: main_thread, before any other thread exists.
#pragma once

namespace host {

// Returns with the window created, or ends the process with status 1 when
// no X display can be opened or it offers no double-buffered mode with a
// depth buffer.
void start_window(int argc, char** argv);

}  // namespace host
