// An end signal that comes while an error box waits for its answer: the box
// goes at once and counts as No, so the run ends in order with every line
// written so far and status 0, and the box's process does not outlive it.
// (Closing the window instead waits for the answer: window_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "end_signals_under_test.h"
#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"
#include "window_probe.h"

namespace {

using std::chrono::seconds;
using test_programs::bigrams;
using test_programs::end_signal;
using test_programs::end_signals;
using test_programs::prompt_message;
using test_programs::signal_name;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::launcher_path;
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

// Gone, or a zombie that nobody has reaped yet: either way no box.
bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  stat >> pid_field >> name >> state;
  return state == "Z" || state == "X";
}

// The environment that makes every read of the input from `offset` on fail.
std::vector<std::string> reads_failing_from(std::size_t offset) {
  std::vector<std::string> environment = preloading({"slow-reads.so"});
  environment.push_back("NGRAM_FAILED_READS_FROM=" + std::to_string(offset));
  return environment;
}

class EndSignalInBox : public ::testing::TestWithParam<end_signal> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }

  virtual_display display_;
  temp_folder folder_;
};

// The input fails to be read after its first fill (a disk gone bad): the
// box for error 70 at the read comes with the lines of that fill accepted.
// It is held open; the signal must end it and the run as No does.
TEST_P(EndSignalInBox, EndsTheBoxAndTheRunAsNo) {
  const end_signal signal = GetParam();
  const std::string list =
      ngram_model::list_maker(20250321).lines_of_size(1024 * 1024);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + bigrams.suffix;

  fake_dialog dialog;  // No, should a box ever be answered
  dialog.hold();
  run_options options;
  options.display = display_.name();
  options.path_prefix = dialog.folder();
  options.time_limit = scaled(seconds(60));
  options.environment = reads_failing_from(1);
  // Every end signal at its default action, whatever the test inherited.
  running_program running({launcher_path("with-signal-ignored"), "0",
                           program_path(bigrams.name), path},
                          options);
  ASSERT_TRUE(wait_until(
      [&] { return !dialog.boxes().empty() || !running.still_running(); },
      scaled(seconds(20))));
  ASSERT_TRUE(running.still_running());
  const auto boxes = dialog.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, prompt_message("24", "Permission denied"));
  const auto processes = dialog.processes();
  ASSERT_EQ(processes.size(), 1u);

  kill(running.pid(), signal.number);
  // The end takes a few tens of milliseconds once the box has gone.
  const bool ended =
      wait_until([&] { return !running.still_running(); }, scaled(seconds(5)));
  dialog.release();  // lets a run that the signal did not end go on
  EXPECT_TRUE(ended) << "the run waits for the box to be answered";
  const run_result result = running.wait();
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_EQ(dialog.boxes().size(), 1u);
  // The lines of the first fill, whole, and nothing after them.
  const std::string output =
      file_exists(output_path) ? read_file(output_path) : std::string();
  EXPECT_GT(output.size(), 0u);
  EXPECT_TRUE(output_checks::whole_line_prefix(
      ngram_model::filtered_file(list, bigrams.words), output));
  EXPECT_TRUE(wait_until([&] { return process_gone(processes[0].pid); },
                         scaled(seconds(5))))
      << "the box's process outlived the run";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalInBox,
                         ::testing::ValuesIn(end_signals), signal_name);

}  // namespace
