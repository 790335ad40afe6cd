// Where the picture lies in the window for each display mode, and where the
// black bars go. Pure arithmetic, in window pixels with the origin at the
// top-left corner.
#pragma once

#include <array>

namespace host {

struct pixel_rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const pixel_rect&) const = default;
};

struct picture_placement {
  pixel_rect picture;
  // Linear filtering rather than nearest.
  bool smooth = false;
  // Proportional mode leaves two margins, drawn black.
  int bar_count = 0;
  std::array<pixel_rect, 2> bars{};
};

// Places a picture of picture_width x picture_height in a window of
// window_width x window_height for `display_mode` (0 windowed, 1 stretched,
// 2 proportional); `smooth` is the display mode's smooth flag.
picture_placement place_picture(int display_mode, bool smooth,
                                int picture_width, int picture_height,
                                int window_width, int window_height);

// The texture coordinate range over `count` texels from texel `first` of a
// texture `size` texels across: 0.01 of a texel inside each outer edge, so
// rounding never samples a neighbour of the picture.
struct texel_span {
  float from = 0;
  float to = 0;
};
texel_span texture_span(int first, int count, int size);

}  // namespace host
