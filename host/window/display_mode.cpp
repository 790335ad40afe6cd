#include "host/window/display_mode.h"

namespace host {
namespace {

constexpr int step_count = 5;

// Steps 0 windowed; 1, 2 stretched; 3, 4 proportional. Even full-screen
// steps are the smooth ones.
int step_of(int mode, bool smooth) {
  if (mode == display_stretched) return smooth ? 2 : 1;
  if (mode == display_proportional) return smooth ? 4 : 3;
  return 0;
}

int mode_of_step(int step) { return (step + 1) / 2; }

bool smooth_of_step(int step) { return step != 0 && step % 2 == 0; }

}  // namespace

void next_display_mode(display_mode_state* state) {
  const int from_mode = state->requested_mode.value_or(state->display_mode);
  const int step = (step_of(from_mode, state->smooth) + 1) % step_count;
  state->smooth = smooth_of_step(step);
  const int mode = mode_of_step(step);
  if (mode != state->display_mode) {
    state->requested_mode = mode;
  } else {
    // Back at the current mode before an earlier request was carried out:
    // that request no longer matches the step reached, and leaving it would
    // both switch to the wrong mode and start the next press from it.
    state->requested_mode.reset();
  }
}

void next_display_mode() { next_display_mode(&window_display_mode); }

}  // namespace host
