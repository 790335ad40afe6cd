// The display goes away while a program sets up its window: from the
// moment it starts until the window and its drawing stand, at moments
// spread over that time. Whenever it goes, the run ends with status 1 and
// says why (the display was lost, or could not be opened at all), and never
// by a signal: the GL library, which then meets a server that has gone,
// may fault where no handler of Xlib's is called.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"

namespace {

using test_programs::bigrams;
using test_support::fake_dialog;
using test_support::program_path;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;

TEST(DisplayLostInStart, EndsWithStatus1AndNeverBySignal) {
  // Runs a tenth of a second apart in an optimized build, and as much
  // further apart as the build and the machine are slower, since the
  // set-up then lasts that much longer.
  const std::uint64_t runs = 16;
  const auto step = scaled(std::chrono::milliseconds(50));
  temp_folder folder;
  const std::string path = folder / "list.txt";
  write_file(path, "The_cat\nsat_down\n");
  fake_dialog dialog;
  for (std::uint64_t run = 0; run < runs; ++run) {
    const auto moment = step * static_cast<long>(run);
    SCOPED_TRACE("display lost " + std::to_string(moment.count()) +
                 " ms after the start");
    virtual_display display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    run_options options;
    options.display = display.name();
    options.path_prefix = dialog.folder();
    running_program running({program_path(bigrams.name), path}, options);
    std::this_thread::sleep_for(moment);
    display.end_server(SIGKILL);

    const run_result result = running.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.error_output;
    // A run that ended before its display went is no case of this test.
    if (result.exit_status == 0) continue;
    EXPECT_EQ(result.exit_status, 1) << result.error_output;
    const bool lost =
        result.error_output.find(bigrams.name + ": the X display was lost") !=
        std::string::npos;
    const bool never_opened =
        result.error_output.find(bigrams.name + ": cannot open X display") !=
        std::string::npos;
    EXPECT_TRUE(lost || never_opened) << result.error_output;
  }
}

}  // namespace
