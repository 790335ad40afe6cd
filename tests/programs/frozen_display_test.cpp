// An X server that stops answering but keeps the connection, as a remote
// link that stalls: main_thread is then held inside the window library for
// as long as the server is stopped, and with it the exit that the orderly
// end hands it. The run must end all the same, within a bound, with every
// accepted line written out whole: at the end of the input, and at an end
// signal, whether the filter is running or held in a read of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"
#include "window_probe.h"

namespace {

using namespace std::chrono_literals;
using test_programs::bigrams;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::preloading;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;
using window_test::wait_until;

struct frozen_case {
  const char* name;
  int end_signal;  // 0: none, the input ends
  // Whether the filter's read stays held after the signal, so that only the
  // bounded road, not the orderly end, can end the run.
  bool read_stays_held;
};

void PrintTo(const frozen_case& one, std::ostream* out) { *out << one.name; }

const frozen_case frozen_cases[] = {
    {"TheInputEnds", 0, false},
    {"SigtermWhileTheFilterRuns", SIGTERM, false},
    {"SigtermWhileTheFilterWaitsForItsInput", SIGTERM, true},
};

class FrozenDisplay : public ::testing::TestWithParam<frozen_case> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }

  temp_folder folder_;
  virtual_display display_;
  fake_dialog dialog_;
};

TEST_P(FrozenDisplay, TheRunEndsWithinTheBoundWithWholeLines) {
  const frozen_case one = GetParam();
  const std::string list =
      ngram_model::list_maker(20261218).lines_of_size(2 * 1024 * 1024);
  const std::string full = ngram_model::filtered_file(list, bigrams.words);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + bigrams.suffix;

  // The filter's reads from the middle of the list on wait while `hold`
  // exists: the run is then under way, its window drawn, lines accepted.
  const std::string mark = folder_ / "reads are held";
  const std::string hold = folder_ / "hold reads";
  write_file(hold, "");
  run_options o;
  o.display = display_.name();
  o.path_prefix = dialog_.folder();
  o.time_limit = scaled(60s);
  o.environment = preloading({"slow-reads.so"});
  o.environment.insert(o.environment.end(),
                       {
                           "NGRAM_SLOW_READS_FROM=" +
                               std::to_string(list.size() / 2),
                           "NGRAM_SLOW_READS_MARK=" + mark,
                           "NGRAM_SLOW_READS_HOLD=" + hold,
                       });
  running_program running({program_path(bigrams.name), path}, o);
  ASSERT_TRUE(wait_until(
      [&] { return file_exists(mark) || !running.still_running(); },
      scaled(20s)));
  ASSERT_TRUE(running.still_running());

  display_.stop_server();
  // main_thread meets the stopped server at its next drawing, a few tens of
  // milliseconds away.
  std::this_thread::sleep_for(200ms);
  if (one.end_signal != 0) ::kill(running.pid(), one.end_signal);
  if (!one.read_stays_held) ::unlink(hold.c_str());
  const auto asked_at = std::chrono::steady_clock::now();
  const run_result result = running.wait();
  const auto took = std::chrono::steady_clock::now() - asked_at;
  display_.resume_server();

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.error_output;
  // Nothing was lost: an input left alone loses nothing.
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_LT(took, 3s + scaled(3s));
  const std::string output = read_file(output_path);
  if (one.end_signal == 0) {
    EXPECT_TRUE(output_checks::same_bytes(full, output));
  } else {
    EXPECT_TRUE(output_checks::whole_line_prefix(full, output));
    EXPECT_GT(output.size(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrozenDisplay,
                         ::testing::ValuesIn(frozen_cases),
                         [](const auto& one) { return one.param.name; });

}  // namespace
