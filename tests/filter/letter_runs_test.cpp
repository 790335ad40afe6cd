/*
 * Tests filter::build_letter_runs two ways: under the RecordingChecks fixture, the numbered checks
 * it reports while building, and directly, the 26 four-letter entries it leaves in
 * filter::letter_runs.
 */
#include "filter/letter_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recording_check.h"

namespace {

using LetterRuns = filter_test::RecordingChecks;

TEST_F(LetterRuns, BuildMakesTableChecksInOrder) {
  filter::build_letter_runs();

  std::vector<std::uint32_t> expected{11};
  for (int i = 0; i < 26; ++i) {
    expected.push_back(12);
    expected.push_back(13);
  }
  EXPECT_EQ(filter_test::recorded_checks, expected);
}

TEST(LetterRunsTable, HoldsFourOfEachLowerCaseLetter) {
  // Every entry is emptied first, so the expected strings can only come from this build.
  for (std::string& entry : filter::letter_runs) entry.clear();
  filter::build_letter_runs();

  ASSERT_EQ(filter::letter_runs.size(), 26u);
  EXPECT_EQ(filter::letter_runs[0], "aaaa");
  EXPECT_EQ(filter::letter_runs[12], "mmmm");
  EXPECT_EQ(filter::letter_runs[25], "zzzz");
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(filter::letter_runs[i],
              std::string(4, static_cast<char>('a' + i)));
  }
}

}  // namespace
