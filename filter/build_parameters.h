// What each program fixes at build time: the words per line, the output
// suffix and the numbers its statements carry in error prompts.
#pragma once

#include <cstdint>
#include <string_view>

namespace filter {

// Numbers of the main routine's statements that depend on the build. The
// others (11 to 24) are the same in every program.
struct statement_numbers {
  std::uint32_t split_first;   // 25: rest after the first "_"; field 1 is +1
  std::uint32_t words_first;   // word 1 as read
  std::uint32_t word_test;
  std::uint32_t key_first;     // key letter 1
  std::uint32_t keyed_line;
  std::uint32_t write;
  std::uint32_t end;
};

// The rule by which the numbers follow from the words per line.
constexpr statement_numbers statement_numbers_for(int n) {
  const auto u = static_cast<std::uint32_t>(n);
  return {25, 24 + 2 * u, 24 + 3 * u, 25 + 3 * u, 25 + 4 * u, 27 + 4 * u,
          30 + 4 * u};
}

// The word check's numbers are those of the four-word program less
// 4 * (4 - n).
constexpr std::uint32_t word_check_number(std::uint32_t four_word_number,
                                          int n) {
  return four_word_number - 4 * static_cast<std::uint32_t>(4 - n);
}

struct build_parameters {
  int words_per_line;
  std::string_view output_suffix;
  statement_numbers numbers;
};

}  // namespace filter
