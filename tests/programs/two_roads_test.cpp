// Two roads to the end at once: a critical error whose box waits, and the
// display lost meanwhile. Whichever thread ends the process, a lost display
// ends it with status 1, and the lines accepted before either are in the
// output.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using test_programs::program;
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

TEST(TwoRoads, ALostDisplayEndsWithStatus1WhileACriticalBoxWaits) {
  const program& p = test_programs::bigrams;
  temp_folder folder;
  const std::string before =
      ngram_model::list_maker(20261218).lines_of_size(64 * 1024);
  // A line that the program cannot find the memory for: every allocation
  // of 32 MB or more fails (a preloaded library), as under a small
  // `ulimit -v` a line of gigabytes would.
  std::string list = before;
  list.append(40 * 1024 * 1024, 'a');
  list += '\n';
  const std::string path = folder / "list.txt";
  write_file(path, list);
  const std::string expected = ngram_model::filtered_file(before, p.words);
  ASSERT_GT(expected.size(), 0u);

  const int runs = 3;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    virtual_display run_display;
    ASSERT_FALSE(run_display.name().empty()) << "Xvfb did not start";
    fake_dialog dialog;
    dialog.hold();
    run_options o;
    o.display = run_display.name();
    o.path_prefix = dialog.folder();
    // Libraries bound to the sanitizer's operator new free through the
    // preloaded library's operator delete.
    o.environment = preloading({"failing-allocations.so"},
                               "alloc_dealloc_mismatch=0");
    o.environment.push_back("NGRAM_FAIL_ALLOCATIONS_FROM=" +
                            std::to_string(32 * 1024 * 1024));
    running_program running({program_path(p.name), path}, o);
    const auto deadline = std::chrono::steady_clock::now() + scaled(20s);
    while (dialog.boxes().empty() && running.still_running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(dialog.boxes().size(), 1u);
    EXPECT_EQ(dialog.boxes()[0].title, "Critical Error #2");
    ASSERT_TRUE(running.still_running());

    // The road of the lost display ends the box, and the road of the
    // critical error then goes on beside it: which of the two ends the
    // process is a race.
    run_display.end_server(SIGKILL);
    const run_result result = running.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.error_output;
    EXPECT_EQ(result.exit_status, 1) << result.error_output;
    EXPECT_NE(
        result.error_output.find(
            p.name + ": the X display was lost; the output may be incomplete"),
        std::string::npos)
        << result.error_output;
    EXPECT_TRUE(output_checks::same_bytes(
        expected,
        file_exists(path + p.suffix) ? read_file(path + p.suffix) : ""));
  }
}

}  // namespace
