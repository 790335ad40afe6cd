// Pictures of the text screen, built on main_loop_thread into the frame
// slots. Thread: main_loop_thread.
#pragma once

#include <cstdint>

namespace host {

// Raised by 1 on every second pass of main_loop_thread; its bit of value 8
// is the phase of blinking text and the cursor. main_loop_thread's.
inline std::uint64_t frame_counter = 0;

// The stamp of the next slot that build_frame claims; starts at 1 and goes
// up by 1 with every claim. main_loop_thread's.
inline std::int64_t frame_order = 1;

// Draws the screen into a claimed slot when it changed, else releases it.
// Grants a waiting screen change at its start and end, and builds nothing
// while a change is under way.
void build_frame();

// Lets a screen change that waits go ahead. Called between pictures, and
// by the orderly end while it waits for filter_thread, which may be waiting
// for this very grant before it can reach the check that stops it.
void grant_waiting_change();

}  // namespace host
