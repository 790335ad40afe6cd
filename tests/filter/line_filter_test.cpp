/*
 * Tests the line filter's stages in the order a line meets them: split_step cuts one field off the
 * rest, split_line makes exactly n fields, check_words accepts or rejects them, and
 * make_length_key and make_keyed_line build the output text. The RecordingChecks fixture adds the
 * sequence of numbered checks that check_words reports, showing that every field is checked even
 * after one fails.
 */
#include "filter/line_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recording_check.h"

namespace {

using filter::line_fields;

// Copies the first count views into strings, so whole field lists compare in one EXPECT_EQ.
std::vector<std::string> fields_of(const line_fields& fields) {
  std::vector<std::string> all;
  for (int i = 0; i < fields.count; ++i) all.emplace_back(fields.field[i]);
  return all;
}

TEST(SplitStep, CutsAtFirstSeparator) {
  const struct {
    std::string rest;
    std::string field;
    std::string next_rest;
  } cases[] = {
      {"one_two_three", "one", "two_three"},
      {"_one", "", "one"},
      {"one_", "one", ""},
      {"_", "", ""},
      {"none", "", "none"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("rest " + c.rest);
    // Both outputs start as "stale", so each case shows that split_step writes both, also when it
    // finds no separator and the field comes back empty.
    std::string_view field = "stale";
    std::string_view next_rest = "stale";
    filter::split_step(c.rest, &field, &next_rest);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(next_rest, c.next_rest);
  }
}

// The first n - 1 fields each end at the next separator and the last takes whatever is left: with
// n 4, "one_two" gives "one", then two empty fields because "two" holds no separator, then "two"
// itself.
TEST(SplitLine, GivesExactlyNFields) {
  const struct {
    int n;
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {4, "The_cat_sat_down", {"The", "cat", "sat", "down"}},
      {4, "", {"", "", "", ""}},
      {4, "hello", {"", "", "", "hello"}},
      {4, "one_two", {"one", "", "", "two"}},
      {4, "one_two_three", {"one", "two", "", "three"}},
      {4, "one_two_three_four_five", {"one", "two", "three", "four_five"}},
      {4, "_one_two_three", {"", "one", "two", "three"}},
      {4, "one_two_three_", {"one", "two", "three", ""}},
      {4, "one__two_three", {"one", "", "two", "three"}},
      {4, "_", {"", "", "", ""}},
      {4, "___", {"", "", "", ""}},
      {4, "____", {"", "", "", "_"}},
      {3, "one_two", {"one", "", "two"}},
      {3, "one_two_three_four", {"one", "two", "three_four"}},
      {3, "", {"", "", ""}},
      {2, "hello", {"", "hello"}},
      {2, "one_two_three", {"one", "two_three"}},
      {2, "_", {"", ""}},
      // Other bytes never split a line.
      {2,
       std::string("a\0b c\tthe-\xFF_x", 13) + "y",
       {std::string("a\0b c\tthe-\xFF", 11), "xy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + c.line + ", words per line " + std::to_string(c.n));
    const line_fields fields = filter::split_line(c.line, c.n);
    EXPECT_EQ(fields.count, c.n);
    EXPECT_EQ(fields_of(fields), c.fields);
  }
}

// The key holds one capital per field, the field's length counted from A for one letter ("down" is
// D, a 26-letter word Z). The keyed line is that key, a colon, then the line with its case
// unchanged.
TEST(LineFilter, PassingLinesGiveTheirKeyedLine) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const struct {
    int n;
    std::string line;
    std::string length_key;
    std::string keyed_line;
  } cases[] = {
      {4, "The_cat_sat_down", "CCCD", "CCCD:The_cat_sat_down"},
      {4, "I_am_so_happy", "ABBE", "ABBE:I_am_so_happy"},
      {4, "a_b_c_d", "AAAA", "AAAA:a_b_c_d"},
      {4, "bookkeeper_Mississippi_aaa_aaab", "JKCD",
       "JKCD:bookkeeper_Mississippi_aaa_aaab"},
      {4, alphabet + "_" + alphabet + "_" + alphabet + "_" + alphabet, "ZZZZ",
       "ZZZZ:" + alphabet + "_" + alphabet + "_" + alphabet + "_" + alphabet},
      {3, "New_York_City", "CDD", "CDD:New_York_City"},
      {3, "NEW_york_CiTy", "CDD", "CDD:NEW_york_CiTy"},
      {3, "a_b_c", "AAA", "AAA:a_b_c"},
      {2, "hello_world", "EE", "EE:hello_world"},
      {2, alphabet + "_ok", "ZB", "ZB:" + alphabet + "_ok"},
      {2, "a_b", "AA", "AA:a_b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + c.line + ", words per line " + std::to_string(c.n));
    const line_fields fields = filter::split_line(c.line, c.n);
    ASSERT_TRUE(filter::check_words(fields));
    EXPECT_EQ(filter::make_length_key(fields), c.length_key);
    EXPECT_EQ(filter::make_keyed_line(fields), c.keyed_line);
    // The keyed line is the key's n letters, the colon and the line, so its size is n + 1 + line
    // size: for "The_cat_sat_down", 8 + 16 - 3 = 21 = 4 + 1 + 16.
    EXPECT_EQ(c.keyed_line.size(),
              2 * static_cast<std::size_t>(c.n) + c.line.size() - (c.n - 1));
  }
}

// Too few separators leave empty fields; too many leave a separator in the last field, as
// "a_b_c_d_e" does with "d_e". Both fail, as do fields with digits or other bytes, a run of four
// such as "Zzzz", or more than 26 letters.
TEST(LineFilter, RejectsLines) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const struct {
    int n;
    std::string line;
  } cases[] = {
      {4, "one_two_three"},
      {4, "a_b_c_d_e"},
      {4, "a_bb_ccc_dddd"},
      {4, ""},
      {4, "hello"},
      {4, "_one_two_three"},
      {4, "one_two_three_"},
      {4, "one__two_three"},
      {4, "_"},
      {4, "____"},
      {4, "_____"},
      {4, "abc1_two_three_four"},
      {3, "Zzzz_top_hat"},
      {3, "route_number_66"},
      {3, "a_b"},
      {3, "a_b_c_d"},
      {3, std::string("nu\0l_b_c", 8)},
      {3, "tab\tbed_b_c"},
      {3, "caf\xC3\xA9_b_c"},
      {2, "it's_fine"},
      {2, "ice cream_cone"},
      {2, alphabet + "a_ok"},
      {2, "hello"},
      {2, ""},
      {2, "__"},
      {2, "ok_fine\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + c.line + ", words per line " + std::to_string(c.n));
    EXPECT_FALSE(filter::check_words(filter::split_line(c.line, c.n)));
  }
}

TEST(LineFilter, SurvivesLinesOfMegabytes) {
  // The middle separator gives fields of 1 MiB and 1 MiB - 1 bytes; words this far past 26 letters
  // must still be rejected.
  std::string line(2 << 20, 'a');
  line[line.size() / 2] = '_';
  const line_fields fields = filter::split_line(line, 2);
  EXPECT_EQ(fields.field[0].size(), line.size() / 2);
  EXPECT_EQ(fields.field[1].size(), line.size() - line.size() / 2 - 1);
  EXPECT_FALSE(filter::check_words(fields));
}

TEST(MakeKeyedLine, ReplacesContentAndReusesStorage) {
  // The string already has more room than either result needs, so an unchanged data pointer shows
  // the text was rewritten in its existing storage.
  std::string keyed_line(200, '#');
  const char* const storage = keyed_line.data();
  filter::make_keyed_line(filter::split_line("I_am_so_happy", 4), &keyed_line);
  EXPECT_EQ(keyed_line, "ABBE:I_am_so_happy");
  EXPECT_EQ(keyed_line.data(), storage);

  filter::make_keyed_line(filter::split_line("hello_world", 2), &keyed_line);
  EXPECT_EQ(keyed_line, "EE:hello_world");
  EXPECT_EQ(keyed_line.data(), storage);
}

using CheckWordsSequence = filter_test::RecordingChecks;

// A failed first field does not spare the others their word checks: the
// entry and result checks of each field show up, in field order.
TEST_F(CheckWordsSequence, ChecksEveryFieldInOrder) {
  // Each build's numbers lie 4 * (4 - n) below the four-word build's, as the entry numbers 49, 45
  // and 41 show.
  const struct {
    int n;
    std::string line;
    std::uint32_t entry;
    std::uint32_t not_a_letter;
    std::uint32_t result;
  } cases[] = {
      {4, "1_ab_cd_e", 49, 56, 67},
      {3, "1_ab_cd", 45, 52, 63},
      {2, "1_ab", 41, 48, 59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + c.line);
    filter_test::recorded_checks.clear();
    EXPECT_FALSE(filter::check_words(filter::split_line(c.line, c.n)));

    const std::vector<std::uint32_t>& seen = filter_test::recorded_checks;
    // Every index where a field's word check begins; one per field shows that no field was skipped
    // after the first one failed.
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (seen[i] == c.entry) entries.push_back(i);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.n));
    // Field 1 stops at its non-letter; every later field reaches its result.
    EXPECT_EQ(seen[entries[1] - 1], c.not_a_letter);
    for (int i = 2; i < c.n; ++i) EXPECT_EQ(seen[entries[i] - 1], c.result);
    EXPECT_EQ(seen.back(), c.result);
  }
}

}  // namespace
