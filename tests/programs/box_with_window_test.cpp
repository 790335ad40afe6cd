// The error box as a user meets it: with the real zenity, tied to the
// program's window so that a window manager (openbox) keeps it above the
// window, its title whole, answered No by Escape; and gone with the run when
// the display is taken from the program.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"
#include "support/window_manager.h"
#include "window_probe.h"

// Xlib's headers define macros with common names; they come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using test_support::fake_dialog;
using test_support::file_exists;
using test_support::program_path;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::window_manager;
using window_test::wait_until;

const std::string box_title = "Unhandled Error #53 - filter-bigrams";

// Runs `words` (a tool on PATH) on `display` and waits for it; its exit
// status, or -1.
int run_tool(const std::string& display, std::vector<std::string> words) {
  std::vector<std::string> environment = {"DISPLAY=" + display};
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!std::string(*entry).starts_with("DISPLAY="))
      environment.emplace_back(*entry);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) !=
      0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the window manager and the clients say about their windows, read
// from the root's and the windows' properties.
class window_view {
 public:
  explicit window_view(const std::string& display) {
    // A window may go between our finding and our asking: no answer then,
    // rather than the end of the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display_ = XOpenDisplay(display.c_str());
  }
  ~window_view() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  window_view(const window_view&) = delete;
  window_view& operator=(const window_view&) = delete;
  bool connected() const { return display_ != nullptr; }

  // Bottom first.
  std::vector<Window> stacking() {
    return windows(DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING");
  }
  Window active() {
    const auto found =
        windows(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
    return found.empty() ? None : found[0];
  }
  // The managed window titled `title`, or None.
  Window client(const std::string& title) {
    for (const Window window : stacking())
      if (net_name(window) == title || name(window) == title) return window;
    return None;
  }
  Window transient_for(Window window) {
    Window parent = None;
    XGetTransientForHint(display_, window, &parent);
    return parent;
  }
  std::string net_name(Window window) {
    return text(window, "_NET_WM_NAME", "UTF8_STRING");
  }
  std::string name(Window window) { return text(window, "WM_NAME", "STRING"); }

 private:
  std::vector<Window> windows(Window window, const char* property) {
    std::vector<Window> result;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window,
                           XInternAtom(display_, property, False), 0, 1024,
                           False, XA_WINDOW, &type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        result.assign(ids, ids + count);
      }
      XFree(data);
    }
    return result;
  }
  std::string text(Window window, const char* property, const char* kind) {
    std::string result;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window,
                           XInternAtom(display_, property, False), 0, 1024,
                           False, XInternAtom(display_, kind, False), &type,
                           &format, &count, &left, &data) == Success &&
        data != nullptr) {
      if (format == 8) result.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return result;
  }

  Display* display_ = nullptr;
};

std::string id(Window window) { return std::to_string(window); }

