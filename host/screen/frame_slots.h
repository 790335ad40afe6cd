// The three picture slots that main_loop_thread draws the text screen into
// and main_thread shows from.
//
// Slots are shared through their state words alone: each change is a
// compare-and-exchange from the state the thread has just read. Marking a
// slot complete is a release and finding it complete an acquire, so its
// pixels are whole when main_thread reads them. Only main_loop_thread
// writes pixels, and only into a slot it holds as being built.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace host {

enum frame_state : int { frame_free = 1, frame_being_built = 2,
                         frame_complete = 3, frame_on_screen = 4 };

struct frame_slot {
  std::atomic<int> state{frame_free};
  // The stamp given when main_loop_thread claimed the slot. Atomic because
  // main_thread compares the orders of complete slots while main_loop_thread
  // may be claiming one of them again and stamping it anew; the state's
  // compare-and-exchange decides who gets the slot, so relaxed suffices.
  std::atomic<std::int64_t> frame_order{0};
  // At least width * height words, 0xAARRGGBB, row after row from the top;
  // replaced by a larger buffer when a picture needs more, never shrunk.
  std::vector<std::uint32_t> pixels;
  // Written only while main_loop_thread holds the slot as being built.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline std::array<frame_slot, 3> frame_slots;

// The order of the last slot that build_frame finished or released. Written
// by main_loop_thread, read by main_thread.
inline std::atomic<std::int64_t> newest_published_order{0};

}  // namespace host
