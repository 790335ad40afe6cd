// Lines filtered where they lie in the input's buffer against the same
// lines taken through every checked statement, on generated lists.
#include "filter/line_in_place.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "filter/decide_line.h"
#include "filter/line_filter.h"
#include "host/files/line_files.h"
#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "support/filter_in_process.h"

namespace {

class LineInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/line-in-place-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Every build, in place and checked, against the model.
  void expect_same_outputs(const std::string& input) {
    const std::string path = folder_ + "/list.txt";
    std::ofstream(path, std::ios::binary) << input;
    for (int n = 2; n <= 4; ++n) {
      SCOPED_TRACE("words per line " + std::to_string(n));
      const std::string in_place =
          test_support::run_filter_in_process(n, path, false);
      const std::string checked =
          test_support::run_filter_in_process(n, path, true);
      const std::string expected = ngram_model::filtered_file(input, n);
      EXPECT_EQ(in_place.size(), expected.size());
      EXPECT_TRUE(in_place == expected);
      EXPECT_TRUE(checked == expected);
    }
  }

  std::string folder_;
};

TEST_F(LineInPlace, WritesWhatTheCheckedStatementsWrite) {
  for (std::uint64_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ngram_model::list_maker maker(seed);
    // Several buffer fills, the last line without a line end.
    expect_same_outputs(maker.lines_of_size(3 * host::input_buffer_size) +
                        maker.line());
  }
}

// Line ends, 26 and long lines at every distance from the edge of the
// first fill, where the line must be left to read_line.
TEST_F(LineInPlace, LeavesLinesAtTheBufferEdgeToTheReader) {
  ngram_model::list_maker maker(21);
  const std::string tails[] = {"ab_cd\r\n", "ab_cd\n\r", "ab_cd\r",
                               "ab_cd\n",   "ab_cd\x1a", "ab_cd_ef\r\nx",
                               "a\n\x1a"};
  for (const std::string& tail : tails) {
    for (std::size_t shift = 0; shift < 12; ++shift) {
      SCOPED_TRACE("tail " + tail + ", shift " + std::to_string(shift));
      std::string input = maker.lines(50);
      input +=
          std::string(host::input_buffer_size - input.size() - shift, 'x') +
          "\n" + tail + "up_down_left_right\n";
      expect_same_outputs(input);
    }
  }
  std::string long_words;
  while (long_words.size() < 2 * host::input_buffer_size)
    long_words += maker.clean_word(26) + "_";
  expect_same_outputs("one_two\n" + long_words + "\nthree_four\r\n");
}

// The pass takes a line that lies in the buffer and leaves the last one,
// whose end the buffer does not show, untouched for read_line.
TEST_F(LineInPlace, TakesWhatLiesInTheBufferAndLeavesTheRest) {
  const std::string input = folder_ + "/in.txt";
  const std::string output = folder_ + "/out.txt";
  std::ofstream(input, std::ios::binary) << "first\nab_cd\r\nxy_z\nlast_one";
  host::open_file(input, host::file_mode::input, 1);
  host::open_file(output, host::file_mode::output, 2);
  std::string line;
  host::read_line(1, &line);  // fills the buffer
  ASSERT_EQ(line, "first");
  const filter::build_parameters parameters = {
      2, "_b.txt", filter::statement_numbers_for(2)};
  host::lines_in_place files(1, 2);
  std::string_view view = files.input();
  using filter::line_taken;
  EXPECT_EQ(filter::filter_line_in_place<2>(parameters, &files, &view, 2),
            line_taken::yes);
  EXPECT_EQ(filter::filter_line_in_place<2>(parameters, &files, &view, 2),
            line_taken::yes);
  EXPECT_EQ(view, files.input());
  EXPECT_EQ(filter::filter_line_in_place<2>(parameters, &files, &view, 2),
            line_taken::no);
  EXPECT_EQ(view, files.input());
  EXPECT_FALSE(host::end_of_file(1));
  host::read_line(1, &line);
  EXPECT_EQ(line, "last_one");
  EXPECT_TRUE(host::end_of_file(1));
  std::string failure;
  ASSERT_TRUE(host::close_all_files(&failure)) << failure;
  std::ifstream written(output, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(written)),
                          std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "BB:ab_cd\r\nBA:xy_z\r\n");
}

TEST(DecideLine, AgreesWithTheLineFilter) {
  ngram_model::list_maker maker(31);
  for (int round = 0; round < 20000; ++round) {
    // Lines of every length up to and past the 64 bytes decided at once.
    std::string line = maker.line();
    if (round % 7 == 0) line += "_" + maker.line() + maker.line();
    // The view ends where the line files put their own LF, and the slack
    // after it is readable.
    const std::string bytes = line + "\rxy\n" + std::string(32, 'q');
    const std::string_view view(bytes.data(), line.size() + 3);
    for (int n = 2; n <= 4; ++n) {
      SCOPED_TRACE("line " + line + ", words per line " + std::to_string(n));
      const filter::line_decision decision = filter::decide_line(view, n);
      ASSERT_EQ(decision.length, line.size());
      const filter::line_fields fields = filter::split_line(line, n);
      ASSERT_EQ(decision.passes, filter::check_words(fields));
      if (!decision.passes) continue;
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(decision.word_length(i),
                  fields.field[static_cast<std::size_t>(i)].size());
    }
  }
}

}  // namespace
