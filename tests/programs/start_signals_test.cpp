// The start of a run and the signals around it, under a window manager as
// users have one: an end signal the launcher left ignored stays ignored; a
// start-up held by a window manager that never maps the window ends at once
// by an end signal, and by the lost-display road when its display goes,
// and goes on once that window manager has gone; "-iconic" under openbox
// starts the run with the window iconified.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "end_signals_under_test.h"
#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"
#include "support/window_manager.h"
#include "window_probe.h"

// Xlib's header defines macros with common names; it comes last.
#include <X11/Xlib.h>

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
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::window_manager;
using test_support::write_file;
using window_test::wait_until;
using window_test::window_probe;

constexpr long iconic_state = 3;

// About 24 MB: more than a second of filtering in an optimised build, so
// the run is still going when the signal comes.
const std::string& large_list() {
  static const std::string list =
      ngram_model::list_maker(20251214).lines_of_size(24 * 1024 * 1024);
  return list;
}

const std::string small_list = "The_cat\nsat_down\nno\na_b\n";

// A pace, not a limit: a held start-up looks at its window every half
// second, from the first half second on.
constexpr std::chrono::milliseconds held_past_second_look(1500);

// ---------------------------------------------------------------------------

class SignalIgnoredByLauncher : public ::testing::TestWithParam<end_signal> {};

TEST_P(SignalIgnoredByLauncher, ChangesNothing) {
  const end_signal signal = GetParam();
  temp_folder folder;
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string path = folder / "large.txt";
  write_file(path, large_list());
  const std::string output_path = path + bigrams.suffix;

  fake_dialog dialog;
  run_options options;
  options.display = display.name();
  options.path_prefix = dialog.folder();
  options.time_limit = scaled(seconds(60));
  running_program running({launcher_path("with-signal-ignored"),
                           std::to_string(signal.number),
                           program_path(bigrams.name), path},
                          options);
  // Under way: the filter has written its first lines.
  ASSERT_TRUE(wait_until(
      [&] {
        std::error_code no_file_yet;
        const auto size = std::filesystem::file_size(output_path, no_file_yet);
        return !running.still_running() || (!no_file_yet && size > 0);
      },
      scaled(seconds(20))));
  ASSERT_TRUE(running.still_running()) << "ended before the signal";
  kill(running.pid(), signal.number);

  const run_result result = running.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_TRUE(dialog.boxes().empty());
  EXPECT_TRUE(read_file(output_path) ==
              ngram_model::filtered_file(large_list(), bigrams.words))
      << "the output is not the full output";
}

const end_signal ignorable_signals[] = {{"Sighup", SIGHUP},
                                        {"Sigint", SIGINT}};

INSTANTIATE_TEST_SUITE_P(Signals, SignalIgnoredByLauncher,
                         ::testing::ValuesIn(ignorable_signals), signal_name);

// ---------------------------------------------------------------------------

// A run whose window a window manager never maps: the window library waits
// for it to be shown, and the start-up holds before the filter starts.
class HeldStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(manager_.ready()) << "the window manager did not start";
    ASSERT_TRUE(finder_->connected());
    write_file(path_, small_list);
  }

  // Starts the program with every end signal at its default action and
  // waits until its window exists, unmapped, with no output yet.
  std::unique_ptr<running_program> start_held() {
    run_options options;
    options.display = display_.name();
    options.path_prefix = dialog_.folder();
    options.time_limit = scaled(seconds(60));
    auto running = std::make_unique<running_program>(
        std::vector<std::string>{launcher_path("with-signal-ignored"), "0",
                                 program_path(bigrams.name), path_},
        options);
    EXPECT_TRUE(wait_until(
        [&] {
          return !running->still_running() ||
                 finder_->find_window("Untitled") != None;
        },
        scaled(seconds(20))));
    EXPECT_TRUE(running->still_running());
    EXPECT_FALSE(file_exists(path_ + bigrams.suffix))
        << "the start-up was not held";
    return running;
  }

  virtual_display display_;
  window_manager manager_{window_manager::kind::never_maps, display_.name()};
  // Closed before the display goes: its connection would go with it.
  std::optional<window_probe> finder_{std::in_place, display_.name()};
  temp_folder folder_;
  const std::string path_ = folder_ / "list.txt";
  fake_dialog dialog_;
};

class EndSignalInHeldStartUp
    : public HeldStartUp,
      public ::testing::WithParamInterface<end_signal> {};

TEST_P(EndSignalInHeldStartUp, EndsTheProcessByThatSignal) {
  const end_signal signal = GetParam();
  std::unique_ptr<running_program> running = start_held();
  ASSERT_TRUE(running->still_running());
  kill(running->pid(), signal.number);
  EXPECT_TRUE(wait_until([&] { return !running->still_running(); },
                         scaled(seconds(5))))
      << "the signal was swallowed";
  const run_result result = running->wait();
  EXPECT_EQ(result.signal, signal.number) << result.error_output;
  EXPECT_FALSE(file_exists(path_ + bigrams.suffix));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalInHeldStartUp,
                         ::testing::ValuesIn(end_signals), signal_name);

