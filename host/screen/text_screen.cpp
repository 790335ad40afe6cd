#include "host/screen/text_screen.h"

#include <limits>
#include <thread>

#include "host/errors/error_numbers.h"
#include "host/screen/builtin_fonts.h"
#include "host/errors/run_time_error.h"
#include "host/start_up.h"

namespace host {

namespace {

constexpr std::array<std::uint32_t, 16> default_colours = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
    0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
    0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

constexpr std::uint8_t blank_character = 32;
constexpr std::uint8_t blank_attribute = 7;

// A change always announces itself before it looks at threads_started.
// filter_thread starts before threads_started is set and main_loop_thread
// after it, so a change that finds the flag clear may still meet a
// main_loop_thread that started meanwhile: that thread then finds the state
// "asked" and builds nothing until the change is over. Both the announcement
// and the flag are sequentially consistent for this: a change that reads the
// flag clear announced itself before the flag was set, and so before
// main_loop_thread began. Returns whether to wait for the grant.
bool begin_change() {
  int expected = screen_change_idle;
  screen_change_state.compare_exchange_strong(expected, screen_change_asked,
                                              std::memory_order_seq_cst);
  return threads_started.load(std::memory_order_seq_cst);
}

// Waits until build_frame is between two pictures and has granted the
// change. The acquire on reading "granted" orders the change after
// main_loop_thread's last read of the screen.
void wait_for_grant() {
  while (screen_change_state.load(std::memory_order_acquire) !=
         screen_change_granted) {
    std::this_thread::yield();
  }
}

// Publishes the changed screen (and the cleared previous_frame_valid) to
// build_frame, which reads the state with acquire before it reads them.
void end_change() {
  screen_change_state.store(screen_change_idle, std::memory_order_release);
}

}  // namespace

text_screen& current_text_screen() {
  static text_screen screen;
  return screen;
}

void make_text_screen(std::int32_t columns, std::int32_t rows,
                      std::int32_t font) {
  if (begin_change()) wait_for_grant();

  text_screen& screen = current_text_screen();
  screen = text_screen{};
  screen.columns = static_cast<std::uint16_t>(columns);
  screen.rows = static_cast<std::uint16_t>(rows);
  screen.font = font;
  const std::size_t cell_count =
      static_cast<std::size_t>(screen.columns) * screen.rows;
  screen.cells.resize(cell_count * 2);
  for (std::size_t i = 0; i < cell_count; ++i) {
    screen.cells[2 * i] = blank_character;
    screen.cells[2 * i + 1] = blank_attribute;
  }
  for (std::size_t i = 0; i < default_colours.size(); ++i) {
    screen.palette[i] = default_colours[i];
  }
  previous_frame_valid = false;

  end_change();
}

void set_screen_shape(std::int32_t columns, std::int32_t rows) {
  if (pending_error != 0) return;
  // The counts are 16-bit: a larger one would silently become another
  // shape, so it is as illegal as one below 1.
  constexpr std::int32_t most = std::numeric_limits<std::uint16_t>::max();
  if (columns < 1 || rows < 1 || columns > most || rows > most) {
    raise_error(illegal_function_call);
    return;
  }
  std::int32_t font = 8;
  if (rows <= 49) font = 14;
  if (rows <= 42) font = 16;
  if (columns <= 40) font += 1;

  // Only filter_thread changes the screen, so it may read it unguarded.
  const text_screen& screen = current_text_screen();
  if (font == screen.font && columns == screen.columns && rows == screen.rows) {
    return;
  }
  make_text_screen(columns, rows, font);
}

void set_screen_font(std::int32_t font) {
  if (pending_error != 0) return;
  if (find_builtin_font(font) == nullptr) {
    raise_error(invalid_handle);
    return;
  }
  if (begin_change()) wait_for_grant();

  current_text_screen().font = font;
  previous_frame_valid = false;

  end_change();
}

}  // namespace host
