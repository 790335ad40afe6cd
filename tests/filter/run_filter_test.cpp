// The main routine run on the test's own thread against real files, with a
// check that records every statement number it is given.
#include "filter/run_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/line_files.h"
#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"
#include "host/start_up.h"
#include "recording_check.h"

namespace {

using numbers = std::vector<std::uint32_t>;

struct filter_ended {};
void end_by_throwing() { throw filter_ended{}; }

void append(numbers* all, const numbers& part) {
  all->insert(all->end(), part.begin(), part.end());
}

// The checks of the word check on a clean word of letters without a run,
// or on the empty word, in the build for n words.
numbers word_check(const std::string& word, int n) {
  numbers four = {49, 50};
  for (std::size_t i = 0; i < word.size(); ++i) append(&four, {51, 52, 53, 54});
  four.push_back(59);
  four.insert(four.end(), 26, 64);
  four.push_back(67);
  numbers shifted;
  for (std::uint32_t number : four)
    shifted.push_back(filter::word_check_number(number, n));
  return shifted;
}

class RunFilter : public filter_test::RecordingChecks {
 protected:
  void SetUp() override {
    RecordingChecks::SetUp();
    char pattern[] = "/tmp/run-filter-XXXXXX";
    folder_ = mkdtemp(pattern);
    previous_end_ = host::install_end_filter_thread(end_by_throwing);
  }
  void TearDown() override {
    host::close_all_files(nullptr);
    host::install_end_filter_thread(previous_end_);
    host::stop_request.store(false);
    host::pending_error = 0;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    RecordingChecks::TearDown();
  }

  // Runs the filter of `n` words on `input`; gives the output's bytes.
  std::string run(int n, const std::string& suffix, const std::string& input) {
    const std::string path = folder_ + "/list.txt";
    std::ofstream(path, std::ios::binary) << input;
    const char* argv[] = {"filter", path.c_str()};
    host::form_command_string(2, argv);
    const filter::build_parameters parameters = {
        n, suffix, filter::statement_numbers_for(n)};
    EXPECT_THROW(filter::run_filter(parameters), filter_ended);
    EXPECT_TRUE(host::stop_request.load());
    host::close_all_files(nullptr);
    std::ifstream output(path + suffix, std::ios::binary);
    std::ostringstream bytes;
    bytes << output.rdbuf();
    return bytes.str();
  }

  std::string folder_;
  host::end_filter_thread_function previous_end_ = nullptr;
};

TEST_F(RunFilter, MakesEveryCheckOfEachBuildInOrder) {
  struct build_case {
    int n;
    std::string suffix;
    std::string passing;
    std::vector<std::string> words;
  };
  const std::vector<build_case> cases = {
      {4, "_t.txt", "ab_c_de_f", {"ab", "c", "de", "f"}},
      {3, "_3.txt", "ab_c_de", {"ab", "c", "de"}},
      {2, "_b.txt", "ab_cd", {"ab", "cd"}},
  };
  for (const build_case& c : cases) {
    SCOPED_TRACE(c.n);
    filter_test::recorded_checks.clear();
    // A line that passes, then one without "_", which fails at word 1.
    const std::string output = run(c.n, c.suffix, c.passing + "\nxy");

    const auto n = static_cast<std::uint32_t>(c.n);
    numbers expected = {11};
    for (int i = 0; i < 26; ++i) append(&expected, {12, 13});
    append(&expected, {16, 17, 19, 20, 21, 22});
    for (int pass = 0; pass < 2; ++pass) {
      append(&expected, {23, 24});
      for (std::uint32_t s = 25; s <= 22 + 2 * n; ++s) expected.push_back(s);
      for (std::uint32_t s = 24 + 2 * n; s <= 23 + 3 * n; ++s)
        expected.push_back(s);
      if (pass == 0) {
        for (const std::string& word : c.words)
          append(&expected, word_check(word, c.n));
        expected.push_back(24 + 3 * n);  // the word test passed
        for (std::uint32_t s = 25 + 3 * n; s <= 24 + 4 * n; ++s)
          expected.push_back(s);
        append(&expected, {25 + 4 * n, 27 + 4 * n});
      } else {
        // Fields 1 to n - 1 empty, field n "xy"; the failed test makes no
        // check, and the end of the input makes none either.
        for (int i = 0; i < c.n - 1; ++i)
          append(&expected, word_check("", c.n));
        append(&expected, word_check("xy", c.n));
      }
    }
    EXPECT_EQ(filter_test::recorded_checks, expected);

    std::string key;
    for (const std::string& word : c.words)
      key += static_cast<char>('A' + word.size() - 1);
    EXPECT_EQ(output, key + ":" + c.passing + "\r\n");
  }
}

}  // namespace
