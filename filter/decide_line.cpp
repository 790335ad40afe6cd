// A line walked word by word, eight bytes at a time: one load tells where a
// word of up to seven letters ends and whether a letter in it stands four
// times in a row; a longer word takes one load per eight letters and one
// per five for its runs.
#include "filter/decide_line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filter/clean_word.h"
#include "filter/letter_runs.h"
#include "host/files/line_stops.h"

namespace filter {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the byte order of the eight-byte steps");

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

std::uint64_t load8(const unsigned char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bit of each byte that is an ASCII letter, given the bytes with
// bit 5 set (`lower`). Setting bit 5 turns exactly the upper-case letters
// into lower-case ones and no other byte into 0x61 to 0x7A; the sums cannot
// carry into the next byte.
constexpr std::uint64_t letter_bits(std::uint64_t lower) {
  const std::uint64_t low7 = lower & (ones * 0x7F);
  const std::uint64_t from_a = low7 + ones * (0x80 - 0x61);
  const std::uint64_t past_z = low7 + ones * (0x80 - 0x7B);
  return from_a & ~past_z & ~lower & high_bits;
}

// The high bit of each byte of `word` that is 0.
constexpr std::uint64_t zero_bits(std::uint64_t word) {
  const std::uint64_t low = (word & (ones * 0x7F)) + ones * 0x7F;
  return ~(low | word) & high_bits;
}

// The high bit of byte i when bytes i to i + 3 of `lower` (bit 5 set) are
// equal: a run of four when they are letters. Valid for i = 0 to 4.
constexpr std::uint64_t run_bits(std::uint64_t lower) {
  const std::uint64_t pairs = zero_bits(lower ^ (lower >> 8));
  return pairs & (pairs >> 8) & (pairs >> 16);
}

// The high bits of bytes 0 to `last` (at most 7).
constexpr std::uint64_t bytes_up_to(std::size_t last) {
  return (std::uint64_t{1} << (8 * last) << 8) - 1;
}

// Each window of eight bytes holds every run that starts in its first five.
constexpr std::size_t starts_per_window = 8 - run_length + 1;

// Whether a run of four starts at one of the offsets `from` to `last` of
// the letters at `at`, window by window.
bool has_run(const unsigned char* at, std::size_t from, std::size_t last) {
  for (; from <= last; from += starts_per_window) {
    const std::size_t last_here = std::min(last - from, starts_per_window - 1);
    if ((run_bits(load8(at + from) | (ones * 0x20)) & bytes_up_to(last_here)) !=
        0) {
      return true;
    }
  }
  return false;
}

// A word longer than the first window: its letters counted from there, and
// its runs. 0 for a word that is not clean.
std::size_t walk_long_word(const unsigned char* at,
                           std::size_t first_run_start) {
  std::size_t count = 8;
  for (;;) {
    const std::uint64_t others =
        ~letter_bits(load8(at + count) | (ones * 0x20)) & high_bits;
    if (others != 0) {
      count += static_cast<std::size_t>(std::countr_zero(others)) / 8;
      break;
    }
    count += 8;
    if (count > max_word_length) return 0;
  }
  if (count > max_word_length) return 0;
  return has_run(at, first_run_start, count - run_length) ? 0 : count;
}

// The length of the word whose letters start at `at` when it is clean (1 to
// 26 letters, none four times in a row), else 0. The first eight bytes
// decide the common word of up to seven letters on their own.
std::size_t clean_word_length(const unsigned char* at) {
  const std::uint64_t lower = load8(at) | (ones * 0x20);
  const std::uint64_t others = ~letter_bits(lower) & high_bits;
  const std::uint64_t runs = run_bits(lower);
  if (others == 0) {
    if (runs != 0) return 0;
    return walk_long_word(at, starts_per_window);
  }
  const auto length = static_cast<std::size_t>(std::countr_zero(others)) / 8;
  if (length < run_length) return length;
  return (runs & bytes_up_to(length - run_length)) != 0 ? 0 : length;
}

}  // namespace

line_decision decide_by_words(std::string_view bytes, int words_per_line) {
  line_decision decision;
  const auto* const first =
      reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* at = first;
  for (int word = 0;; ++word) {
    const std::size_t length = clean_word_length(at);
    if (length == 0) break;
    decision.word_lengths |= static_cast<std::uint32_t>(length) << (8 * word);
    at += length;
    if (word + 1 < words_per_line) {
      if (*at != static_cast<unsigned char>(word_separator)) break;
      ++at;
      continue;
    }
    if (!host::stops_line(*at)) break;
    decision.length = static_cast<std::size_t>(at - first);
    decision.passes = true;
    return decision;
  }
  // The line fails; only its end is still wanted.
  decision.length = host::find_line_stop(
      bytes.data(), static_cast<std::size_t>(at - first), bytes.size());
  return decision;
}

}  // namespace filter
