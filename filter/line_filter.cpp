#include "filter/line_filter.h"

#include <cstddef>
#include <cstring>

#include "filter/clean_word.h"

namespace filter {

void split_step(std::string_view rest, std::string_view* field,
                std::string_view* next_rest) {
  const std::size_t separator = rest.find(word_separator);
  if (separator == std::string_view::npos) {
    *field = std::string_view();
    *next_rest = rest;
    return;
  }
  *field = rest.substr(0, separator);
  *next_rest = rest.substr(separator + 1);
}

// REQUIRES: 1 <= words_per_line <= max_words_per_line.
line_fields split_line(std::string_view line, int words_per_line) {
  line_fields fields;
  fields.count = words_per_line;
  std::string_view rest = line;
  for (int i = 0; i + 1 < words_per_line; ++i)
    split_step(rest, &fields.field[i], &rest);
  fields.field[words_per_line - 1] = rest;
  return fields;
}

bool check_words(const line_fields& fields) {
  // Every field is checked even after one has failed: each check makes its
  // statement checks, at which the filter may be stopped.
  bool all_clean = true;
  for (int i = 0; i < fields.count; ++i)
    all_clean = word_is_clean(fields.field[i], fields.count) && all_clean;
  return all_clean;
}

char length_key_letter(std::string_view field) {
  // Only called for checked fields of 1 to 26 bytes; any other length wraps
  // instead of overflowing.
  return static_cast<char>(static_cast<unsigned char>(64 + field.size()));
}

std::string make_length_key(const line_fields& fields) {
  std::string key;
  for (int i = 0; i < fields.count; ++i)
    key.push_back(length_key_letter(fields.field[i]));
  return key;
}

void make_keyed_line(const line_fields& fields, std::string* keyed_line) {
  std::size_t length = 2 * static_cast<std::size_t>(fields.count);
  for (int i = 0; i < fields.count; ++i) length += fields.field[i].size();
  // Sized once and filled in place: no reallocation once the buffer has
  // held a line this long.
  keyed_line->resize(length);
  char* out = keyed_line->data();
  for (int i = 0; i < fields.count; ++i)
    *out++ = length_key_letter(fields.field[i]);
  *out++ = key_separator;
  for (int i = 0; i < fields.count; ++i) {
    if (i > 0) *out++ = word_separator;
    const std::string_view field = fields.field[i];
    if (!field.empty()) std::memcpy(out, field.data(), field.size());
    out += field.size();
  }
}

std::string make_keyed_line(const line_fields& fields) {
  std::string keyed_line;
  make_keyed_line(fields, &keyed_line);
  return keyed_line;
}

}  // namespace filter
