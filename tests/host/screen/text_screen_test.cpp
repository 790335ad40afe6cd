/*
 * Checks the built-in fonts and the text screen that build_frame draws from: each font's cell size
 * and derived forms, the blank default screen, how a shape picks its font, and how bad values or a
 * pending error leave the screen untouched. Each fixture test starts and ends with
 * reset_screen_and_frames, so the default 80 by 25 screen in font 16 is the baseline every case
 * compares against. The last two tests set threads_started, so a screen change must wait for
 * build_frame to grant it. One of them runs a changer, a builder and a shower together and
 * requires every picture built or shown to be whole.
 */
#include "host/screen/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "host/screen/build_frame.h"
#include "host/screen/builtin_fonts.h"
#include "host/screen/frame_slots.h"
#include "host/errors/run_time_error.h"
#include "host/start_up.h"
#include "tests/host/screen/frame_test_support.h"

namespace host {
namespace {

// Resetting in TearDown too leaves threads_started false and every slot free for the next test,
// including after the tests that set the flag themselves.
class TextScreen : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_screen_and_frames(); }
  void TearDown() override { testing::reset_screen_and_frames(); }
};

TEST(BuiltinFonts, HaveTheCellSizesAndAnEmptyBlank) {
  // Each font number with the cell width and height it must have; the last three are the first
  // three at double width, e.g. 9 is 16 by 8 against 8's 8 by 8.
  const struct {
    std::int32_t number, width, height;
  } cases[] = {{8, 8, 8},  {14, 8, 14},  {16, 8, 16},
               {9, 16, 8}, {15, 16, 14}, {17, 16, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const builtin_font* font = find_builtin_font(c.number);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->width, c.width);
    EXPECT_EQ(font->height, c.height);
    // One byte per pixel for all 256 characters, e.g. 256 * 16 * 16 = 65536 bytes for font 17.
    ASSERT_EQ(font->pixels.size(),
              static_cast<std::size_t>(256 * c.width * c.height));
    const std::uint8_t* blank = font->glyph(32);
    EXPECT_TRUE(std::all_of(blank, blank + c.width * c.height,
                            [](std::uint8_t p) { return p == 0; }));
    const std::uint8_t* letter = font->glyph('A');
    EXPECT_TRUE(std::any_of(letter, letter + c.width * c.height,
                            [](std::uint8_t p) { return p != 0; }));
  }
  // Numbers between, beyond and below the six known fonts find nothing.
  for (std::int32_t number : {0, 7, 10, 12, 13, 18, -16}) {
    EXPECT_EQ(find_builtin_font(number), nullptr) << number;
  }
}

TEST(BuiltinFonts, DerivedFormsFollowTheirTables) {
  const builtin_font& f8 = *find_builtin_font(8);
  const builtin_font& f14 = *find_builtin_font(14);
  const builtin_font& f16 = *find_builtin_font(16);
  const std::pair<const builtin_font*, const builtin_font*> doubles[] = {
      {&f8, find_builtin_font(9)},
      {&f14, find_builtin_font(15)},
      {&f16, find_builtin_font(17)}};
  for (int character = 0; character < 256; ++character) {
    SCOPED_TRACE(character);
    const auto code = static_cast<std::uint8_t>(character);
    // 14 rows: the 16-pixel glyph without its first and last row.
    EXPECT_TRUE(std::equal(f14.glyph(code), f14.glyph(code) + 8 * 14,
                           f16.glyph(code) + 8));
    for (const auto& [single, wide] : doubles) {
      const std::uint8_t* narrow = single->glyph(code);
      const std::uint8_t* twice = wide->glyph(code);
      // Narrow pixel i becomes wide pixels 2i and 2i + 1; with 8 pixels per narrow row and 16 per
      // wide row, this doubles each pixel within its own row.
      for (int i = 0; i < 8 * single->height; ++i) {
        ASSERT_EQ(twice[2 * i], narrow[i]);
        ASSERT_EQ(twice[2 * i + 1], narrow[i]);
      }
    }
  }
  // The expansion of the bit masks puts the highest bit on the left.
  EXPECT_EQ(f16.glyph(0xDB)[0], 1);  // the full block
  EXPECT_EQ(f16.glyph(0xDB)[7], 1);
  EXPECT_EQ(f16.glyph(0xDD)[0], 1);  // the left half block
  EXPECT_EQ(f16.glyph(0xDD)[7], 0);
}

