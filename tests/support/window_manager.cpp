/*
 * Starts a window manager process on a given display and waits until it has taken that display.
 * The child gets the test's environment with DISPLAY replaced and /dev/null for its standard
 * streams. The constructor then polls the root window for _NET_SUPPORTING_WM_CHECK until it
 * appears, the child exits, or a scaled ten-second limit passes, and sets ready_ from that. Both
 * kill_outright and the destructor signal and reap the child only while pid_ is not negative.
 */
#include "support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/time_scale.h"

extern char** environ;

namespace test_support {
namespace {

// Whether a window manager has said it runs, by the root's
// _NET_SUPPORTING_WM_CHECK.
bool has_window_manager(Display* display) {
  const Atom check =
      XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const bool read =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &left,
                         &data) == Success;
  // A missing property reads as type None with count 0, so it counts as absent, as does one of
  // another type.
  const bool found = read && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

window_manager::window_manager(kind which, const std::string& display_name) {
  std::vector<std::string> words;
  if (which == kind::openbox) {
    words = {"openbox", "--sm-disable"};
  } else {
    words = {launcher_path("never-mapping-window-manager")};
    if (which == kind::exits_at_first_map_request)
      words.push_back("--exit-at-first-map-request");
  }
  std::vector<std::string> environment;
  // Every DISPLAY entry is dropped, so the one appended below is the only one the child sees.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("DISPLAY=", 0) != 0) environment.push_back(text);
  }
  environment.push_back("DISPLAY=" + display_name);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(),
                   envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // When XOpenDisplay fails below, ready_ stays false but the child keeps running until the
  // destructor ends it.
  if (pid_ < 0) return;

  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return;
  const auto deadline =
      std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
  for (;;) {
    ready_ = has_window_manager(display);
    if (ready_ || std::chrono::steady_clock::now() > deadline) break;
    // A child that has already exited is reaped here, and pid_ is cleared so that the destructor
    // never signals or waits on that pid.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;  // it gave up: another one runs, or no display
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(display);
}

void window_manager::kill_outright() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Cleared so that the destructor does nothing more.
  pid_ = -1;
}

window_manager::~window_manager() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace test_support
