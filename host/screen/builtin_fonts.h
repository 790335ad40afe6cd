// The text screen's six built-in bitmap fonts, all monospaced: 8, 14 and 16
// pixels high in single (8) and double (16) width.
//
// Thread: any. The tables are made on first use (a thread-safe static) and
// never change afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

// The checked-in glyph tables: 256 glyphs by character code, one byte a
// glyph row, the leftmost pixel in the highest bit. Glyph 32 is empty.
extern const std::uint8_t glyph_masks_8x8[256][8];
extern const std::uint8_t glyph_masks_8x16[256][16];

struct builtin_font {
  std::int32_t number = 0;
  std::int32_t width = 0;   // cell width in pixels
  std::int32_t height = 0;  // cell height in pixels
  // 256 glyphs of width * height bytes, row after row; one byte a pixel,
  // non-zero marking a foreground pixel.
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* glyph(std::uint8_t character) const {
    return pixels.data() + static_cast<std::size_t>(character) *
                               static_cast<std::size_t>(width * height);
  }
};

// Fonts 8, 14, 16, 9, 15 and 17, in that order.
const std::array<builtin_font, 6>& builtin_fonts();

// The built-in font with this number, or nullptr when there is none.
const builtin_font* find_builtin_font(std::int32_t number);

}  // namespace host