TEST_F(TextScreen, NewScreenIsBlankWithTheStandardColours) {
  make_text_screen(12, 3, 9);
  const text_screen& screen = current_text_screen();
  EXPECT_EQ(screen.columns, 12);
  EXPECT_EQ(screen.rows, 3);
  EXPECT_EQ(screen.font, 9);
  // Two bytes per cell: the character, then its attribute.
  ASSERT_EQ(screen.cells.size(), 12u * 3u * 2u);
  for (std::size_t i = 0; i < screen.cells.size(); i += 2) {
    EXPECT_EQ(screen.cells[i], 32);
    // Attribute 7 means foreground 7 on background 0, the same pair checked in screen.foreground
    // and screen.background below.
    EXPECT_EQ(screen.cells[i + 1], 7);
  }
  const std::uint32_t colours[16] = {
      0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
      0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
      0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
  for (int i = 0; i < 256; ++i) {
    // Only the first 16 of the 256 palette entries are set; the rest stay 0.
    EXPECT_EQ(screen.palette[i], i < 16 ? colours[i] : 0u) << i;
  }
  EXPECT_EQ(screen.foreground, 7);
  EXPECT_EQ(screen.background, 0);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_FALSE(screen.cursor_visible);
  EXPECT_EQ(screen.cursor_first_line, 4);
  EXPECT_EQ(screen.cursor_last_line, 4);
}

TEST_F(TextScreen, ShapeChoosesTheFontFromRowsAndColumns) {
  const struct {
    std::int32_t columns, rows, font;
  } cases[] = {{340, 90, 8}, {80, 43, 14}, {80, 50, 8},  {40, 25, 17},
               {80, 42, 16}, {80, 49, 14}, {41, 25, 16}, {40, 43, 15},
               {1, 50, 9},   {1, 1, 17}};
  // The cases expect a 16-line font up to 42 rows, a 14-line one for 43 to 49 and an 8-line one
  // from 50, each in its double-width form at 40 columns or fewer, e.g. 40 by 43 gives 15.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.rows);
    testing::reset_screen_and_frames();
    // Set beforehand so the check below proves that the shape change cleared it.
    previous_frame_valid = true;
    set_screen_shape(c.columns, c.rows);
    const text_screen& screen = current_text_screen();
    EXPECT_EQ(pending_error, 0u);
    EXPECT_EQ(screen.font, c.font);
    EXPECT_EQ(screen.columns, c.columns);
    EXPECT_EQ(screen.rows, c.rows);
    EXPECT_EQ(screen.cells.size(),
              static_cast<std::size_t>(c.columns * c.rows * 2));
    EXPECT_FALSE(previous_frame_valid);
  }
}

TEST_F(TextScreen, SameShapeAndFontChangesNothing) {
  text_screen& screen = current_text_screen();
  screen.cells[0] = 'X';
  screen.cursor_column = 5;
  previous_frame_valid = true;
  // Same shape and the font the rule gives for it: nothing is remade, so cells, cursor and the
  // previous picture all stay.
  set_screen_shape(80, 25);
  EXPECT_TRUE(previous_frame_valid);
  EXPECT_EQ(screen.cells[0], 'X');
  EXPECT_EQ(screen.cursor_column, 5);

  // The same shape with another font than the rule gives is a change.
  set_screen_font(8);
  previous_frame_valid = true;
  // The rule gives font 16 for 80 by 25, so this call in font 8 remakes the screen: font 16
  // returns and the cells go back to blanks.
  set_screen_shape(80, 25);
  EXPECT_FALSE(previous_frame_valid);
  EXPECT_EQ(screen.font, 16);
  EXPECT_EQ(screen.cells[0], 32);
}

