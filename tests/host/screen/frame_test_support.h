// Helpers shared by the text screen and picture tests: a fresh default
// screen with every slot free, and a stand-in for main_thread's side of the
// slots.
#pragma once

#include <cstdint>

#include "host/screen/build_frame.h"
#include "host/screen/frame_slots.h"
#include "host/errors/run_time_error.h"
#include "host/start_up.h"
#include "host/errors/statement_check.h"
#include "host/screen/text_screen.h"

namespace host::testing {

// The state at start-up, after the default screen has been made. Slot
// buffers are kept, as they would be in a run.
inline void reset_screen_and_frames() {
  threads_started.store(false);
  screen_change_state.store(screen_change_idle);
  pending_error = 0;
  event_pending.store(false);
  for (frame_slot& slot : frame_slots) {
    slot.state.store(frame_free);
    slot.frame_order.store(0);
    slot.width = 0;
    slot.height = 0;
  }
  newest_published_order.store(0);
  frame_order = 1;
  frame_counter = 0;
  make_text_screen(80, 25, 16);
  previous_frame_valid = false;
}

// What main_thread's show_frame does to the slots: every complete or
// on-screen slot older than the newest complete one is freed, then that one
// goes on screen. Returns the slot on screen afterwards, or -1.
inline int show_newest() {
  int current = -1;
  for (int i = 0; i < 3; ++i) {
    if (frame_slots[i].state.load(std::memory_order_acquire) ==
        frame_on_screen) {
      current = i;
    }
  }
  std::int64_t best = current < 0 ? 0 : frame_slots[current].frame_order.load();
  int chosen = -1;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t order = frame_slots[i].frame_order.load();
    if (frame_slots[i].state.load(std::memory_order_acquire) ==
            frame_complete &&
        order > best) {
      chosen = i;
      best = order;
    }
  }
  if (chosen < 0) return current;
  for (int i = 0; i < 3; ++i) {
    if (i == chosen) continue;
    int state = frame_slots[i].state.load(std::memory_order_acquire);
    if ((state == frame_complete || state == frame_on_screen) &&
        frame_slots[i].frame_order.load() < best) {
      frame_slots[i].state.compare_exchange_strong(state, frame_free,
                                                   std::memory_order_acq_rel);
    }
  }
  int expected = frame_complete;
  if (!frame_slots[chosen].state.compare_exchange_strong(
          expected, frame_on_screen, std::memory_order_acq_rel)) {
    return -1;
  }
  return chosen;
}

}  // namespace host::testing
