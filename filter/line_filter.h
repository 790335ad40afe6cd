// The line filter: one n-gram line split at "_" into n fields, the word
// check on every field, and the keyed line "KEY:w1_w2..." of a line that
// passes. Pure functions of their arguments. Thread: filter_thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace filter {

constexpr char word_separator = '_';
constexpr char key_separator = ':';
constexpr int max_words_per_line = 4;

// Exactly `count` fields, views into the line that was split.
struct line_fields {
  int count = 0;
  std::array<std::string_view, max_words_per_line> field{};
};

// One split step: `rest` cut at its first "_". *field is the part before it
// (empty when there is none), *next_rest the part after it (all of `rest`
// when there is none).
void split_step(std::string_view rest, std::string_view* field,
                std::string_view* next_rest);

// Cuts `line` into words_per_line fields: the first n - 1 up to the next
// "_", the last everything that remains.
line_fields split_line(std::string_view line, int words_per_line);

// Runs the word check on every field, all of them, in order; true when none
// was rejected.
bool check_words(const line_fields& fields);

// One upper-case letter per field: 64 + the field's length.
char length_key_letter(std::string_view field);
std::string make_length_key(const line_fields& fields);

// The length key, ":", and the fields joined by "_", into *keyed_line
// (replacing what it held, reusing its storage).
void make_keyed_line(const line_fields& fields, std::string* keyed_line);
std::string make_keyed_line(const line_fields& fields);

}  // namespace filter
