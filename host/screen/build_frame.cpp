// Pictures of the text screen. Everything here runs on main_loop_thread,
// which owns the comparison copies below, frame_counter and frame_order;
// the slots it shares with main_thread through their state words.
#include "host/screen/build_frame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "host/errors/alert_box.h"
#include "host/screen/builtin_fonts.h"
#include "host/screen/frame_slots.h"
#include "host/screen/text_screen.h"

namespace host {

namespace {

constexpr std::uint8_t blink_bit = 0x80;
constexpr int no_slot = -1;

// What the last picture was drawn from, for comparing the next one.
struct last_picture {
  std::vector<std::uint8_t> cells;
  std::array<std::uint32_t, 256> palette{};
  bool phase = false;
  std::int32_t cursor_column = 0;
  std::int32_t cursor_row = 0;
};

last_picture& last() {
  static last_picture picture;
  return picture;
}

// A cell of the row being drawn, with its colours worked out.
struct cell_to_draw {
  int column;
  const std::uint8_t* glyph;
  std::uint32_t foreground;
  std::uint32_t background;
};

}  // namespace

// Lets a waiting screen change go ahead. Only called between two pictures,
// after the last read of the screen: the release orders those reads before
// the change.
void grant_waiting_change() {
  int expected = screen_change_asked;
  if (screen_change_state.compare_exchange_strong(
          expected, screen_change_granted, std::memory_order_acq_rel,
          std::memory_order_acquire)) {
    std::this_thread::yield();
  }
}

namespace {

bool take_slot(int index, int from) {
  // Acquire: main_thread's reads of the pixels, before it freed the slot,
  // are over before this thread writes them.
  return frame_slots[index].state.compare_exchange_strong(
      from, frame_being_built, std::memory_order_acq_rel,
      std::memory_order_acquire);
}

// A free slot, the highest-numbered first; else the complete slot with the
// lowest order, a picture that was never shown and is now out of date. A
// lost exchange leaves the slot to main_thread; since main_thread frees
// slots while it puts another on screen, one more look finds them free.
int claim_slot() {
  for (int round = 0; round < 2; ++round) {
    for (int i = static_cast<int>(frame_slots.size()) - 1; i >= 0; --i) {
      if (frame_slots[i].state.load(std::memory_order_relaxed) == frame_free &&
          take_slot(i, frame_free)) {
        return i;
      }
    }
    // The complete slots, lowest order first.
    bool tried[3] = {false, false, false};
    for (;;) {
      int oldest = no_slot;
      std::int64_t oldest_order = 0;
      for (int i = 0; i < static_cast<int>(frame_slots.size()); ++i) {
        if (tried[i] || frame_slots[i].state.load(std::memory_order_relaxed) !=
                            frame_complete) {
          continue;
        }
        const std::int64_t order =
            frame_slots[i].frame_order.load(std::memory_order_relaxed);
        if (oldest == no_slot || order < oldest_order) {
          oldest = i;
          oldest_order = order;
        }
      }
      if (oldest == no_slot) break;
      if (take_slot(oldest, frame_complete)) return oldest;
      tried[oldest] = true;
    }
  }
  return no_slot;
}

// The slot with the highest order that is complete or on screen, apart from
// `claimed`. Its pixels stay intact while they are read: only this thread
// writes pixels, and only into a slot it has claimed.
int newest_shown_or_complete(int claimed) {
  int newest = no_slot;
  std::int64_t newest_order = 0;
  for (int i = 0; i < static_cast<int>(frame_slots.size()); ++i) {
    if (i == claimed) continue;
    const int state = frame_slots[i].state.load(std::memory_order_acquire);
    if (state != frame_complete && state != frame_on_screen) continue;
    const std::int64_t order =
        frame_slots[i].frame_order.load(std::memory_order_relaxed);
    if (newest == no_slot || order > newest_order) {
      newest = i;
      newest_order = order;
    }
  }
  return newest;
}

// Draws the scan lines first..last of the cursor across its cell.
void draw_cursor(const text_screen& screen, const builtin_font& font,
                 std::uint32_t colour, std::uint32_t* pixels,
                 std::size_t width) {
  const int first = std::max(screen.cursor_first_line, 0);
  const int last_line = std::min(screen.cursor_last_line, font.height - 1);
  const std::size_t left =
      static_cast<std::size_t>(screen.cursor_column - 1) * font.width;
  for (int line = first; line <= last_line; ++line) {
    std::uint32_t* const row =
        pixels +
        (static_cast<std::size_t>(screen.cursor_row - 1) * font.height + line) *
            width +
        left;
    std::fill(row, row + font.width, colour);
  }
}

}  // namespace

void build_frame() {
  grant_waiting_change();

  // Acquire: a finished screen change, published by its release of idle,
  // is whole before the screen is read below. Sequentially consistent: a
  // change that began before this thread existed announced itself in the
  // same order as threads_started, which was set before this thread began.
  if (screen_change_state.load(std::memory_order_seq_cst) !=
      screen_change_idle) {
    grant_waiting_change();
    return;
  }

  const text_screen& screen = current_text_screen();
  // Only built-in fonts reach a screen; before the first screen is made
  // there is none, and nothing to draw.
  const builtin_font* const font = find_builtin_font(screen.font);
  if (font == nullptr || screen.columns == 0) {
    grant_waiting_change();
    return;
  }
  const int claimed = claim_slot();
  if (claimed == no_slot) {
    alert_box("Software frame buffer: Failed to find available frame");
    grant_waiting_change();
    return;
  }
  frame_slot& slot = frame_slots[claimed];
  const std::int64_t order = frame_order++;
  slot.frame_order.store(order, std::memory_order_relaxed);

  const std::size_t columns = screen.columns;
  const std::size_t rows = screen.rows;
  const std::size_t width = columns * static_cast<std::size_t>(font->width);
  const std::size_t height = rows * static_cast<std::size_t>(font->height);

  last_picture& previous = last();
  const std::size_t cell_bytes = columns * rows * 2;
  bool comparing = previous_frame_valid && previous.cells.size() == cell_bytes;
  if (!comparing) previous.cells.resize(cell_bytes);

  if (!comparing) {
    previous.palette = screen.palette;
  } else if (previous.palette != screen.palette) {
    previous.palette = screen.palette;
    comparing = false;
  }

  const bool phase = (frame_counter & 8) != 0;
  const bool phase_changed = phase != previous.phase;
  const bool cursor_moved = screen.cursor_column != previous.cursor_column ||
                            screen.cursor_row != previous.cursor_row;
  const bool cells_changed =
      comparing && cell_bytes != 0 &&
      std::memcmp(screen.cells.data(), previous.cells.data(), cell_bytes) != 0;

  if (comparing && !cells_changed && !phase_changed && !cursor_moved) {
    // Nothing to draw: the slot goes back, and its order tells main_thread
    // that the picture on screen is still the newest.
    newest_published_order.store(order, std::memory_order_release);
    slot.state.store(frame_free, std::memory_order_release);
    grant_waiting_change();
    return;
  }

  const std::size_t pixel_count = width * height;
  if (slot.pixels.size() < pixel_count) {
    slot.pixels = std::vector<std::uint32_t>(pixel_count);
  }
  slot.width = static_cast<std::uint32_t>(width);
  slot.height = static_cast<std::uint32_t>(height);
  std::uint32_t* const pixels = slot.pixels.data();

  if (comparing) {
    const int source = newest_shown_or_complete(claimed);
    if (source != no_slot && frame_slots[source].width == slot.width &&
        frame_slots[source].height == slot.height) {
      std::copy_n(frame_slots[source].pixels.data(), pixel_count, pixels);
    } else {
      alert_box(
          "Text Screen Update: Failed to locate previous frame's data for "
          "comparison");
      comparing = false;
    }
  }

  // The cursor's cell and the last picture's, 0-based, or -1 when outside.
  const auto cell_index = [&](std::int32_t column, std::int32_t row) {
    if (column < 1 || row < 1 || static_cast<std::size_t>(column) > columns ||
        static_cast<std::size_t>(row) > rows) {
      return std::ptrdiff_t{-1};
    }
    return static_cast<std::ptrdiff_t>((row - 1) * columns + (column - 1));
  };
  const std::ptrdiff_t cursor_cell =
      cell_index(screen.cursor_column, screen.cursor_row);
  const std::ptrdiff_t last_cursor_cell =
      cell_index(previous.cursor_column, previous.cursor_row);
  const bool draw_visible_cursor = screen.cursor_visible && phase;

  const int cell_width = font->width;
  const int cell_height = font->height;
  std::vector<cell_to_draw> to_draw;
  to_draw.reserve(columns);
  for (std::size_t row = 0; row < rows; ++row) {
    to_draw.clear();
    std::uint32_t cursor_colour = 0;
    bool cursor_cell_drawn = false;
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t index = row * columns + column;
      const std::uint8_t character = screen.cells[2 * index];
      const std::uint8_t attribute = screen.cells[2 * index + 1];
      const bool unchanged =
          comparing && character == previous.cells[2 * index] &&
          attribute == previous.cells[2 * index + 1] &&
          ((attribute & blink_bit) == 0 || !phase_changed) &&
          (static_cast<std::ptrdiff_t>(index) != cursor_cell ||
           !phase_changed) &&
          (static_cast<std::ptrdiff_t>(index) != last_cursor_cell ||
           !cursor_moved);
      previous.cells[2 * index] = character;
      previous.cells[2 * index + 1] = attribute;
      if (unchanged) continue;

      int foreground = attribute & 0x0F;
      const int background = (attribute >> 4) & 0x07;
      if ((attribute & blink_bit) != 0 && phase) foreground = background;
      to_draw.push_back({static_cast<int>(column), font->glyph(character),
                         screen.palette[foreground],
                         screen.palette[background]});
      if (static_cast<std::ptrdiff_t>(index) == cursor_cell) {
        cursor_cell_drawn = true;
        cursor_colour = screen.palette[foreground];
      }
    }

    for (int line = 0; line < cell_height; ++line) {
      std::uint32_t* const pixel_row =
          pixels + (row * cell_height + line) * width;
      for (const cell_to_draw& cell : to_draw) {
        const std::uint8_t* const glyph_row =
            cell.glyph + static_cast<std::size_t>(line) * cell_width;
        std::uint32_t* const out =
            pixel_row + static_cast<std::size_t>(cell.column) * cell_width;
        for (int x = 0; x < cell_width; ++x) {
          out[x] = glyph_row[x] != 0 ? cell.foreground : cell.background;
        }
      }
    }
    if (draw_visible_cursor && cursor_cell_drawn) {
      draw_cursor(screen, *font, cursor_colour, pixels, width);
    }
  }

  previous.phase = phase;
  previous.cursor_column = screen.cursor_column;
  previous.cursor_row = screen.cursor_row;
  previous_frame_valid = true;
  // Release: the pixels, size and order are whole before main_thread, with
  // an acquire, finds the slot complete or sees the new order.
  slot.state.store(frame_complete, std::memory_order_release);
  newest_published_order.store(order, std::memory_order_release);

  grant_waiting_change();
}

}  // namespace host
