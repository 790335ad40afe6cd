// Runs on a large list whose display goes away at a random moment: the
// server ends (terminated, or killed outright) or the program is killed off
// it. Every run must end with status 1, not a signal, say so on standard
// error, and leave an output of whole keyed lines, the first k of the full
// output, that holds the lines still buffered when the display went.
// NGRAM_SOAK_RUNS sets the runs per way (tools/soak.sh), NGRAM_SOAK_SEED
// the seed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/files/line_files.h"
#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "soak_settings.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"
#include "window_probe.h"

namespace {

using test_programs::program;
using test_programs::programs;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;

// 0 stands for killing the program off the display, as xkill does.
struct way_to_lose {
  const char* name;
  int server_signal;
};

void PrintTo(const way_to_lose& way, std::ostream* out) { *out << way.name; }

const way_to_lose ways[] = {
    {"ServerTerminated", SIGTERM},
    {"ServerKilled", SIGKILL},
    {"ClientKilled", 0},
};

// Roughly 48 MB of short lines, two to four words of one to three letters:
// one length query every eight bytes or so keeps every program filtering for
// a second or more on any machine, well past the latest moment at which the
// display goes, and each passes a third of the lines, so its output is
// written out early and often.
const std::string& large_list() {
  static const std::string list = [] {
    constexpr std::size_t size = 48 * 1024 * 1024;
    ngram_model::list_maker maker(20261214);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
      const std::size_t words = 2 + maker.below(3);
      for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) text.push_back('_');
        text += maker.clean_word(1 + maker.below(3));
      }
      text.push_back('\n');
    }
    return text;
  }();
  return list;
}

// The output sizes at which the program's buffer has been written out: on
// its own a program only ever leaves its output at one of these. The
// buffer holds at least the last line written, so an output cut at none of
// them holds lines that were still buffered.
std::set<std::size_t> write_out_points(const std::string& full_output) {
  std::set<std::size_t> points = {0};
  std::size_t written = 0;
  std::size_t buffered = 0;
  for (std::size_t start = 0; start < full_output.size();) {
    const std::size_t end = full_output.find("\r\n", start) + 2;
    const std::size_t length = end - start;
    if (length > host::output_buffer_size - buffered) {
      written += buffered;
      points.insert(written);
      buffered = 0;
    }
    buffered += length;
    start = end;
  }
  return points;
}

class DisplayLost : public ::testing::TestWithParam<way_to_lose> {
 protected:
  temp_folder folder_;
};

TEST_P(DisplayLost, WritesOutEveryLineAndEndsWithStatus1) {
  const way_to_lose way = GetParam();
  const std::uint64_t runs = soak_settings::runs();
  const std::uint64_t seed = soak_settings::seed();
  ngram_model::list_maker moments(seed * 8 +
                                  static_cast<std::uint64_t>(way.server_signal));

  const std::string path = folder_ / "large.txt";
  write_file(path, large_list());
  std::vector<std::string> full_outputs;
  for (const program& p : programs)
    full_outputs.push_back(ngram_model::filtered_file(large_list(), p.words));

  for (std::uint64_t run = 0; run < runs; ++run) {
    const std::size_t which = run % programs.size();
    const program& p = programs[which];
    // A moment within the first fifth of a second of a run that lasts a
    // second or more in an optimized build, and longer in any other: not
    // scaled, so that the display still goes early in the run.
    const auto delay = std::chrono::milliseconds(moments.below(200));
    SCOPED_TRACE(p.name + ", run " + std::to_string(run) + ", display lost " +
                 std::to_string(delay.count()) + " ms after the first write");
    const std::string output_path = path + p.suffix;
    std::remove(output_path.c_str());

    virtual_display display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    std::optional<window_test::window_probe> probe(display.name());
    ASSERT_TRUE(probe->connected());

    fake_dialog dialog;
    run_options options;
    options.display = display.name();
    options.path_prefix = dialog.folder();
    options.time_limit = scaled(std::chrono::seconds(30));
    running_program running({program_path(p.name), path}, options);

    // Under way: the window is there and the first buffer has been written.
    Window window = None;
    const auto under_way_by =
        std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
    while (running.still_running()) {
      if (window == None) window = probe->find_window("Untitled");
      std::error_code no_file_yet;
      const auto size = std::filesystem::file_size(output_path, no_file_yet);
      if (window != None && !no_file_yet && size > 0) break;
      ASSERT_TRUE(std::chrono::steady_clock::now() < under_way_by)
          << "no window or no output yet";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(delay);
    ASSERT_TRUE(running.still_running()) << "ended before its display went";
    if (way.server_signal == 0) {
      probe->kill_client(window);
    } else {
      probe.reset();  // its own connection would go with the server
      display.end_server(way.server_signal);
    }

    const run_result result = running.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1) << result.error_output;
    EXPECT_NE(result.error_output.find(
                  p.name +
                  ": the X display was lost; the output may be incomplete"),
              std::string::npos)
        << result.error_output;

    const std::string& full = full_outputs[which];
    const std::string output =
        file_exists(output_path) ? read_file(output_path) : "";
    EXPECT_TRUE(output_checks::whole_line_prefix(full, output));
    EXPECT_LT(output.size(), full.size());
    EXPECT_FALSE(write_out_points(full).contains(output.size()))
        << "the lines buffered when the display went are not in the output ("
        << output_checks::line_count(output) << " lines)";
  }
}

// The filter held in an error prompt that nobody answers reaches no check:
// the end waits for it only so long, then ends all the same.
TEST(DisplayLostDuringAPrompt, EndsAllTheSame) {
  temp_folder folder;
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const program& p = test_programs::bigrams;
  const std::string path = folder / "missing.txt";
  fake_dialog dialog;
  dialog.hold();
  run_options options;
  options.display = display.name();
  options.path_prefix = dialog.folder();
  options.time_limit = scaled(std::chrono::seconds(30));
  running_program running({program_path(p.name), path}, options);
  ASSERT_TRUE(window_test::wait_until(
      [&] { return !dialog.boxes().empty() || !running.still_running(); },
      scaled(std::chrono::seconds(10))));
  ASSERT_TRUE(running.still_running());

  display.end_server(SIGKILL);

  const run_result result = running.wait();
  dialog.release();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  EXPECT_NE(result.error_output.find(p.name + ": the X display was lost"),
            std::string::npos)
      << result.error_output;
  EXPECT_FALSE(file_exists(path + p.suffix));
}

std::string way_name(const ::testing::TestParamInfo<way_to_lose>& way) {
  return way.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayLost, ::testing::ValuesIn(ways),
                         way_name);

}  // namespace
