#include "host/screen/build_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/screen/builtin_fonts.h"
#include "host/screen/frame_slots.h"
#include "host/screen/text_screen.h"
#include "tests/host/screen/frame_test_support.h"

namespace host {
namespace {

constexpr std::uint32_t black = 0xFF000000;

// The colour a pixel of the screen's picture has, worked out on its own
// from the cell it lies in.
std::uint32_t reference_pixel(const text_screen& screen, std::size_t x,
                              std::size_t y, bool phase) {
  const builtin_font& font = *find_builtin_font(screen.font);
  const std::size_t column = x / font.width;
  const std::size_t row = y / font.height;
  const std::size_t line = y % font.height;
  const std::size_t cell = (row * screen.columns + column) * 2;
  const std::uint8_t attribute = screen.cells[cell + 1];
  int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  if ((attribute & 0x80) != 0 && phase) foreground = background;
  bool lit =
      font.glyph(screen.cells[cell])[line * font.width + x % font.width] != 0;
  if (screen.cursor_visible && phase &&
      column + 1 == static_cast<std::size_t>(screen.cursor_column) &&
      row + 1 == static_cast<std::size_t>(screen.cursor_row) &&
      static_cast<std::int32_t>(line) >= screen.cursor_first_line &&
      static_cast<std::int32_t>(line) <= screen.cursor_last_line) {
    lit = true;
  }
  return screen.palette[lit ? foreground : background];
}

// Empty when the slot holds the screen's picture, else where it differs.
std::string picture_mismatch(const frame_slot& slot, const text_screen& screen,
                             bool phase) {
  const builtin_font& font = *find_builtin_font(screen.font);
  const std::size_t width = std::size_t{screen.columns} * font.width;
  const std::size_t height = std::size_t{screen.rows} * font.height;
  if (slot.width != width || slot.height != height) {
    return "size " + std::to_string(slot.width) + "x" +
           std::to_string(slot.height) + ", expected " + std::to_string(width) +
           "x" + std::to_string(height);
  }
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t expected = reference_pixel(screen, x, y, phase);
      if (slot.pixels[y * width + x] != expected) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
               ") is " + std::to_string(slot.pixels[y * width + x]) +
               ", expected " + std::to_string(expected);
      }
    }
  }
  return "";
}

int count_in_state(int state) {
  return static_cast<int>(std::count_if(
      frame_slots.begin(), frame_slots.end(),
      [state](const frame_slot& slot) { return slot.state.load() == state; }));
}

// The slot holding the newest published picture.
const frame_slot* newest_picture() {
  for (const frame_slot& slot : frame_slots) {
    if (slot.state.load() != frame_free &&
        slot.frame_order.load() == newest_published_order.load()) {
      return &slot;
    }
  }
  return nullptr;
}

void put_cell(std::int32_t column, std::int32_t row, std::uint8_t character,
              std::uint8_t attribute) {
  text_screen& screen = current_text_screen();
  const std::size_t cell =
      (static_cast<std::size_t>(row - 1) * screen.columns + (column - 1)) * 2;
  screen.cells[cell] = character;
  screen.cells[cell + 1] = attribute;
}

class BuildFrame : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_screen_and_frames(); }
  void TearDown() override { testing::reset_screen_and_frames(); }

  const text_screen& screen() { return current_text_screen(); }
};

TEST_F(BuildFrame, BlankDefaultScreenIsABlackPicture) {
  build_frame();
  const frame_slot& slot = frame_slots[2];  // the highest free slot
  EXPECT_EQ(slot.state.load(), frame_complete);
  EXPECT_EQ(slot.frame_order.load(), 1);
  EXPECT_EQ(newest_published_order.load(), 1);
  EXPECT_EQ(frame_order, 2);
  EXPECT_TRUE(previous_frame_valid);
  ASSERT_EQ(slot.width, 640u);
  ASSERT_EQ(slot.height, 400u);
  EXPECT_TRUE(std::all_of(slot.pixels.begin(), slot.pixels.begin() + 640 * 400,
                          [](std::uint32_t p) { return p == black; }));
  EXPECT_EQ(count_in_state(frame_free), 2);
}

TEST_F(BuildFrame, PictureSizeFollowsShapeAndFont) {
  std::array<std::size_t, 3> buffer_sizes{};
  const auto build_and_check = [&](std::uint32_t width, std::uint32_t height) {
    build_frame();
    testing::show_newest();
    const frame_slot* slot = newest_picture();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->width, width);
    EXPECT_EQ(slot->height, height);
    EXPECT_EQ(picture_mismatch(*slot, screen(), false), "");
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_GE(frame_slots[i].pixels.size(), buffer_sizes[i]) << i;
      buffer_sizes[i] = frame_slots[i].pixels.size();
    }
  };
  build_and_check(640, 400);
  set_screen_shape(340, 90);
  build_and_check(2720, 720);
  set_screen_font(16);
  build_and_check(2720, 1440);
  // Smaller pictures again: no buffer shrinks.
  make_text_screen(80, 25, 16);
  build_and_check(640, 400);
  make_text_screen(40, 25, 8);
  build_and_check(320, 200);
}

