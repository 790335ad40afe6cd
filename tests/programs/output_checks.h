// What the whole-program tests ask of an output file, with messages that
// stay readable when the files run to megabytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace output_checks {

// Where two byte strings first differ, with a little of each around it.
inline std::string first_difference(std::string_view expected,
                                    std::string_view actual) {
  const std::size_t common = std::min(expected.size(), actual.size());
  std::size_t at = 0;
  while (at < common && expected[at] == actual[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  auto around = [&](std::string_view bytes) {
    std::string shown;
    for (char c : bytes.substr(std::min(from, bytes.size()), 80)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        shown.push_back(c);
      } else {
        static constexpr char hex[] = "0123456789abcdef";
        shown += "\\x";
        shown.push_back(hex[byte >> 4]);
        shown.push_back(hex[byte & 15]);
      }
    }
    return shown;
  };
  return "sizes " + std::to_string(expected.size()) + " and " +
         std::to_string(actual.size()) + ", first difference at byte " +
         std::to_string(at) + "\n  expected: ..." + around(expected) +
         "\n  actual:   ..." + around(actual);
}

inline ::testing::AssertionResult same_bytes(std::string_view expected,
                                             std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << first_difference(expected, actual);
}

// Whether `output` is exactly the first k lines of `full` for some k, each
// whole with its CR LF. A keyed line holds no CR or LF, so a prefix that is
// empty or ends in CR LF ends where a line of `full` ends.
inline ::testing::AssertionResult whole_line_prefix(std::string_view full,
                                                    std::string_view output) {
  if (output.size() > full.size() || full.substr(0, output.size()) != output)
    return ::testing::AssertionFailure()
           << "not a prefix of the full output: "
           << first_difference(full.substr(0, output.size()), output);
  if (!output.empty() && !output.ends_with("\r\n"))
    return ::testing::AssertionFailure()
           << "ends inside a line, after " << output.size() << " of "
           << full.size() << " bytes";
  return ::testing::AssertionSuccess();
}

inline std::size_t line_count(std::string_view output) {
  std::size_t count = 0;
  for (std::size_t at = output.find("\r\n"); at != std::string_view::npos;
       at = output.find("\r\n", at + 2))
    ++count;
  return count;
}

}  // namespace output_checks
