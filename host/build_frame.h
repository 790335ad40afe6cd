// Pictures of the text screen, built on main_loop_thread into the frame
// slots. Thread: main_loop_thread.
#pragma once

#include <cstdint>

namespace host {

// Raised by 1 on every second pass of main_loop_thread; its bit of value 8
// is the phase of blinking text and the cursor. main_loop_thread's.
inline std::uint64_t frame_counter = 0;

// Draws the screen into a claimed slot when it changed, else releases it.
void build_frame();

}  // namespace host
