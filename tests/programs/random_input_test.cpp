// Generated lists full of hostile bytes through all three programs, each
// output compared byte for byte with the model's.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/files/line_files.h"
#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/virtual_display.h"

namespace {

using test_programs::bigrams;
using test_programs::program;
using test_programs::programs;
using test_support::fake_dialog;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::run_to_end;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;


// Generated lines, the last of them without a line end.
std::string faults_and_line_ends(std::uint64_t seed) {
  ngram_model::list_maker maker(seed);
  return maker.lines(4000) + maker.line();
}

// Byte 26 ends the data: the passing lines after it must never be read,
// nor the line it cuts short be taken as anything but the last line.
std::string stopped_by_end_of_data(std::uint64_t seed) {
  ngram_model::list_maker maker(seed);
  return maker.lines(2000) + "one_two_three_four" + '\x1a' + "_five\n" +
         "up_down\nNew_York_City\nThe_cat_sat_down\n" + maker.lines(500);
}

// A CR LF whose two bytes the reader's first buffer splits, a line of a few
// megabytes that spans many fills (too many separators, so it fails, and
// the line after it must come out whole), then an LF CR as the last bytes.
std::string lines_across_fills(std::uint64_t seed) {
  ngram_model::list_maker maker(seed);
  std::string text = maker.lines(1000);
  const std::size_t edge = host::input_buffer_size;
  std::string filler = "#";
  while (text.size() + filler.size() + 1 < edge) filler.push_back('#');
  text += filler + "\r\n";  // the CR is the buffer's last byte
  text += "first_after_the_edge\r\n";
  std::string huge;
  while (huge.size() < 3 * 1024 * 1024) huge += maker.clean_word(26) + "_";
  text += huge + "end\n";
  text += "right_after_the_huge_line\n" + maker.lines(1000);
  return text + "last_one\n\r";
}

class RandomInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }

  // Runs every program on `input` and holds each output against the model.
  void run_all(const std::string& input) {
    const std::string path = folder_ / "list.txt";
    write_file(path, input);
    for (const program& p : programs) {
      SCOPED_TRACE(p.name);
      fake_dialog dialog;
      run_options options;
      options.display = display_.name();
      options.path_prefix = dialog.folder();
      const run_result result =
          run_to_end({program_path(p.name), path}, options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 0) << result.error_output;
      EXPECT_TRUE(dialog.boxes().empty());
      const std::string expected = ngram_model::filtered_file(input, p.words);
      EXPECT_TRUE(
          output_checks::same_bytes(expected, read_file(path + p.suffix)));
    }
  }

  virtual_display display_;
  temp_folder folder_;
};

TEST_F(RandomInput, FaultsAndEveryLineEnd) {
  for (std::uint64_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    run_all(faults_and_line_ends(seed));
  }
}

TEST_F(RandomInput, EndOfDataByteStopsTheRead) {
  const std::string input = stopped_by_end_of_data(3);
  // The model must agree that nothing after the 26 counts, or the
  // comparison proves nothing about it.
  ASSERT_EQ(ngram_model::filtered_file(input, 2).find("up_down"),
            std::string::npos);
  run_all(input);
}

TEST_F(RandomInput, LinesAcrossTheReadBuffer) {
  const std::string input = lines_across_fills(4);
  ASSERT_EQ(input.find("\r\nfirst_after"), host::input_buffer_size - 1);
  run_all(input);
}

}  // namespace
