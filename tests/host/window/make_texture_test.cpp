/*
 * Checks that padded_picture enlarges a picture to a power-of-two width and height, and copies its
 * last column and row into the padding beside them. numbered_picture builds each pixel's value
 * from its own coordinates, so a pixel copied from the wrong place shows up as a mismatch.
 */
#include "host/window/make_texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace host {
namespace {

// Each pixel is opaque, with y shifted into the second byte and x added below it. For example,
// x=2, y=1 gives 0xFF000102.
std::vector<std::uint32_t> numbered_picture(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      pixels.push_back(0xFF000000u | (y << 8) | x);
  }
  return pixels;
}

TEST(PaddedPicture, PadsToPowersOfTwoWithTheEdgesCopied) {
  struct pad_case {
    // A side that is already a power of two is kept, as with 4 and 1. The others rise to the next
    // power: 5x3 becomes 8x4, and 2720x1440 becomes 4096x2048.
    int width, height, padded_width, padded_height;
  } const cases[] = {{3, 2, 4, 2},
                     {5, 3, 8, 4},
                     {4, 4, 4, 4},
                     {1, 1, 1, 1},
                     {2720, 1440, 4096, 2048}};
  for (const pad_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const std::vector<std::uint32_t> picture =
        numbered_picture(c.width, c.height);
    int padded_width = 0;
    int padded_height = 0;
    const std::vector<std::uint32_t> padded = padded_picture(
        c.width, c.height, picture.data(), &padded_width, &padded_height);
    ASSERT_EQ(padded_width, c.padded_width);
    ASSERT_EQ(padded_height, c.padded_height);
    ASSERT_EQ(padded.size(),
              static_cast<std::size_t>(padded_width) * padded_height);
    // The picture itself, plus the column to its right and the row below.
    const int covered_width = std::min(c.width + 1, padded_width);
    const int covered_height = std::min(c.height + 1, padded_height);
    for (int y = 0; y < covered_height; ++y) {
      for (int x = 0; x < covered_width; ++x) {
        // Positions past the picture read its edge pixel: at 5x3 padded to 8x4, x=5 reads column
        // 4. The min with the padded size stops the check where there is no padding, as with 4x4.
        const int from_x = std::min(x, c.width - 1);
        const int from_y = std::min(y, c.height - 1);
        ASSERT_EQ(padded[y * padded_width + x],
                  picture[from_y * c.width + from_x])
            << "at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace host