TEST(BoxUnderWindowManager, StaysAboveTheWindowAndEscapeAnswersNo) {
  temp_folder folder;
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  window_manager openbox(window_manager::kind::openbox, display.name());
  ASSERT_TRUE(openbox.ready()) << "openbox did not start (tools/setup.sh)";
  window_view view(display.name());
  ASSERT_TRUE(view.connected());

  const test_programs::program& p = test_programs::bigrams;
  const std::string path = folder / "missing.txt";
  run_options options;
  options.display = display.name();  // and the real zenity on PATH
  options.time_limit = scaled(std::chrono::seconds(60));
  running_program running({program_path(p.name), path}, options);

  Window window = None;
  Window box = None;
  ASSERT_TRUE(wait_until(
      [&] {
        window = view.client("Untitled");
        box = view.client(box_title);
        return (window != None && box != None) || !running.still_running();
      },
      scaled(std::chrono::seconds(30))));
  ASSERT_TRUE(running.still_running());

  // The title reaches the box whole.
  EXPECT_EQ(view.net_name(box), box_title);
  EXPECT_EQ(view.name(box), box_title);
  EXPECT_EQ(view.transient_for(box), window);

  // The user raises the program's window and clicks into it: the box stays
  // above it. The click comes last; once the window manager has made the
  // window active, it has handled both.
  run_tool(display.name(), {"xdotool", "windowraise", id(window)});
  run_tool(display.name(), {"xdotool", "mousemove", "--window", id(window),
                            "20", "20", "click", "1"});
  EXPECT_TRUE(wait_until([&] { return view.active() == window; },
                         scaled(std::chrono::seconds(10))));
  const std::vector<Window> stack = view.stacking();
  const auto window_place = std::find(stack.begin(), stack.end(), window);
  const auto box_place = std::find(stack.begin(), stack.end(), box);
  ASSERT_NE(window_place, stack.end());
  ASSERT_NE(box_place, stack.end());
  EXPECT_GT(box_place, window_place) << "the box is buried under the window";

  // Escape in the box answers No: the run ends in order, and the input
  // that could not be opened left no output.
  run_tool(display.name(), {"xdotool", "windowactivate", id(box)});
  ASSERT_TRUE(wait_until([&] { return view.active() == box; },
                         scaled(std::chrono::seconds(10))));
  run_tool(display.name(), {"xdotool", "key", "Escape"});
  const run_result result = running.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_FALSE(file_exists(path + p.suffix));
}

// The program is killed off the display (as xkill does) while the real
// zenity shows its box; the server lives on, and the box must not.
TEST(BoxWithLostDisplay, GoesWithTheRun) {
  temp_folder folder;
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  window_test::window_probe probe(display.name());
  ASSERT_TRUE(probe.connected());

  const test_programs::program& p = test_programs::bigrams;
  run_options options;
  options.display = display.name();
  options.time_limit = scaled(std::chrono::seconds(60));
  running_program running({program_path(p.name), folder / "missing.txt"},
                          options);
  Window window = None;
  Window box = None;
  ASSERT_TRUE(wait_until(
      [&] {
        window = probe.find_window("Untitled");
        box = probe.find_window(box_title);
        return (window != None && box != None) || !running.still_running();
      },
      scaled(std::chrono::seconds(30))));
  ASSERT_TRUE(running.still_running());

  probe.kill_client(window);

  const run_result result = running.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  EXPECT_NE(result.error_output.find(p.name + ": the X display was lost"),
            std::string::npos)
      << result.error_output;
  EXPECT_TRUE(wait_until([&] { return !probe.exists(box); },
                         scaled(std::chrono::seconds(5))))
      << "the box outlived the run";
}

// Every box names the program's window to tie itself to, and asks for a
// width that holds its title.
TEST(BoxArguments, NameTheWindowAndAWidth) {
  temp_folder folder;
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  window_test::window_probe probe(display.name());
  ASSERT_TRUE(probe.connected());
  fake_dialog dialog;
  dialog.hold();
  run_options options;
  options.display = display.name();
  options.path_prefix = dialog.folder();
  options.time_limit = scaled(std::chrono::seconds(60));
  running_program running(
      {program_path(test_programs::bigrams.name), folder / "missing.txt"},
      options);
  Window window = None;
  ASSERT_TRUE(wait_until(
      [&] {
        window = probe.find_window("Untitled");
        return (window != None && !dialog.arguments().empty()) ||
               !running.still_running();
      },
      scaled(std::chrono::seconds(30))));
  dialog.release();
  ASSERT_TRUE(running.still_running());

  const std::vector<std::string> arguments = dialog.arguments().front();
  EXPECT_NE(
      std::find(arguments.begin(), arguments.end(), "--attach=" + id(window)),
      arguments.end());
  int width = 0;
  for (const std::string& argument : arguments)
    if (argument.starts_with("--width=")) width = std::stoi(argument.substr(8));
  EXPECT_GE(width, 9 * static_cast<int>(box_title.size()) + 100);
  const run_result result = running.wait();
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
}

}  // namespace
