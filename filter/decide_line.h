// The line filter's decision made in one pass over a line's bytes where
// they lie, finding the line's end on the way: the same outcome as
// split_line and check_words, and the word lengths that make the key.
// Makes no statement check: for lines filtered while nothing is pending.
// Thread: any (pure functions).
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/clean_word.h"
#include "filter/line_filter.h"
#include "host/files/line_stops.h"

namespace filter {

struct line_decision {
  // The bytes before the first CR, LF or 26.
  std::size_t length = 0;
  // Of a line that passes: each word's length, 1 to 26, one byte each, word
  // 1 in the lowest. Kept in one number rather than an array, so that the
  // decision is made and handed back in registers: bytes stored one by one
  // and read back as one number make the processor wait.
  std::uint32_t word_lengths = 0;
  // Exactly words_per_line - 1 "_" in the line, and every word between them
  // clean.
  bool passes = false;

  std::size_t word_length(int word) const {
    return (word_lengths >> (8 * word)) & 0xFF;
  }
};

// The same for a line whose first 64 bytes are all letters and "_", word
// by word. REQUIRES: as decide_line.
line_decision decide_by_words(std::string_view bytes, int words_per_line);

namespace detail {

// What the first 64 bytes of a line are, one bit per byte, 16 bytes at a
// time.
struct line_bits {
  std::uint64_t letters = 0;
  std::uint64_t separators = 0;
  // Byte i equals byte i + 1 once both have bit 5 set: between letters,
  // the same letter in either case.
  std::uint64_t same_as_next = 0;
  // Bytes that are neither letters nor "_"; the first ends the line's words.
  std::uint64_t others = 0;
};

// Reads 16-byte pieces until one holds a byte that is neither a letter nor
// "_", or 64 bytes are read; the bytes past the line are read but not used.
inline line_bits classify(const char* bytes) {
  const __m128i bit_5 = _mm_set1_epi8(0x20);
  // Adding 0x1F takes the lower-case letters, and only them, to 0x80 to
  // 0x99, the signed bytes below -102.
  const __m128i to_letters = _mm_set1_epi8(0x1F);
  const __m128i past_letters = _mm_set1_epi8(-102);
  const __m128i separator = _mm_set1_epi8(word_separator);
  line_bits bits;
  for (int shift = 0; shift < 64; shift += 16) {
    const char* const at = bytes + shift;
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i lower = _mm_or_si128(piece, bit_5);
    const auto letters = static_cast<std::uint64_t>(_mm_movemask_epi8(
        _mm_cmpgt_epi8(past_letters, _mm_add_epi8(lower, to_letters))));
    const auto separators = static_cast<std::uint64_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(piece, separator)));
    const auto same = static_cast<std::uint64_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(lower, _mm_or_si128(next, bit_5))));
    bits.letters |= letters << shift;
    bits.separators |= separators << shift;
    bits.same_as_next |= same << shift;
    const std::uint64_t others = ~(letters | separators) & 0xFFFF;
    if (others != 0) {
      bits.others = others << shift;
      break;
    }
  }
  return bits;
}

// A CR, an LF or 26: the bytes that may end a line that passes. Other
// bytes below 32 do not, nor does any byte from 32 on.
constexpr bool stops_words(unsigned char byte) {
  constexpr std::uint32_t stops = (std::uint32_t{1} << host::line_feed) |
                                  (std::uint32_t{1} << host::carriage_return) |
                                  (std::uint32_t{1} << host::end_of_data_byte);
  return byte < 32 && ((stops >> byte) & 1) != 0;
}

}  // namespace detail

// Decides the line at the start of `bytes`. Most lines are decided from
// their first 64 bytes, read sixteen at a time into one bit per byte for
// the letters, the separators and the bytes equal to the next one; the
// words' ends, lengths and runs of four follow from those masks.
// REQUIRES: the byte just past `bytes` is readable and is a CR, an LF or
// 26, which ends the scan there, and host::buffer_slack bytes in all may be
// read from there; 2 <= words_per_line <= 4.
// Inline, as it runs for every line.
inline line_decision decide_line(std::string_view bytes, int words_per_line) {
  const detail::line_bits bits = detail::classify(bytes.data());
  if (bits.others == 0) return decide_by_words(bytes, words_per_line);
  line_decision decision;
  const auto end = static_cast<std::size_t>(std::countr_zero(bits.others));
  const std::uint64_t inside = (std::uint64_t{1} << end) - 1;
  std::uint64_t separators = bits.separators & inside;
  // A run starts at a letter equal to the next three.
  const std::uint64_t runs = bits.letters & bits.same_as_next &
                             (bits.same_as_next >> 1) &
                             (bits.same_as_next >> 2) & inside;
  const bool fails =
      end == 0 || runs != 0 ||
      !detail::stops_words(static_cast<unsigned char>(bytes[end])) ||
      (separators &
       ((separators << 1) | 1 | (std::uint64_t{1} << (end - 1)))) != 0;
  if (!fails) {
    // The words between the separators, none of them empty (see above):
    // exactly n - 1 separators, so that taking the lowest n - 1 leaves none,
    // and no word longer than 26, which a line of 26 bytes cannot hold.
    std::size_t word_start = 0;
    std::uint32_t lengths = 0;
    bool clean = true;
    for (int word = 0; word + 1 < words_per_line && clean; ++word) {
      clean = separators != 0;
      const auto word_end =
          static_cast<std::size_t>(std::countr_zero(separators));
      separators &= separators - 1;
      lengths |= static_cast<std::uint32_t>(word_end - word_start)
                 << (8 * word);
      word_start = word_end + 1;
    }
    lengths |= static_cast<std::uint32_t>(end - word_start)
               << (8 * (words_per_line - 1));
    clean = clean && separators == 0;
    // Adding 101 takes a byte to 128 or more exactly when it is over 26; no
    // length reaches 64, so no sum carries into the next byte.
    if (clean && end > max_word_length)
      clean = ((lengths + 0x65656565) & 0x80808080) == 0;
    if (clean) {
      decision.length = end;
      decision.word_lengths = lengths;
      decision.passes = true;
      return decision;
    }
  }
  decision.length = host::find_line_stop(bytes.data(), end, bytes.size());
  return decision;
}

}  // namespace filter
