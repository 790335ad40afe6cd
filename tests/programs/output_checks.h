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

// Whether `output` is the lines of `full` in their order, each whole with
// its CR LF and none twice, with exactly `left_out` of them missing (lines
// refused at an error prompt).
inline ::testing::AssertionResult whole_lines_but(std::string_view full,
                                                  std::string_view output,
                                                  std::size_t left_out) {
  if (!output.empty() && !output.ends_with("\r\n"))
    return ::testing::AssertionFailure()
           << "ends inside a line, after " << output.size() << " bytes";
  std::size_t in_full = 0;
  std::size_t missing = 0;
  const auto next_line = [](std::string_view bytes, std::size_t from) {
    const std::size_t end = bytes.find("\r\n", from);
    return end == std::string_view::npos ? bytes.size() : end + 2;
  };
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = next_line(output, at);
    const std::string_view line = output.substr(at, end - at);
    for (;;) {
      if (in_full >= full.size())
        return ::testing::AssertionFailure()
               << "the line at byte " << at << " of the output is not among "
               << "the full output's lines after those before it: "
               << first_difference(full.substr(0, output.size()), output);
      const std::size_t full_end = next_line(full, in_full);
      const bool same = full.substr(in_full, full_end - in_full) == line;
      in_full = full_end;
      if (same) break;
      ++missing;
    }
    at = end;
  }
  for (; in_full < full.size(); in_full = next_line(full, in_full)) ++missing;
  if (missing != left_out)
    return ::testing::AssertionFailure()
           << missing << " lines of the full output missing, not " << left_out;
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
