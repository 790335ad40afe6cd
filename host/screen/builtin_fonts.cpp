#include "host/screen/builtin_fonts.h"

#include <cstddef>

namespace host {

namespace {

// Expands rows first_row .. first_row + height - 1 of each glyph's bit masks
// to one byte a pixel; `doubled` repeats every pixel side by side.
template <std::size_t mask_rows>
builtin_font expand(std::int32_t number,
                    const std::uint8_t (&masks)[256][mask_rows], int first_row,
                    int height, bool doubled) {
  const int repeat = doubled ? 2 : 1;
  builtin_font font;
  font.number = number;
  font.width = 8 * repeat;
  font.height = height;
  font.pixels.reserve(static_cast<std::size_t>(256 * font.width * height));
  for (const auto& glyph : masks) {
    for (int row = first_row; row < first_row + height; ++row) {
      for (int bit = 7; bit >= 0; --bit) {
        const std::uint8_t pixel = (glyph[row] >> bit) & 1;
        for (int i = 0; i < repeat; ++i) font.pixels.push_back(pixel);
      }
    }
  }
  return font;
}

}  // namespace

const std::array<builtin_font, 6>& builtin_fonts() {
  // Font 14 keeps rows 2 to 15 (counted from 1) of the 16-pixel glyphs.
  static const std::array<builtin_font, 6> fonts = {
      expand(8, glyph_masks_8x8, 0, 8, false),
      expand(14, glyph_masks_8x16, 1, 14, false),
      expand(16, glyph_masks_8x16, 0, 16, false),
      expand(9, glyph_masks_8x8, 0, 8, true),
      expand(15, glyph_masks_8x16, 1, 14, true),
      expand(17, glyph_masks_8x16, 0, 16, true),
  };
  return fonts;
}

const builtin_font* find_builtin_font(std::int32_t number) {
  for (const builtin_font& font : builtin_fonts()) {
    if (font.number == number) return &font;
  }
  return nullptr;
}

}  // namespace host
