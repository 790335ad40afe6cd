#include "host/window/map_watch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/time_scale.h"
#include "support/virtual_display.h"

// Xlib's headers define macros with common names; they come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::scaled;

constexpr long iconic_state = 3;

// An unmapped top-level window made by another process, as another
// program's withdrawn window would be. Ends that process with it.
class window_of_another_process {
 public:
  explicit window_of_another_process(const std::string& display_name) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(hold_[1]);
      Display* display = XOpenDisplay(display_name.c_str());
      if (display == nullptr) _exit(1);
      Window window = XCreateSimpleWindow(display, DefaultRootWindow(display),
                                          0, 0, 20, 20, 0, 0, 0);
      XSync(display, False);
      if (write(ready[1], &window, sizeof window) != sizeof window) _exit(1);
      char none;
      while (read(hold_[0], &none, 1) > 0) {
      }
      _exit(0);  // not exit: the test's own exit-time clean-up is not ours
    }
    close(ready[1]);
    close(hold_[0]);
    if (child_ > 0 &&
        read(ready[0], &window_, sizeof window_) != sizeof window_)
      window_ = None;
    close(ready[0]);
  }
  ~window_of_another_process() {
    close(hold_[1]);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  window_of_another_process(const window_of_another_process&) = delete;
  window_of_another_process& operator=(const window_of_another_process&) =
      delete;

  Window window() const { return window_; }

 private:
  int hold_[2] = {-1, -1};
  pid_t child_ = -1;
  Window window_ = None;
};

// Windows made here are this process's own, as the window library's are in
// a program; no window manager runs, so a window mapped is shown at once.
class MapWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    connection_ = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override {
    if (connection_ != nullptr) XCloseDisplay(connection_);
  }

  Window unmapped_window() {
    const Window window = XCreateSimpleWindow(
        connection_, DefaultRootWindow(connection_), 0, 0, 20, 20, 0, 0, 0);
    XSync(connection_, False);
    return window;
  }

  // What a window manager puts on a window it has taken and keeps
  // iconified, unmapped.
  void mark_taken(Window window) {
    const Atom wm_state = XInternAtom(connection_, "WM_STATE", False);
    const long state[] = {iconic_state, None};
    XChangeProperty(connection_, window, wm_state, wm_state, 32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XSync(connection_, False);
  }

  bool mapped(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(connection_, window, &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
  }

  bool mapped_within(Window window, milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!mapped(window)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }

  test_support::virtual_display display_;
  Display* connection_ = nullptr;
};

TEST_F(MapWatch, MapsOnlyAWindowOfOursThatNobodyHasTaken) {
  const window_of_another_process others(display_.name());
  ASSERT_NE(others.window(), None);
  const Window left_alone = unmapped_window();
  const Window taken = unmapped_window();
  mark_taken(taken);

  const map_watch watch(display_.name().c_str());
  ASSERT_TRUE(mapped_within(left_alone, scaled(seconds(5))))
      << "a window of ours left unmapped stays so";
  // Both were looked at in the same pass, or in one before.
  EXPECT_FALSE(mapped(taken)) << "a window manager's window was mapped";
  EXPECT_FALSE(mapped(others.window()))
      << "another program's window was mapped";
}

// The start-up waits for the end of the watch after every window's
// creation: it must come at once, and nothing may be mapped after it.
TEST_F(MapWatch, EndsAtOnceAndMapsNothingAfter) {
  const Window window = unmapped_window();
  const auto start = std::chrono::steady_clock::now();
  { const map_watch watch(display_.name().c_str()); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, scaled(milliseconds(100)))
      << "the end waits for the watch's period";
  // Three of the watch's periods: longer than it ever waits before mapping.
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_FALSE(mapped(window));
}

}  // namespace
}  // namespace host
