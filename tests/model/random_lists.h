// Random n-gram lists for the whole-program tests: words that pass and
// words that fail for every reason the word check has, lines of every
// field count, and every form of line end. The same seed gives the same
// bytes with any standard library: only the raw output of mt19937_64, which
// the standard fixes, is used, never a distribution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace ngram_model {

class list_maker {
 public:
  explicit list_maker(std::uint64_t seed) : bits_(seed) {}

  // Uniform enough in [0, bound) for tests.
  std::size_t below(std::size_t bound) {
    return static_cast<std::size_t>(bits_() % bound);
  }
  bool chance(unsigned percent) { return below(100) < percent; }

  // `length` ASCII letters in random case, a letter at most three times
  // running (case ignored), so the word passes when length is 1 to 26.
  std::string clean_word(std::size_t length) {
    std::string word;
    int run = 0;
    char last = 0;
    while (word.size() < length) {
      // Runs of three are kept common: the fourth letter is the edge.
      char letter = run > 0 && run < 3 && chance(30)
                        ? last
                        : static_cast<char>('a' + below(26));
      if (run == 3 && letter == last)
        letter = static_cast<char>('a' + (letter - 'a' + 1) % 26);
      run = letter == last ? run + 1 : 1;
      last = letter;
      word.push_back(chance(30) ? static_cast<char>(letter - 'a' + 'A')
                                : letter);
    }
    return word;
  }

  // One field: mostly a clean word, else one of the ways a field fails.
  std::string field() {
    const std::size_t kind = below(100);
    if (kind < 70) return clean_word(1 + below(26));
    if (kind < 74) return clean_word(26);
    if (kind < 78) return clean_word(27);
    if (kind < 82) return "";
    if (kind < 88) {
      // Four of one letter running, in mixed case.
      std::string word = clean_word(below(10));
      const char letter = static_cast<char>('a' + below(26));
      for (int i = 0; i < 4; ++i)
        word.push_back(chance(50) ? letter
                                  : static_cast<char>(letter - 'a' + 'A'));
      return word + clean_word(below(10));
    }
    // One byte that is no letter, anywhere in an otherwise clean word.
    static constexpr char strangers[] = {'\0', ' ', '\t', '\'', '-', ':',
                                         '7',  '@', '[',  '`',  '{'};
    std::string word = clean_word(1 + below(20));
    const char stranger = chance(40) ? static_cast<char>(0x80 + below(128))
                                     : strangers[below(sizeof strangers)];
    word.insert(below(word.size() + 1), 1, stranger);
    return word;
  }

  // Mostly two, three or four fields; sometimes too few or too many, or a
  // separator leading or trailing.
  std::string line() {
    const std::size_t fields = chance(75) ? 2 + below(3) : below(7);
    std::string text;
    for (std::size_t i = 0; i < fields; ++i) {
      if (i > 0) text.push_back('_');
      text += field();
    }
    if (chance(3)) text.insert(0, "_");
    if (chance(3)) text.push_back('_');
    return text;
  }

  // One line end in any of its forms, or two (an empty line between).
  std::string line_end() {
    static const char* const ends[] = {"\n", "\r", "\r\n", "\n\r"};
    static const char* const doubled[] = {"\n\n",     "\r\r",   "\r\n\r\n",
                                          "\n\r\n\r", "\n\r\n", "\r\n\r"};
    if (chance(5)) return doubled[below(std::size(doubled))];
    return ends[below(std::size(ends))];
  }

  // `count` lines, each with its line end.
  std::string lines(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += line() + line_end();
    return text;
  }

  // Lines with their line ends until the text holds at least `size` bytes.
  std::string lines_of_size(std::size_t size) {
    std::string text;
    text.reserve(size + 256);
    while (text.size() < size) text += line() + line_end();
    return text;
  }

 private:
  std::mt19937_64 bits_;
};

}  // namespace ngram_model