TEST_F(TextScreen, BadValuesRaiseTheirErrorAndKeepTheScreen) {
  const struct {
    std::int32_t columns, rows, font;  // font 0: a shape change
    std::uint32_t error;
  } cases[] = {{0, 25, 0, 5},        {80, 0, 0, 5},    {-3, -3, 0, 5},
               {65536, 2, 0, 5},     {2, 70000, 0, 5}, {0, 0, 12, 258},
               {0, 0, 0x10010, 258}, {0, 0, 18, 258},  {0, 0, -16, 258}};
  // Zero, negative and very large sides raise one error; font numbers with no built-in font raise
  // another, including 0x10010, whose low 16 bits are 16.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.columns << " x " << c.rows << " font " << c.font);
    testing::reset_screen_and_frames();
    current_text_screen().cells[0] = 'X';
    previous_frame_valid = true;
    if (c.font == 0) {
      set_screen_shape(c.columns, c.rows);
    } else {
      set_screen_font(c.font);
    }
    // The failure is left in pending_error rather than thrown, and the screen's shape, font, cells
    // and previous_frame_valid stay as they were.
    EXPECT_EQ(pending_error, c.error);
    const text_screen& screen = current_text_screen();
    EXPECT_EQ(screen.columns, 80);
    EXPECT_EQ(screen.rows, 25);
    EXPECT_EQ(screen.font, 16);
    EXPECT_EQ(screen.cells[0], 'X');
    EXPECT_TRUE(previous_frame_valid);
  }
}

TEST_F(TextScreen, NothingHappensWhileAnErrorIsPending) {
  // With an error already pending, all four calls below do nothing, whether their values are good
  // or bad, and the pending value is not overwritten.
  pending_error = 52;
  previous_frame_valid = true;
  set_screen_shape(340, 90);
  set_screen_font(8);
  set_screen_shape(0, 0);
  set_screen_font(12);
  const text_screen& screen = current_text_screen();
  EXPECT_EQ(pending_error, 52u);
  EXPECT_EQ(screen.columns, 80);
  EXPECT_EQ(screen.rows, 25);
  EXPECT_EQ(screen.font, 16);
  EXPECT_TRUE(previous_frame_valid);
}

TEST_F(TextScreen, FontChangeKeepsCellsAndCursor) {
  text_screen& screen = current_text_screen();
  screen.cells[6] = 'Q';
  screen.cells[7] = 0x1E;
  screen.cursor_row = 3;
  previous_frame_valid = true;
  // Font 17 is 16 by 16, so only the pixel size changes; cells and cursor carry over, but the old
  // picture no longer fits.
  set_screen_font(17);
  EXPECT_EQ(screen.font, 17);
  EXPECT_EQ(screen.cells[6], 'Q');
  EXPECT_EQ(screen.cells[7], 0x1E);
  EXPECT_EQ(screen.cursor_row, 3);
  EXPECT_FALSE(previous_frame_valid);
  EXPECT_EQ(pending_error, 0u);
}

// With the threads started, a change waits until build_frame grants it; a
// picture built in the same pass is one of the changed screen.
TEST_F(TextScreen, ChangeWaitsForTheGrant) {
  threads_started.store(true);
  // With threads_started set, the change cannot apply itself: the thread asks and then blocks
  // until build_frame grants it.
  std::thread changer([] { set_screen_font(8); });
  // Spin until the request is visible, so the font check below sees the screen from before the
  // grant.
  while (screen_change_state.load() != screen_change_asked) {
    std::this_thread::yield();
  }
  EXPECT_EQ(current_text_screen().font, 16);

  // This pass grants the waiting change; joining afterwards makes sure the change has finished
  // before its result is checked.
  build_frame();
  changer.join();
  EXPECT_EQ(screen_change_state.load(), screen_change_idle);
  EXPECT_EQ(current_text_screen().font, 8);

  build_frame();
  ASSERT_GE(newest_published_order.load(), 1);
  for (const frame_slot& slot : frame_slots) {
    if (slot.state.load() == frame_free) continue;
    // Any slot holding a picture after this pass must have font 8's size: 80 * 8 by 25 * 8.
    EXPECT_EQ(slot.width, 640u);
    EXPECT_EQ(slot.height, 200u);
  }
}

