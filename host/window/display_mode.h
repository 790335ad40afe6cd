// The window's form: windowed, or full screen stretched or in proportion,
// each full-screen form with or without smoothing.
//
// Thread: main_thread only. The key handling changes it through
// next_display_mode; show_frame reads it and carries a waiting request out.
#pragma once

#include <optional>

namespace host {

constexpr int display_windowed = 0;
// The picture stretched over the whole screen.
constexpr int display_stretched = 1;
// The picture as large as fits without changing its proportions.
constexpr int display_proportional = 2;

struct display_mode_state {
  int display_mode = display_windowed;
  // Linear texture filtering in the two full-screen modes.
  bool smooth = false;
  // A mode that waits until show_frame can carry it out.
  std::optional<int> requested_mode;
};

// The window's own state.
inline display_mode_state window_display_mode;

// Moves `state` one step on in the cycle windowed, stretched, stretched
// smooth, proportional, proportional smooth, windowed again. The smooth flag
// changes at once; a change of mode is left as the waiting request.
void next_display_mode(display_mode_state* state);

// The same on the window's own state: Alt+Enter.
void next_display_mode();

}  // namespace host
