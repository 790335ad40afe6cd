// The line filter's decision made in one pass over a line's bytes where
// they lie, finding the line's end on the way: the same outcome as
// split_line and check_words, and the word lengths that make the key.
// Makes no statement check: for lines filtered while nothing is pending.
// Thread: any (a pure function).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/line_filter.h"

namespace filter {

struct line_decision {
  // The bytes before the first CR, LF or 26.
  std::size_t length = 0;
  // Exactly words_per_line - 1 "_" in the line, and every word between them
  // clean.
  bool passes = false;
  // Of a line that passes: each word's length, 1 to 26.
  std::array<std::uint8_t, max_words_per_line> word_length{};
};

// Decides the line at the start of `bytes`.
// REQUIRES: the byte just past `bytes` is readable and is a CR, an LF or
// 26, which ends the scan there; 2 <= words_per_line <= 4.
line_decision decide_line(std::string_view bytes, int words_per_line);

}  // namespace filter
