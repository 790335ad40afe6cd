#include "filter/clean_word.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/build_parameters.h"
#include "recording_check.h"

namespace {

using filter::clean_word;
using filter::word_is_clean;

constexpr int all_builds[] = {4, 3, 2};

const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string upper_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Checks both forms of the word check in every build against one result.
void expect_result(const std::string& word, const std::string& expected) {
  for (const int n : all_builds) {
    SCOPED_TRACE("words per line " + std::to_string(n));
    EXPECT_EQ(clean_word(word, n), expected);
    EXPECT_EQ(word_is_clean(word, n), !expected.empty());
  }
}

TEST(WordCheck, WorkedExamples) {
  struct {
    std::string word;
    std::string expected;
  } const cases[] = {
      {"", ""},
      {"a", "a"},
      {"Z", "z"},
      {"HeLLo", "hello"},
      {alphabet, alphabet},
      {upper_alphabet, alphabet},
      {alphabet + "a", ""},
      {"aaa", "aaa"},
      {"aaab", "aaab"},
      {"baaab", "baaab"},
      {"aaabaaa", "aaabaaa"},
      {"aaaAbbb", ""},
      {"bookkeeper", "bookkeeper"},
      {"mississippi", "mississippi"},
      {"MiSsIsSiPpI", "mississippi"},
      {"@", ""},
      {"[", ""},
      {"`", ""},
      {"{", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("word " + c.word);
    expect_result(c.word, c.expected);
  }
}

TEST(WordCheck, RejectsRunsOfFourInEitherCase) {
  const std::string cases[] = {
      "aaaa",
      "AAAA",
      "AaAa",
      "aAAa",
      "xAAAAy",
      "zzzz",
      "aaaaa",
      "ZzZz",
      "abbbbc",
      "qwertyMMMM",
      // 26 letters, the last four a run: the run test sees the whole word.
      alphabet.substr(0, 22) + "zzzz",
      // Two runs; rejected whichever is found.
      "bbbbaaaa",
  };
  for (const std::string& word : cases) {
    SCOPED_TRACE("word " + word);
    expect_result(word, "");
  }
}

TEST(WordCheck, AcceptsTwentySixLettersRejectsMore) {
  std::string twenty_six;
  std::string lowered;
  for (int i = 0; i < 26; ++i) {
    twenty_six += (i % 2 == 0) ? 'Q' : 'r';
    lowered += (i % 2 == 0) ? 'q' : 'r';
  }
  expect_result(twenty_six, lowered);
  expect_result(twenty_six + "q", "");
  expect_result(alphabet + "abcd" + "1", "");
}

// Every byte value, alone and in the middle and at either end of a word:
// only the 52 ASCII letters are accepted, and no other byte is mistaken for
// one (0x40, 0x5B to 0x60, 0x7B and 0xC1 to 0xDA lie one bit away).
TEST(WordCheck, AcceptsOnlyAsciiLetterBytes) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool letter =
        (value >= 0x41 && value <= 0x5A) || (value >= 0x61 && value <= 0x7A);
    const char lowered =
        letter ? static_cast<char>(value | 0x20) : static_cast<char>(0);
    SCOPED_TRACE("byte " + std::to_string(value));
    const std::string word(1, byte);
    expect_result(word, letter ? std::string(1, lowered) : "");
    expect_result("ab" + word + "cd",
                  letter ? "ab" + std::string(1, lowered) + "cd" : "");
    expect_result(word + "xy", letter ? std::string(1, lowered) + "xy" : "");
    expect_result("xy" + word, letter ? "xy" + std::string(1, lowered) : "");
  }
}

TEST(WordCheck, RejectsOtherBytesInWords) {
  const std::string cases[] = {
      "abc1",      "well-known",        "don't",
      "ice cream", "snake_case",        "line\r",
      "tab\tbed",  "\xC3\xA9t\xC3\xA9", std::string("nu\0ll", 5),
  };
  for (const std::string& word : cases) {
    SCOPED_TRACE("word " + word);
    expect_result(word, "");
  }
}

TEST(WordCheck, EndsOnWordsOfMegabytes) {
  std::string letters;
  letters.reserve(4 << 20);
  while (letters.size() < (4u << 20)) letters += alphabet;
  expect_result(letters, "");

  std::string late_digit = letters;
  late_digit.back() = '7';
  expect_result(late_digit, "");

  const std::string bytes(3 << 20, '\xFF');
  expect_result(bytes, "");
}

TEST(WordCheck, LeavesItsArgumentUnchanged) {
  const std::string word = "HeLLo";
  std::string copy = word;
  EXPECT_EQ(clean_word(copy, 4), "hello");
  EXPECT_EQ(copy, word);
}

