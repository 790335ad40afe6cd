// The programs' window seen from outside, as a user sees it: its size, its
// picture, its full-screen forms, the keys it ignores and how it goes away.
// The display has no window manager, so every size the program asks for is
// granted at once and can be read back from the server.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/end_steps.h"
#include "programs/window_probe.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"

namespace {

using std::chrono::milliseconds;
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
using window_test::pixel_count;
using window_test::wait_until;
using window_test::window_probe;
using window_test::window_size;

const window_size picture_size{2720, 1440};
const window_size screen{3000, 1600};
const std::string output_suffix = "_filtered-bigrams.txt";
// For anything the program is to show: it starts, and answers a change of
// its window, in well under a second in an optimized build on a quiet
// machine.
milliseconds patience() { return scaled(std::chrono::seconds(10)); }
const std::vector<int> yes_every_time(500, 0);

class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    probe_ = std::make_unique<window_probe>(display_.name());
    ASSERT_TRUE(probe_->connected());
    ASSERT_EQ(probe_->screen_size(), screen);
  }

  std::unique_ptr<running_program> start(const std::vector<std::string>& argv,
                                         const fake_dialog& dialog) {
    run_options options;
    options.display = display_.name();
    options.path_prefix = dialog.folder();
    return std::make_unique<running_program>(argv, options);
  }

  // A run held by the error box for a missing input, which the dialog
  // answers only after `seconds` (or once released, when it holds).
  std::unique_ptr<running_program> start_held(const fake_dialog& dialog,
                                              double seconds) {
    dialog.answer_after(seconds);
    return start({program_path("filter-bigrams"), folder_ / "missing.txt"},
                 dialog);
  }

  // A run kept going by error boxes, each answered Yes after a second; the
  // missing input brings one after the other. Short answers, so that a
  // box still open when the test ends does not outlive it for long.
  // REQUIRES: `dialog` answers Yes every time (yes_every_time).
  std::unique_ptr<running_program> start_kept_going(const fake_dialog& dialog) {
    return start_held(dialog, 1);
  }

  // Closes the window of a run kept going; it ends at the next answer.
  void close_and_expect_end(running_program* program, Window window) {
    EXPECT_TRUE(program->still_running());
    probe_->send_close_request(window);
    const run_result result = program->wait();
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
  }

  Window wait_for_window() {
    Window window = None;
    wait_until(
        [&] {
          window = probe_->find_window("Untitled");
          return window != None;
        },
        patience());
    return window;
  }

  bool wait_for_size(Window window, window_size size) {
    return wait_until([&] { return probe_->size_of(window) == size; },
                      patience());
  }

  // The window's contents are black all over. Polled: a drawing may still
  // be on its way after a change of size.
  void expect_all_black(Window window) {
    pixel_count count;
    const bool black = wait_until(
        [&] {
          count = probe_->count_pixels(window);
          return count.total > 0 && count.not_black == 0;
        },
        patience());
    EXPECT_TRUE(black) << count.not_black << " of " << count.total
                       << " pixels are not black";
  }

  // A window of the picture's size, moved wholly onto the screen so that
  // its pixels can be read. None, after saying why, when there is none.
  Window window_at_picture_size(const fake_dialog& dialog) {
    const Window window = wait_for_window();
    if (window == None) {
      ADD_FAILURE() << "no window titled Untitled";
      return None;
    }
    if (!wait_for_size(window, picture_size)) {
      const window_size size = probe_->size_of(window);
      std::string boxes;
      for (const auto& box : dialog.boxes()) {
        boxes += "\n  " + box.title + ": " + box.message;
      }
      ADD_FAILURE() << "the window stays " << size.width << "x"
                    << size.height << "; boxes shown:" << boxes;
      return None;
    }
    probe_->move(window, 0, 0);
    return window;
  }

  virtual_display display_{"3000x1600x24"};
  std::unique_ptr<window_probe> probe_;
  temp_folder folder_;
};

TEST_F(ProgramWindow, GrowsToThePictureSizeAndShowsItBlack) {
  fake_dialog dialog(yes_every_time);
  const auto program = start_kept_going(dialog);
  const Window window = window_at_picture_size(dialog);
  ASSERT_NE(window, None);
  expect_all_black(window);
  EXPECT_TRUE(program->still_running());
  // Only the error prompts that keep the run going: no "Alert" from the
  // drawing.
  ASSERT_TRUE(wait_until([&] { return !dialog.boxes().empty(); }, patience()));
  close_and_expect_end(program.get(), window);
  for (const auto& box : dialog.boxes()) {
    EXPECT_EQ(box.title.rfind("Unhandled Error #", 0), 0u)
        << box.title << ": " << box.message;
  }
}