// The display goes while the start-up is held: the end of a lost display,
// not Xlib's own exit, and no crash.
class DisplayLostInHeldStartUp
    : public HeldStartUp,
      public ::testing::WithParamInterface<end_signal> {};

TEST_P(DisplayLostInHeldStartUp, EndsWithStatus1AndSaysSo) {
  const end_signal server_signal = GetParam();
  std::unique_ptr<running_program> running = start_held();
  // Held for longer than the program waits before it looks at its window
  // again, on a second connection, which then meets the end as well.
  std::this_thread::sleep_for(held_past_second_look);
  ASSERT_TRUE(running->still_running());
  finder_.reset();
  display_.end_server(server_signal.number);
  const run_result result = running->wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  // Once, also when more than one connection of the program met the end.
  const std::string note =
      bigrams.name + ": the X display was lost; the output may be incomplete";
  const std::size_t first = result.error_output.find(note);
  EXPECT_NE(first, std::string::npos) << result.error_output;
  EXPECT_EQ(result.error_output.find(note, first + 1), std::string::npos)
      << result.error_output;
  EXPECT_FALSE(file_exists(path_ + bigrams.suffix));
}

const end_signal server_ends[] = {{"ServerTerminated", SIGTERM},
                                  {"ServerKilled", SIGKILL}};

INSTANTIATE_TEST_SUITE_P(Ways, DisplayLostInHeldStartUp,
                         ::testing::ValuesIn(server_ends), signal_name);

// The window manager ends (killed, as a crash would end it) with the map
// request still unanswered, long after the window was made: nobody will
// show the window, and the run goes on all the same to its end.
TEST_F(HeldStartUp, GoesOnOnceTheWindowManagerHasGone) {
  std::unique_ptr<running_program> running = start_held();
  ASSERT_TRUE(running->still_running());
  // Held for longer than the program waits before it asks for the window
  // to be shown again: those requests go to this window manager too.
  std::this_thread::sleep_for(held_past_second_look);
  ASSERT_TRUE(running->still_running());
  ASSERT_FALSE(file_exists(path_ + bigrams.suffix));
  manager_.kill_outright();

  const run_result result = running->wait();
  EXPECT_FALSE(result.timed_out) << "the start-up waits for the window";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_EQ(read_file(path_ + bigrams.suffix),
            ngram_model::filtered_file(small_list, bigrams.words));
}

// ---------------------------------------------------------------------------

class IconicUnderOpenbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(manager_.ready()) << "openbox did not start";
    ASSERT_TRUE(finder_.connected());
  }

  run_options options(const fake_dialog& dialog) const {
    run_options chosen;
    chosen.display = display_.name();
    chosen.path_prefix = dialog.folder();
    chosen.time_limit = scaled(seconds(60));
    return chosen;
  }

  virtual_display display_;
  window_manager manager_{window_manager::kind::openbox, display_.name()};
  window_probe finder_{display_.name()};
};

// "-iconic list.txt", the whole command string, names no file: the prompt
// for error 53 comes while the window stays iconified.
TEST_F(IconicUnderOpenbox, PromptsForTheMissingInput) {
  fake_dialog dialog;
  dialog.hold();
  running_program running({program_path(bigrams.name), "-iconic", "list.txt"},
                          options(dialog));
  ASSERT_TRUE(wait_until(
      [&] { return !dialog.boxes().empty() || !running.still_running(); },
      scaled(seconds(20))))
      << "no box: the start-up waits for the window to be shown";
  ASSERT_EQ(dialog.boxes().size(), 1u);
  EXPECT_EQ(dialog.boxes()[0].title, "Unhandled Error #53 - " + bigrams.name);
  EXPECT_EQ(dialog.boxes()[0].message,
            prompt_message("21", "File not found"));
  const Window window = finder_.find_window("Untitled");
  ASSERT_NE(window, None);
  EXPECT_TRUE(wait_until(
      [&] { return finder_.wm_state(window) == iconic_state; },
      scaled(seconds(5))))
      << "WM_STATE " << finder_.wm_state(window);

  dialog.release();  // answers No
  const run_result result = running.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
}

// With a file of that name in the program's folder (a copy of the program
// in a folder of the test's own), the run filters it to the end.
TEST_F(IconicUnderOpenbox, FiltersAListNamedByTheWholeCommandString) {
  temp_folder folder;
  const std::string program = folder / bigrams.name;
  std::filesystem::copy_file(program_path(bigrams.name), program);
  const std::string list = folder / "-iconic list.txt";
  write_file(list, small_list);
  fake_dialog dialog;
  const run_result result =
      test_support::run_to_end({program, "-iconic", "list.txt"},
                               options(dialog));
  EXPECT_FALSE(result.timed_out)
      << "the start-up waits for the window to be shown";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_TRUE(dialog.boxes().empty());
  EXPECT_EQ(read_file(list + bigrams.suffix),
            ngram_model::filtered_file(small_list, bigrams.words));
}

}  // namespace