// One thread changes the screen over and over while another builds pictures
// and a third takes them on screen, as filter_thread, main_loop_thread and
// main_thread do. Every picture must be whole: of the size of one screen
// that was made, and black from edge to edge as a blank screen is.
TEST_F(TextScreen, PicturesNeverShowAHalfChangedScreen) {
  // Every size a whole picture may have: each of the three shapes in each built-in font.
  const std::pair<std::int32_t, std::int32_t> shapes[] = {
      {10, 5}, {7, 3}, {12, 6}};
  std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const auto& [columns, rows] : shapes) {
    for (const builtin_font& font : builtin_fonts()) {
      sizes.insert({static_cast<std::uint32_t>(columns * font.width),
                    static_cast<std::uint32_t>(rows * font.height)});
    }
  }
  make_text_screen(10, 5, 8);
  std::atomic<bool> changes_done{false};
  std::atomic<bool> building_done{false};
  std::atomic<int> bad_builds{0};
  std::atomic<int> bad_shows{0};
  std::atomic<int> pictures_shown{0};

  // Every made screen is blank on background 0, so a whole picture has one of the listed sizes and
  // is black throughout.
  const auto whole = [&](const frame_slot& slot) {
    if (sizes.count({slot.width, slot.height}) == 0) return false;
    const std::size_t count =
        static_cast<std::size_t>(slot.width) * slot.height;
    return std::all_of(slot.pixels.begin(), slot.pixels.begin() + count,
                       [](std::uint32_t p) { return p == 0xFF000000; });
  };

  threads_started.store(true);
  // Both loops make one pass more after the other side has finished, so
  // the last screen is built and shown whatever the timing.
  std::thread builder([&] {
    for (bool last = false; !last;) {
      // last is read before the pass, so one full pass still runs after changes_done is seen.
      last = changes_done.load();
      build_frame();
      // Advancing the counter changes the phase every 8 passes; blank cells carry no blink bit and
      // a new screen's cursor is hidden, so every phase still gives black.
      ++frame_counter;
      const std::int64_t newest = newest_published_order.load();
      // Only the newest published slot is checked here; the shower may be freeing or taking older
      // ones at the same moment.
      for (const frame_slot& slot : frame_slots) {
        const int state = slot.state.load(std::memory_order_acquire);
        if (slot.frame_order.load() == newest && state != frame_free &&
            !whole(slot)) {
          ++bad_builds;
        }
      }
    }
  });
  std::thread shower([&] {
    for (bool last = false; !last;) {
      last = building_done.load();
      const int shown = testing::show_newest();
      if (shown >= 0) {
        ++pictures_shown;
        // Checked while the slot is on screen, when the builder must not be drawing into it.
        if (!whole(frame_slots[shown])) ++bad_shows;
      }
      std::this_thread::yield();
    }
  });
  std::thread changer([&] {
    const std::int32_t fonts[] = {16, 9, 14, 17, 8, 15};
    for (int i = 0; i < 150; ++i) {
      const auto& [columns, rows] = shapes[i % 3];
      make_text_screen(columns, rows, fonts[i % 6]);
      // The font change follows each make_text_screen, so pictures can be built between the two
      // calls or after both; every such size is in the set.
      set_screen_font(fonts[(i + 1) % 6]);
    }
    changes_done.store(true);
  });
  changer.join();
  builder.join();
  // Set only after the builder has joined, so the shower's final pass can still take the last
  // picture.
  building_done.store(true);
  shower.join();
  threads_started.store(false);

  EXPECT_EQ(bad_builds.load(), 0);
  EXPECT_EQ(bad_shows.load(), 0);
  EXPECT_GT(pictures_shown.load(), 0);
  // Every request was granted and completed, so none is left waiting.
  EXPECT_EQ(screen_change_state.load(), screen_change_idle);
}

}  // namespace
}  // namespace host