TEST_F(ProgramWindow, AsksAgainForThePictureSizeAfterAResize) {
  fake_dialog dialog(yes_every_time);
  const auto program = start_kept_going(dialog);
  const Window window = window_at_picture_size(dialog);
  ASSERT_NE(window, None);
  const std::vector<window_size> resized_to = {
      {1920, 1080}, {2900, 1550}, {640, 400}, {2720, 1441}, {1, 1}};
  for (const window_size& size : resized_to) {
    SCOPED_TRACE(std::to_string(size.width) + "x" +
                 std::to_string(size.height));
    probe_->resize(window, size.width, size.height);
    EXPECT_TRUE(wait_for_size(window, picture_size));
    expect_all_black(window);
  }
  close_and_expect_end(program.get(), window);
}

TEST_F(ProgramWindow, AltEnterGoesThroughTheFullScreenFormsAndBack) {
  fake_dialog dialog(yes_every_time);
  const auto program = start_kept_going(dialog);
  const Window window = window_at_picture_size(dialog);
  ASSERT_NE(window, None);
  // Stretched, stretched smooth, proportional, proportional smooth: all
  // four cover the screen and show only black, bars included.
  for (int press = 1; press <= 4; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    ASSERT_TRUE(probe_->send_chord(window, {XK_Alt_L, XK_Return}));
    // A press that wrongly left full screen would take a moment to show,
    // and no later sign says that the press has been taken: the four forms
    // all cover the screen. An optimized build on a quiet machine changes
    // its size well within this moment.
    std::this_thread::sleep_for(scaled(milliseconds(100)));
    EXPECT_TRUE(wait_for_size(window, screen));
    expect_all_black(window);
  }
  ASSERT_TRUE(probe_->send_chord(window, {XK_Alt_L, XK_Return}));
  EXPECT_TRUE(wait_for_size(window, picture_size));
  // And the cycle starts over.
  ASSERT_TRUE(probe_->send_chord(window, {XK_Alt_L, XK_Return}));
  EXPECT_TRUE(wait_for_size(window, screen));
  // Closing works in full screen too.
  close_and_expect_end(program.get(), window);
}

TEST_F(ProgramWindow, EitherAltKeyWithEnterGoesFullScreen) {
  fake_dialog dialog(yes_every_time);
  const auto program = start_kept_going(dialog);
  const Window window = window_at_picture_size(dialog);
  ASSERT_NE(window, None);
  for (const KeySym alt : {XK_Alt_R, XK_Alt_L}) {
    SCOPED_TRACE(XKeysymToString(alt));
    ASSERT_TRUE(probe_->send_chord(window, {alt, XK_Return}));
    EXPECT_TRUE(wait_for_size(window, screen));
    // Four more presses lead back to the window.
    for (int press = 0; press < 4; ++press) {
      ASSERT_TRUE(probe_->send_chord(window, {alt, XK_Return}));
    }
    EXPECT_TRUE(wait_for_size(window, picture_size));
  }
  close_and_expect_end(program.get(), window);
}

TEST_F(ProgramWindow, OtherKeysNeitherEndNorChangeTheRun) {
  // Yes to the box for the missing input, then No to the next one: a run
  // that one of the keys had asked to end would end at the first answer.
  fake_dialog dialog({0});
  dialog.hold();
  const auto program = start_held(dialog, 0);
  const Window window = window_at_picture_size(dialog);
  ASSERT_NE(window, None);
  const std::vector<std::vector<KeySym>> chords = {
      {XK_Escape},
      {XK_Control_L, XK_c},
      {XK_Pause},
      {XK_Control_L, XK_Pause},
      {XK_Control_L, XK_Break},
      {XK_q},
      {XK_Alt_L, XK_F4},
      {XK_Control_L, XK_Return},
      {XK_Return},
      // Alt let go before Enter: no longer held.
      {XK_Alt_L},
      {XK_Return},
  };
  for (const auto& chord : chords) {
    SCOPED_TRACE(XKeysymToString(chord.back()));
    EXPECT_TRUE(probe_->send_chord(window, chord));
  }
  // The program takes keys in order: once the Alt+Enter after them has
  // taken the window to full screen, it has taken them all. Four more
  // presses end the cycle in the window, unless one of them moved it on.
  ASSERT_TRUE(probe_->send_chord(window, {XK_Alt_L, XK_Return}));
  EXPECT_TRUE(wait_for_size(window, screen));
  for (int press = 0; press < 4; ++press) {
    ASSERT_TRUE(probe_->send_chord(window, {XK_Alt_L, XK_Return}));
  }
  EXPECT_TRUE(wait_for_size(window, picture_size));
  EXPECT_TRUE(program->still_running());

  dialog.release();
  const run_result result = program->wait();
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_EQ(dialog.boxes().size(), 2u) << "the run ended at the first answer";
}