// The recorded checks of one call, in the numbers of the four-word build;
// each build's numbers lie 4 * (4 - n) below.
using numbers = std::vector<std::uint32_t>;

numbers repeat(const numbers& part, int times) {
  numbers all;
  for (int i = 0; i < times; ++i)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

numbers join(std::initializer_list<numbers> parts) {
  numbers all;
  for (const numbers& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

numbers for_build(const numbers& four_word, int n) {
  numbers shifted;
  for (const std::uint32_t number : four_word)
    shifted.push_back(filter::word_check_number(number, n));
  return shifted;
}

using WordCheckSequence = filter_test::RecordingChecks;

TEST_F(WordCheckSequence, MatchesRecordedSequences) {
  const numbers letter = {51, 52, 53, 54};
  const numbers run_loop = repeat({64}, 26);
  // Entry `index` (0 for a) found: its pass reports 65 twice, no later one.
  const auto run_found_at = [](int index) {
    return join({repeat({64}, index), {64, 65, 65}, repeat({64}, 25 - index)});
  };
  struct {
    std::string word;
    numbers four_word;
  } const cases[] = {
      {"ab", join({{49, 50}, repeat(letter, 2), {59}, run_loop, {67}})},
      {"a1", join({{49, 50}, letter, {51, 52, 56}})},
      {"1", {49, 50, 51, 52, 56}},
      {"", join({{49, 50, 59}, run_loop, {67}})},
      {"aaaa",
       join({{49, 50}, repeat(letter, 4), {59}, run_found_at(0), {67}})},
      {"xAAAAy",
       join({{49, 50}, repeat(letter, 6), {59}, run_found_at(0), {67}})},
      // Table order, not position order: only entry a reports.
      {"bbbbaaaa",
       join({{49, 50}, repeat(letter, 8), {59}, run_found_at(0), {67}})},
      {"cccczzzz",
       join({{49, 50}, repeat(letter, 8), {59}, run_found_at(2), {67}})},
      {"qwezzzz",
       join({{49, 50}, repeat(letter, 7), {59}, run_found_at(25), {67}})},
      {alphabet + "a",
       join({{49, 50}, repeat(letter, 27), {59, 63, 63}, run_loop, {67}})},
      // Emptied by the length test, so its run is no longer found.
      {"aaaa" + alphabet.substr(0, 23),
       join({{49, 50}, repeat(letter, 27), {59, 63, 63}, run_loop, {67}})},
      {std::string(40, 'b') + "!",
       join({{49, 50}, repeat(letter, 40), {51, 52, 56}})},
  };
  for (const int n : all_builds) {
    for (const auto& c : cases) {
      SCOPED_TRACE("word " + c.word + ", words per line " + std::to_string(n));
      filter_test::recorded_checks.clear();
      word_is_clean(c.word, n);
      EXPECT_EQ(filter_test::recorded_checks, for_build(c.four_word, n));

      filter_test::recorded_checks.clear();
      clean_word(c.word, n);
      EXPECT_EQ(filter_test::recorded_checks, for_build(c.four_word, n));
    }
  }
}

TEST_F(WordCheckSequence, UsesEachBuildsNumbers) {
  // The empty word's first and last checks in the table of numbers.
  const struct {
    int n;
    std::uint32_t entry, result;
  } cases[] = {{4, 49, 67}, {3, 45, 63}, {2, 41, 59}};
  for (const auto& c : cases) {
    SCOPED_TRACE("words per line " + std::to_string(c.n));
    filter_test::recorded_checks.clear();
    word_is_clean("", c.n);
    ASSERT_FALSE(filter_test::recorded_checks.empty());
    EXPECT_EQ(filter_test::recorded_checks.front(), c.entry);
    EXPECT_EQ(filter_test::recorded_checks.back(), c.result);
  }
}

}  // namespace

// A check that starts with nothing pending decides without making its
// checks; one that starts with something pending makes every one. Both must
// reach the same decision on any word.
TEST_F(WordCheckSequence, DecidesAlikeWithAndWithoutPendingChecks) {
  const std::string alphabet = "aAbBzZ_1 \x80";
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string word(next() % 32, 'a');
    // Mostly letters from a small set, so runs of four come up often.
    for (char& c : word) c = alphabet[next() % (next() % 4 == 0 ? 10 : 4)];
    SCOPED_TRACE(word);
    host::event_pending.store(false);
    const bool unchecked = filter::word_is_clean(word, 4);
    const std::string unchecked_result = filter::clean_word(word, 3);
    host::event_pending.store(true);
    filter_test::recorded_checks.clear();
    ASSERT_EQ(filter::word_is_clean(word, 4), unchecked);
    ASSERT_FALSE(filter_test::recorded_checks.empty());
    ASSERT_EQ(filter::clean_word(word, 3), unchecked_result);
  }
}
