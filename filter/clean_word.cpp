#include "filter/clean_word.h"

#include <cstddef>
#include <cstdint>

#include "filter/build_parameters.h"
#include "filter/letter_runs.h"
#include "host/errors/statement_check.h"

namespace filter {

namespace {

constexpr int letter_count = 26;
constexpr int no_run = letter_count;

// The statement numbers of the word check in one build.
struct word_check_numbers {
  std::uint32_t entry, upper_copy, letter_head, byte_taken, letter_found,
      letter_appended, not_a_letter, lowered, too_long, run_head, run_found,
      result;
};

constexpr word_check_numbers numbers_for(int n) {
  return {word_check_number(49, n), word_check_number(50, n),
          word_check_number(51, n), word_check_number(52, n),
          word_check_number(53, n), word_check_number(54, n),
          word_check_number(56, n), word_check_number(59, n),
          word_check_number(63, n), word_check_number(64, n),
          word_check_number(65, n), word_check_number(67, n)};
}

// Clearing bit 5 upper-cases exactly the bytes 0x61 to 0x7A and maps no
// other byte into 0x41 to 0x5A, so this accepts the 52 ASCII letters alone.
bool is_letter(unsigned char byte) {
  const unsigned char upper = byte & 0xDF;
  return upper >= 0x41 && upper <= 0x5A;
}

// Index 0 to 25 of a letter, case ignored. REQUIRES: is_letter(byte).
int letter_index(unsigned char byte) { return (byte & 0xDF) - 0x41; }

// The word check's decision alone, for a check that starts with nothing
// pending. Nothing can become pending on this thread inside the word check:
// it raises no error. Only the orderly end sets the flag from another
// thread, and the first check after the word stops the filter then; the
// word check has no effect of its own, so stopping there instead of at a
// check inside it leaves the output the same, while every word costs one
// test instead of some hundred.
bool decide_word(std::string_view word) {
  // More than 26 bytes is either a non-letter or too many letters.
  if (word.empty() || word.size() > max_word_length) return false;
  int previous = -1;
  int run = 0;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_letter(byte)) return false;
    const int index = letter_index(byte);
    run = index == previous ? run + 1 : 1;
    if (run == run_length) return false;
    previous = index;
  }
  return true;
}

// The word check's decision with every one of its statement checks, in the
// order and with the numbers of the build. Instead of an upper-case copy
// and a collected-letters string it counts letters and notes, while it
// walks the word once, the lowest table entry whose run occurs: the table
// holds exactly aaaa to zzzz, so an entry occurs in the lower-cased letters
// exactly when that letter stands four times in a row, case ignored. This
// keeps the check free of allocation on a path taken for every word read.
bool check_word(std::string_view word, const word_check_numbers& number) {
  if (!host::event_pending.load(std::memory_order_acquire))
    return decide_word(word);
  host::check(number.entry);
  host::check(number.upper_copy);

  // Letters beyond 26 reject the word in any case, so their runs need not be
  // tracked; the counter saturates instead of growing with the word.
  int letters = 0;
  int first_run = no_run;
  int previous = -1;
  int run = 0;
  for (const char c : word) {
    host::check(number.letter_head);
    const auto byte = static_cast<unsigned char>(c);
    host::check(number.byte_taken);
    if (!is_letter(byte)) {
      host::check(number.not_a_letter);
      return false;
    }
    host::check(number.letter_found);
    if (letters <= max_word_length) {
      ++letters;
      const int index = letter_index(byte);
      run = index == previous ? run + 1 : 1;
      previous = index;
      if (run == run_length && index < first_run) first_run = index;
    }
    host::check(number.letter_appended);
  }
  host::check(number.lowered);

  bool clean = letters > 0;
  if (letters > max_word_length) {
    host::check(number.too_long);
    clean = false;
    host::check(number.too_long);
  }

  // Only the first entry in table order that occurs is found: it empties
  // the letters, so no later entry occurs in them. The passes around it
  // make their head checks alone.
  const int hit = clean ? first_run : no_run;
  for (int i = 0; i < hit; ++i) host::check(number.run_head);
  if (hit != no_run) {
    host::check(number.run_head);
    host::check(number.run_found);
    clean = false;
    host::check(number.run_found);
    for (int i = hit + 1; i < letter_count; ++i) host::check(number.run_head);
  }

  host::check(number.result);
  return clean;
}

}  // namespace

std::string clean_word(std::string_view word, int words_per_line) {
  std::string result;
  if (!check_word(word, numbers_for(words_per_line))) return result;
  // A clean word is 1 to 26 letters, so every byte is lowered.
  result.resize(word.size());
  for (std::size_t i = 0; i < word.size(); ++i)
    result[i] = static_cast<char>(static_cast<unsigned char>(word[i]) | 0x20);
  return result;
}

bool word_is_clean(std::string_view word, int words_per_line) {
  return check_word(word, numbers_for(words_per_line));
}

}  // namespace filter
