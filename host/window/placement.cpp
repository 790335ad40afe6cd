/*
 * Computes, with no OpenGL calls, the rectangle the picture fills in the window and any black
 * margins beside it. It also gives the texture coordinate span that keeps sampling inside the
 * picture's texels.
 */
#include "host/window/placement.h"

#include "host/window/display_mode.h"

namespace host {

picture_placement place_picture(int display_mode, bool smooth,
                                int picture_width, int picture_height,
                                int window_width, int window_height) {
  picture_placement placement;
  const pixel_rect whole_window{0, 0, window_width, window_height};
  // A picture exactly the window's size fills it unfiltered in every mode, because `smooth` stays
  // false.
  if (picture_width == window_width && picture_height == window_height) {
    placement.picture = whole_window;
    return placement;
  }
  // Windowed mode draws the picture unscaled at the top-left corner. Anything outside it is left
  // as cleared.
  if (display_mode == display_windowed) {
    placement.picture = {0, 0, picture_width, picture_height};
    return placement;
  }
  placement.smooth = smooth;
  placement.picture = whole_window;
  if (display_mode != display_proportional) return placement;

  const float window_ratio =
      static_cast<float>(window_width) / static_cast<float>(window_height);
  const float picture_ratio =
      static_cast<float>(picture_width) / static_cast<float>(picture_height);
  // Equal ratios, and a degenerate window whose ratio is not a number,
  // leave the picture stretched over the whole window.
  if (window_ratio > picture_ratio) {
    // Window 1920x1080 with picture 640x400: width 1.6*1080 = 1728, left 960-864 = 96, bars 96
    // wide at x 0 and 1824.
    const int width = static_cast<int>(picture_ratio * window_height);
    const int left = window_width / 2 - width / 2;
    placement.picture = {left, 0, width, window_height};
    placement.bar_count = 2;
    placement.bars[0] = {0, 0, left, window_height};
    placement.bars[1] = {left + width, 0, window_width - (left + width),
                         window_height};
  } else if (window_ratio < picture_ratio) {
    // Window 800x800 with picture 640x400: height 800/1.6 = 500, top 400-250 = 150, bars 150 high
    // at y 0 and 650.
    const int height = static_cast<int>(window_width / picture_ratio);
    const int top = window_height / 2 - height / 2;
    placement.picture = {0, top, window_width, height};
    placement.bar_count = 2;
    placement.bars[0] = {0, 0, window_width, top};
    placement.bars[1] = {0, top + height, window_width,
                         window_height - (top + height)};
  }
  return placement;
}

texel_span texture_span(int first, int count, int size) {
  const float texels = static_cast<float>(size);
  // For first 0, count 640 and size 1024, the span runs from 0.01/1024 to 639.99/1024.
  return {(static_cast<float>(first) + 0.01f) / texels,
          (static_cast<float>(first + count - 1) + 0.99f) / texels};
}

}  // namespace host
