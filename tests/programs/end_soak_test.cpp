// Runs on a large list ended at a random moment, by closing the window or
// by SIGTERM, SIGINT or SIGHUP: every run must end with status 0, leave no
// process behind and leave an output that is exactly the first k keyed
// lines of the full output, each whole. NGRAM_SOAK_RUNS sets the runs per
// way of ending (tools/soak.sh), NGRAM_SOAK_SEED the seed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

using test_programs::bigrams;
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


// 0 stands for closing the window.
struct way_to_end {
  const char* name;
  int signal_number;
};

void PrintTo(const way_to_end& way, std::ostream* out) { *out << way.name; }

const way_to_end ways[] = {
    {"WindowClose", 0},
    {"Sigterm", SIGTERM},
    {"Sigint", SIGINT},
    {"Sighup", SIGHUP},
};

// Whether the process has put a handler on `signal_number`, from the
// SigCgt mask the kernel shows. Before it has, the signal's default action
// would end it, and no program can keep its lines through that.
bool catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal_number - 1)) & 1;
  }
  return false;
}

// Roughly 24 MB: a second and a half of filtering in an optimised build,
// longer than the latest moment at which a run is ended.
const std::string& large_list() {
  static const std::string list =
      ngram_model::list_maker(20240611).lines_of_size(24 * 1024 * 1024);
  return list;
}

class EndSoak : public ::testing::TestWithParam<way_to_end> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }

  virtual_display display_;
  temp_folder folder_;
};

TEST_P(EndSoak, KeepsWholeLinesAndEndsWithStatus0) {
  const way_to_end way = GetParam();
  const std::uint64_t runs = soak_settings::runs();
  const std::uint64_t seed = soak_settings::seed();
  ngram_model::list_maker moments(
      seed * 4 + static_cast<std::uint64_t>(way.signal_number));

  const std::string path = folder_ / "large.txt";
  write_file(path, large_list());
  std::vector<std::string> full_outputs;
  for (const program& p : programs)
    full_outputs.push_back(ngram_model::filtered_file(large_list(), p.words));

  window_test::window_probe closer(display_.name());
  ASSERT_TRUE(closer.connected());

  for (std::uint64_t run = 0; run < runs; ++run) {
    const std::size_t which = run % programs.size();
    const program& p = programs[which];
    // The first run ends at the earliest moment, while the threads are
    // still starting; a quarter of the others within moments of the start,
    // when the filter may not even have opened its files; the rest anywhere
    // in the first second. Not scaled: the moments are to fall early in
    // the run, and a slower build only makes the run longer.
    const auto delay =
        std::chrono::milliseconds(run == 0             ? 0
                                  : moments.chance(25) ? moments.below(30)
                                                       : moments.below(1000));
    SCOPED_TRACE(p.name + ", run " + std::to_string(run) + ", ended after " +
                 std::to_string(delay.count()) + " ms");
    std::remove((path + p.suffix).c_str());

    fake_dialog dialog;
    run_options options;
    options.display = display_.name();
    options.path_prefix = dialog.folder();
    // A run that is asked to end is over within moments; one that is not
    // over long after has hung.
    options.time_limit = scaled(std::chrono::seconds(30));
    running_program running({program_path(p.name), path}, options);
    const pid_t pid = running.pid();
    ASSERT_GT(pid, 0);

    // The moment is counted from when the program can take the request:
    // its window has said it takes WM_DELETE_WINDOW, or its handler is on.
    Window window = None;
    bool ready = false;
    const auto ready_by =
        std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
    while (!ready && running.still_running()) {
      ASSERT_TRUE(std::chrono::steady_clock::now() < ready_by)
          << "the program never became ready to be ended";
      if (way.signal_number == 0) {
        window = closer.find_window("Untitled");
        ready = window != None && closer.takes_close_request(window);
      } else {
        ready = catches(pid, way.signal_number);
      }
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto until = std::chrono::steady_clock::now() + delay;
    while (running.still_running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (running.still_running()) {
      if (way.signal_number == 0) {
        closer.send_close_request(window);
      } else {
        kill(pid, way.signal_number);
      }
    }

    const run_result result = running.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    EXPECT_TRUE(dialog.boxes().empty());
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the program's process is still there";

    // An end before the output was opened leaves no output file: no line.
    const std::string output =
        file_exists(path + p.suffix) ? read_file(path + p.suffix) : "";
    EXPECT_TRUE(output_checks::whole_line_prefix(full_outputs[which], output));
    RecordProperty(
        p.name + "-run-" + std::to_string(run) + "-lines",
        std::to_string(output_checks::line_count(output)) + " of " +
            std::to_string(output_checks::line_count(full_outputs[which])));
  }
}

std::string way_name(const ::testing::TestParamInfo<way_to_end>& way) {
  return way.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, EndSoak, ::testing::ValuesIn(ways), way_name);

}  // namespace
