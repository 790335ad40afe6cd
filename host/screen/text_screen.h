// The text screen: a grid of character cells drawn with a built-in font.
//
// Thread: changed on filter_thread (and once on main_thread during start-up,
// before the other threads exist); read by build_frame on main_loop_thread
// only while screen_change_state is idle. The hand-over between the two is
// screen_change_state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace host {

struct text_screen {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  std::int32_t font = 16;
  // columns * rows cells, row after row; each cell a character byte then an
  // attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
  std::vector<std::uint8_t> cells;
  std::array<std::uint32_t, 256> palette{};  // 0xAARRGGBB
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  std::int32_t cursor_column = 1;
  std::int32_t cursor_row = 1;
  bool cursor_visible = false;
  std::int32_t cursor_first_line = 4;
  std::int32_t cursor_last_line = 4;
};

// The one screen of the program.
text_screen& current_text_screen();

// 0 idle, 1 asked (a change waits), 2 granted (the change may go ahead).
enum screen_change : int { screen_change_idle = 0, screen_change_asked = 1,
                           screen_change_granted = 2 };
inline std::atomic<int> screen_change_state{screen_change_idle};

// When set, the next picture may start from the last one. Cleared by every
// change of the screen (made while the change is granted); set by
// build_frame. Otherwise main_loop_thread's.
inline bool previous_frame_valid = false;

// Replaces the screen with a blank one of this shape and font.
// REQUIRES: columns and rows 1 to 65535; font one of builtin_fonts.
void make_text_screen(std::int32_t columns, std::int32_t rows,
                      std::int32_t font);
// Chooses the font from the rows and columns and remakes the screen when
// anything differs; error 5 below 1. Nothing while an error is pending.
void set_screen_shape(std::int32_t columns, std::int32_t rows);
// Gives the screen a built-in font; error 258 for any other number.
// Nothing while an error is pending.
void set_screen_font(std::int32_t font);

}  // namespace host