// Closing the window while an error box holds the run: the close waits for
// the answer, the window stays meanwhile, and after Yes the run ends at the
// next check without a second box.
TEST_F(ProgramWindow, ACloseWaitsForTheOpenBoxAndEndsAfterYes) {
  struct close_case {
    std::string name;
    bool input_exists;
    bool output_is_folder;
    int closes;
  };
  const std::vector<close_case> cases = {
      // Box at the input's opening; Yes lets the output's opening run.
      {"missing input", false, false, 1},
      // Box at the output's opening; every passing line would bring
      // another one if the run went on.
      {"output is a folder", true, true, 2},
  };
  for (const close_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = folder_ / (c.name + ".txt");
    const std::string output = input + output_suffix;
    if (c.input_exists) write_file(input, "left_right\nup_down\nin_out\n");
    if (c.output_is_folder) std::filesystem::create_directory(output);
    // Yes, and No to any second box so that a fault cannot hold the test.
    // The box is answered only once the program has taken the close.
    fake_dialog dialog({0, 1});
    dialog.hold();
    const auto program = start({program_path("filter-bigrams"), input},
                               dialog);
    const Window window = window_at_picture_size(dialog);
    ASSERT_NE(window, None);
    ASSERT_TRUE(wait_until([&] { return dialog.boxes().size() == 1; },
                           patience()));
    for (int i = 0; i < c.closes; ++i) probe_->send_close_request(window);
    // The program reads its window's messages in order: once the Alt+Enter
    // sent after the closes has taken the window to full screen, it has
    // read the closes.
    ASSERT_TRUE(probe_->send_chord(window, {XK_Alt_L, XK_Return}));
    ASSERT_TRUE(wait_for_size(window, screen));

    // Until the box is answered the program runs and its window stays.
    // The box stays open a while longer: the end is begun by a thread that
    // looks for the close every 16 ms, and nothing outside shows that it
    // has, so the moment is scaled like a limit; and past the bound after
    // which a close held by anything else than a box ends the run all the
    // same.
    bool held = true;
    const auto answer_at = std::chrono::steady_clock::now() +
                           2 * host::filter_stop_limit +
                           scaled(milliseconds(100));
    while (std::chrono::steady_clock::now() < answer_at) {
      held = held && program->still_running() && probe_->exists(window);
      std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_TRUE(held);
    dialog.release();

    const run_result result = program->wait();
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    EXPECT_EQ(dialog.boxes().size(), 1u);
    EXPECT_EQ(probe_->find_window("Untitled"), None);
    if (c.output_is_folder) {
      EXPECT_TRUE(std::filesystem::is_directory(output));
    } else {
      EXPECT_TRUE(file_exists(output));
      EXPECT_EQ(read_file(output), "");
    }
  }
}

TEST_F(ProgramWindow, ARunThatEndsByItselfTakesItsWindowAway) {
  const std::string input = folder_ / "pairs.txt";
  // Enough lines to keep the filter going for a while on a fast machine.
  constexpr int lines = 1000000;
  std::string text;
  std::string expected;
  for (int i = 0; i < lines; ++i) {
    text += "left_right\n";
    expected += "DE:left_right\r\n";
  }
  write_file(input, text);
  fake_dialog dialog;
  const auto program = start({program_path("filter-bigrams"), input}, dialog);
  // Seen while the run goes on, so that its going away means something.
  bool seen = false;
  wait_until(
      [&] {
        seen = probe_->find_window("Untitled") != None;
        return seen || !program->still_running();
      },
      patience());
  EXPECT_TRUE(seen) << "the run ended before its window was seen";
  const run_result result = program->wait();
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_EQ(probe_->find_window("Untitled"), None);
  EXPECT_TRUE(dialog.boxes().empty());
  EXPECT_TRUE(read_file(input + output_suffix) == expected)
      << "the output is not every line, whole";
}

}  // namespace