TEST_F(BuildFrame, DrawsGlyphsPixelExactInEveryFont) {
  for (const builtin_font& font : builtin_fonts()) {
    SCOPED_TRACE(font.number);
    testing::reset_screen_and_frames();
    make_text_screen(5, 3, font.number);
    put_cell(3, 2, 'A', 0x1E);   // yellow on blue
    put_cell(1, 3, 0xDB, 0x4F);  // a full block, white on red
    put_cell(5, 1, 'g', 0x70);   // black on grey
    build_frame();
    const frame_slot& slot = frame_slots[2];
    EXPECT_EQ(picture_mismatch(slot, screen(), false), "");

    // The full block is foreground from edge to edge, the letter's cell has
    // both colours.
    const std::size_t width = slot.width;
    const std::size_t block_top = 2 * std::size_t(font.height) * width;
    EXPECT_EQ(slot.pixels[block_top], 0xFFFFFFFF);
    EXPECT_EQ(slot.pixels[block_top + font.width - 1], 0xFFFFFFFF);
    const std::size_t letter_left = 2 * std::size_t(font.width);
    const std::size_t letter_top = std::size_t(font.height);
    int yellow = 0;
    int blue = 0;
    for (int y = 0; y < font.height; ++y) {
      for (int x = 0; x < font.width; ++x) {
        const std::uint32_t p =
            slot.pixels[(letter_top + y) * width + letter_left + x];
        yellow += p == 0xFFFFFF55;
        blue += p == 0xFF0000AA;
      }
    }
    EXPECT_GT(yellow, 0);
    EXPECT_GT(blue, 0);
    EXPECT_EQ(yellow + blue, font.width * font.height);
  }
}

TEST_F(BuildFrame, BlinkingTextTakesItsBackgroundInPhaseOne) {
  make_text_screen(4, 2, 16);
  put_cell(2, 1, 'A', 0x9E);  // blinking yellow on blue
  put_cell(3, 1, 'A', 0x1E);  // the same without blinking
  const std::uint64_t counters[] = {0, 8, 16, 24};
  for (std::uint64_t counter : counters) {
    SCOPED_TRACE(counter);
    frame_counter = counter;
    build_frame();
    testing::show_newest();
    const frame_slot* slot = newest_picture();
    ASSERT_NE(slot, nullptr);
    const bool phase = (counter & 8) != 0;
    EXPECT_EQ(picture_mismatch(*slot, screen(), phase), "");
    int blue = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 8; x < 16; ++x) {
        blue += slot->pixels[y * slot->width + x] == 0xFF0000AA;
      }
    }
    if (phase) {
      EXPECT_EQ(blue, 8 * 16);
    } else {
      EXPECT_LT(blue, 8 * 16);
    }
  }
  // Every phase flip made a picture of its own.
  EXPECT_EQ(newest_published_order.load(), 4);
}

TEST_F(BuildFrame, UnchangedScreenReleasesItsSlot) {
  build_frame();
  for (std::uint64_t counter = 1; counter < 8; ++counter) {
    frame_counter = counter;  // the phase stays 0
    build_frame();
    EXPECT_EQ(newest_published_order.load(),
              static_cast<std::int64_t>(counter + 1));
    EXPECT_EQ(frame_slots[2].state.load(), frame_complete);
    EXPECT_EQ(frame_slots[2].frame_order.load(), 1);
    EXPECT_EQ(count_in_state(frame_free), 2);
  }
  // The released slot never got a picture.
  EXPECT_EQ(frame_slots[1].width, 0u);
  EXPECT_EQ(frame_slots[1].height, 0u);
  EXPECT_EQ(frame_order, 9);
}

TEST_F(BuildFrame, ChangedCellIsTheOnlyOneRedrawn) {
  build_frame();
  frame_slot& first = frame_slots[2];
  // A mark in an unchanged cell of the last picture: carried over only if
  // the next picture starts as its copy and leaves that cell alone.
  const std::uint32_t mark = 0xFF123456;
  first.pixels[3] = mark;
  const std::vector<std::uint32_t> before(first.pixels.begin(),
                                          first.pixels.begin() + 640 * 400);

  put_cell(10, 5, 'B', 0x2C);
  build_frame();
  const frame_slot& second = frame_slots[1];
  ASSERT_EQ(second.state.load(), frame_complete);
  ASSERT_EQ(second.width, 640u);
  EXPECT_EQ(second.pixels[3], mark);
  int changed = 0;
  for (std::size_t y = 0; y < 400; ++y) {
    for (std::size_t x = 0; x < 640; ++x) {
      const std::uint32_t p = second.pixels[y * 640 + x];
      const bool in_cell = x / 8 == 9 && y / 16 == 4;
      if (in_cell) {
        EXPECT_EQ(p, reference_pixel(screen(), x, y, false)) << x << "," << y;
        changed += p != before[y * 640 + x];
      } else {
        ASSERT_EQ(p, before[y * 640 + x]) << x << "," << y;
      }
    }
  }
  EXPECT_GT(changed, 0);
}

