// A second, deliberately plain account of what the filters do to a file:
// how its bytes fall into lines, how a line falls into fields, which lines
// pass and what is written for them. Tests and the fuzz target hold the
// real code against it, so it shares no code with filter/ or host/ and
// takes another road wherever it can: the data is searched for line ends
// as a whole, fields are found from the list of all separators, and
// a passing line is recognised by its separator count alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ngram_model {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char end_of_data = '\x1a';

// The lines of a whole file, without their line ends, as views into it. A line
// end is CR or LF, taking the next byte along when it is the other one of the
// two; byte 26 ends the data; a line end at the very end starts no further
// line.
inline std::vector<std::string_view> cut_lines(std::string_view file) {
  const std::string_view data = file.substr(0, file.find(end_of_data));
  std::vector<std::string_view> lines;
  // The next CR and the next LF at or after `start`, each searched for
  // again only once `start` has passed it.
  std::size_t next_cr = data.find(cr);
  std::size_t next_lf = data.find(lf);
  std::size_t start = 0;
  while (start < data.size()) {
    if (next_cr < start) next_cr = data.find(cr, start);
    if (next_lf < start) next_lf = data.find(lf, start);
    const std::size_t end = next_cr < next_lf ? next_cr : next_lf;
    if (end == std::string_view::npos) {
      lines.push_back(data.substr(start));
      break;
    }
    lines.push_back(data.substr(start, end - start));
    const char partner = data[end] == cr ? lf : cr;
    start = end + 1;
    if (start < data.size() && data[start] == partner) ++start;
  }
  return lines;
}

// The n fields of a line: with k separators, the first min(k, n-1) fields
// are the pieces before the first separators, any further fields up to n-1
// are empty, and field n is everything after the last separator used (the
// whole line when there is none).
inline std::vector<std::string> split(std::string_view line, int n) {
  std::vector<std::size_t> separators;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '_') separators.push_back(i);
  const std::size_t used = separators.size() < static_cast<std::size_t>(n - 1)
                               ? separators.size()
                               : static_cast<std::size_t>(n - 1);
  std::vector<std::string> fields(static_cast<std::size_t>(n));
  std::size_t start = 0;
  for (std::size_t f = 0; f < used; ++f) {
    fields[f] = std::string(line.substr(start, separators[f] - start));
    start = separators[f] + 1;
  }
  fields.back() = std::string(line.substr(start));
  return fields;
}

inline bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// 1 to 26 ASCII letters, no letter four times running, case ignored.
inline bool word_passes(std::string_view word) {
  if (word.empty() || word.size() > 26) return false;
  for (char c : word)
    if (!is_ascii_letter(c)) return false;
  for (std::size_t i = 0; i + 3 < word.size(); ++i) {
    const char first = lowered(word[i]);
    if (lowered(word[i + 1]) == first && lowered(word[i + 2]) == first &&
        lowered(word[i + 3]) == first)
      return false;
  }
  return true;
}

// The keyed line for a line that passes, or the empty string (no keyed
// line is ever empty). A line passes exactly when it has n-1 separators and
// every piece between them is a clean word, so the words as read joined by
// "_" are the line itself.
inline std::string keyed_line(std::string_view line, int n) {
  std::size_t separators = 0;
  for (char c : line) separators += c == '_' ? 1 : 0;
  if (separators != static_cast<std::size_t>(n - 1)) return {};
  std::string key;
  std::size_t piece_start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != '_') continue;
    const std::string_view piece = line.substr(piece_start, i - piece_start);
    if (!word_passes(piece)) return {};
    key.push_back(static_cast<char>('@' + piece.size()));
    piece_start = i + 1;
  }
  return key + ":" + std::string(line);
}

// The whole output file a filter of n words writes for `file`.
inline std::string filtered_file(std::string_view file, int n) {
  std::string out;
  for (const std::string_view line : cut_lines(file)) {
    const std::string keyed = keyed_line(line, n);
    if (!keyed.empty()) out += keyed + "\r\n";
  }
  return out;
}

}  // namespace ngram_model
