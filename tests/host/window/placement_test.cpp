/*
 * Tests place_picture, which decides the rectangle a picture is drawn into for a display mode and
 * window size, whether smoothing applies, and the bars that fill what the picture leaves. It also
 * tests texture_span, which gives the texture coordinates to sample. One table is checked case by
 * case. A second test checks, on odd window sizes, that the two bars and the picture follow one
 * another edge to edge along the split axis and end at the window's edge.
 */
#include "host/window/placement.h"

#include <gtest/gtest.h>

#include "host/window/display_mode.h"

namespace host {
namespace {

// The inputs, then the expected picture rectangle (x, y, width, height), the smoothing actually
// used and the bars. bar_count says how many entries of bars are meaningful.
struct placement_case {
  const char* name;
  int mode;
  bool smooth;
  int picture_width, picture_height;
  int window_width, window_height;
  pixel_rect picture;
  bool expect_smooth;
  int bar_count;
  pixel_rect bars[2];
};

// Smoothing is expected off whenever the picture is drawn at its own size, even if it was asked
// for. For a 2720x1440 picture in a 3000x1200 window, proportional scales to height 1200 and width
// 2720*1200/1440 = 2266. The left edge is 1500 - 1133 = 367, and the right bar starts at 367+2266
// = 2633 with width 367. For a taller 1920x1200 window, the height is 1016 and the top edge is 600
// - 508 = 92. A window of no size gives an empty rectangle and no bars.
const placement_case placement_cases[] = {
    {"equal size windowed",
     display_windowed,
     false,
     2720,
     1440,
     2720,
     1440,
     {0, 0, 2720, 1440},
     false,
     0,
     {}},
    {"equal size is pixel for pixel even when smooth",
     display_proportional,
     true,
     2720,
     1440,
     2720,
     1440,
     {0, 0, 2720, 1440},
     false,
     0,
     {}},
    {"windowed, window smaller: cut at right and bottom",
     display_windowed,
     false,
     2720,
     1440,
     1920,
     1080,
     {0, 0, 2720, 1440},
     false,
     0,
     {}},
    {"windowed, window larger: unscaled at top-left",
     display_windowed,
     true,
     2720,
     1440,
     3000,
     1600,
     {0, 0, 2720, 1440},
     false,
     0,
     {}},
    {"stretched",
     display_stretched,
     false,
     2720,
     1440,
     1920,
     1080,
     {0, 0, 1920, 1080},
     false,
     0,
     {}},
    {"stretched smooth",
     display_stretched,
     true,
     640,
     400,
     1920,
     1080,
     {0, 0, 1920, 1080},
     true,
     0,
     {}},
    {"proportional, same proportions: stretched",
     display_proportional,
     true,
     2720,
     1440,
     1360,
     720,
     {0, 0, 1360, 720},
     true,
     0,
     {}},
    {"proportional, wider window: bars left and right",
     display_proportional,
     false,
     2720,
     1440,
     3000,
     1200,
     {367, 0, 2266, 1200},
     false,
     2,
     {{0, 0, 367, 1200}, {2633, 0, 367, 1200}}},
    // 1.5 * 41 = 61.5 is cut to 61; the left edge is 100/2 - 61/2 = 20, not
    // (100 - 61) / 2 = 19.
    {"proportional, wider window: halves cut toward zero",
     display_proportional,
     true,
     3,
     2,
     100,
     41,
     {20, 0, 61, 41},
     true,
     2,
     {{0, 0, 20, 41}, {81, 0, 19, 41}}},
    {"proportional, taller window: bars above and below",
     display_proportional,
     false,
     2720,
     1440,
     1920,
     1200,
     {0, 92, 1920, 1016},
     false,
     2,
     {{0, 0, 1920, 92}, {0, 1108, 1920, 92}}},
    // 43 / 2 = 21.5 is cut to 21; the top edge is 100/2 - 21/2 = 40.
    {"proportional, taller window: halves cut toward zero",
     display_proportional,
     false,
     2,
     1,
     43,
     100,
     {0, 40, 43, 21},
     false,
     2,
     {{0, 0, 43, 40}, {0, 61, 43, 39}}},
    {"proportional, window of no size",
     display_proportional,
     false,
     2720,
     1440,
     0,
     0,
     {0, 0, 0, 0},
     false,
     0,
     {}},
};

// Bars are compared only up to bar_count, so the unused entries in the table are never checked.
TEST(PlacePicture, PlacesEachModeAsSpecified) {
  for (const placement_case& c : placement_cases) {
    SCOPED_TRACE(c.name);
    const picture_placement placed =
        place_picture(c.mode, c.smooth, c.picture_width, c.picture_height,
                      c.window_width, c.window_height);
    EXPECT_EQ(placed.picture, c.picture);
    EXPECT_EQ(placed.smooth, c.expect_smooth);
    ASSERT_EQ(placed.bar_count, c.bar_count);
    for (int i = 0; i < c.bar_count; ++i) {
      EXPECT_EQ(placed.bars[i], c.bars[i]) << "bar " << i;
    }
  }
}

// A 2720x1440 picture gives two bars in every one of these windows, since none has its
// proportions. A nonzero picture.x means the bars lie left and right; otherwise they lie above and
// below. Odd sizes such as 1921x1081 check that the halving leaves no pixel between the bars, the
// picture and the window's far edge.
TEST(PlacePicture, BarsAndPictureCoverTheWindowExactly) {
  const int windows[][2] = {
      {1920, 1080}, {1921, 1081}, {1024, 768}, {3001, 1200}, {777, 1999}};
  for (const auto& window : windows) {
    SCOPED_TRACE(testing::Message() << window[0] << "x" << window[1]);
    const picture_placement placed = place_picture(
        display_proportional, false, 2720, 1440, window[0], window[1]);
    ASSERT_EQ(placed.bar_count, 2);
    const pixel_rect& first = placed.bars[0];
    const pixel_rect& picture = placed.picture;
    const pixel_rect& second = placed.bars[1];
    if (picture.x != 0) {  // side by side
      EXPECT_EQ(first.x + first.width, picture.x);
      EXPECT_EQ(picture.x + picture.width, second.x);
      EXPECT_EQ(second.x + second.width, window[0]);
    } else {
      EXPECT_EQ(first.y + first.height, picture.y);
      EXPECT_EQ(picture.y + picture.height, second.y);
      EXPECT_EQ(second.y + second.height, window[1]);
    }
  }
}

// For count texels in a texture of size texels, the span must start a hundredth of a texel in,
// from*size = 0.01, and end a hundredth short, to*size = count - 0.01. For 2720 of 4096 that ends
// at 2719.99/4096, inside the first and last texel.
TEST(TextureSpan, StaysInsideTheFirstAndLastTexel) {
  struct span_case {
    int count, size;
  } const cases[] = {{2720, 2720}, {2720, 4096}, {1440, 2048}, {1, 1}};
  for (const span_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of " << c.size);
    const texel_span span = texture_span(0, c.count, c.size);
    EXPECT_FLOAT_EQ(span.from * c.size, 0.01f);
    EXPECT_NEAR(span.to * c.size, c.count - 0.01f, 1e-3);
  }
}

}  // namespace
}  // namespace host