TEST_F(BuildFrame, PaletteChangeRedrawsEverything) {
  build_frame();
  frame_slots[2].pixels[3] = 0xFF123456;
  current_text_screen().palette[0] = 0xFFFF0000;
  build_frame();
  const frame_slot& slot = frame_slots[1];
  ASSERT_EQ(slot.state.load(), frame_complete);
  EXPECT_TRUE(std::all_of(slot.pixels.begin(), slot.pixels.begin() + 640 * 400,
                          [](std::uint32_t p) { return p == 0xFFFF0000; }));
}

// The cursor is drawn in phase 1 only. Moving it redraws the cell it left;
// the cell it moves to is drawn at the next flip of the phase.
TEST_F(BuildFrame, VisibleCursorFollowsPhaseAndPosition) {
  text_screen& text = current_text_screen();
  text.cursor_visible = true;
  text.cursor_row = 3;
  const struct {
    std::uint64_t counter;
    std::int32_t column;
    std::int32_t drawn_at;  // the column with the cursor in the picture
  } steps[] = {{0, 2, 0},  {8, 2, 2},  {9, 6, 0},
               {16, 6, 0}, {24, 6, 6}, {25, 1, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message()
                 << "counter " << step.counter << ", column " << step.column);
    frame_counter = step.counter;
    text.cursor_column = step.column;
    build_frame();
    testing::show_newest();
    const frame_slot* slot = newest_picture();
    ASSERT_NE(slot, nullptr);
    // Line 4 of the cursor's cell is the blank's grey; all else is black.
    for (std::size_t y = 0; y < 400; ++y) {
      for (std::size_t x = 0; x < 640; ++x) {
        const bool cursor = y == 2 * 16 + 4 && static_cast<std::int32_t>(
                                                   x / 8 + 1) == step.drawn_at;
        ASSERT_EQ(slot->pixels[y * 640 + x], cursor ? 0xFFAAAAAAu : black)
            << x << "," << y;
      }
    }
  }
}

TEST_F(BuildFrame, ReclaimsTheOldestUnshownPicture) {
  // Nobody shows anything: the slots fill up, then the complete picture
  // with the lowest order is drawn over.
  const int expected_slots[] = {2, 1, 0, 2, 1, 0, 2};
  for (int pass = 0; pass < 7; ++pass) {
    SCOPED_TRACE(pass);
    put_cell(1 + pass, 1, static_cast<std::uint8_t>('a' + pass), 0x07);
    build_frame();
    const frame_slot& slot = frame_slots[expected_slots[pass]];
    EXPECT_EQ(slot.frame_order.load(), pass + 1);
    EXPECT_EQ(slot.state.load(), frame_complete);
    EXPECT_EQ(count_in_state(frame_complete), std::min(pass + 1, 3));
    EXPECT_EQ(picture_mismatch(slot, screen(), false), "");
  }
}

// main_thread's part simulated between passes: at any time at most one slot
// is being built and one on screen, and the picture on screen is always the
// screen's latest.
TEST_F(BuildFrame, SlotStatesStayWithinTheirRules) {
  for (int pass = 0; pass < 60; ++pass) {
    SCOPED_TRACE(pass);
    if (pass % 3 == 0) {
      put_cell(1 + pass % 80, 1 + pass % 25,
               static_cast<std::uint8_t>('A' + pass % 26),
               static_cast<std::uint8_t>(1 + pass % 15));
    }
    if (pass == 30) current_text_screen().palette[0] = 0xFF202020;
    build_frame();
    frame_counter = static_cast<std::uint64_t>(pass + 1) % 8;  // phase 0
    EXPECT_EQ(count_in_state(frame_being_built), 0);
    // Every other pass the window draws; in between pictures pile up.
    if (pass % 2 == 1) {
      const int shown = testing::show_newest();
      ASSERT_GE(shown, 0);
      EXPECT_EQ(count_in_state(frame_on_screen), 1);
      EXPECT_EQ(picture_mismatch(frame_slots[shown], screen(), false), "");
    }
    EXPECT_LE(count_in_state(frame_on_screen), 1);
    EXPECT_GE(count_in_state(frame_free) + count_in_state(frame_complete), 2);
  }
}

}  // namespace
}  // namespace host
