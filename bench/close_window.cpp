// Asks a program to end as a desktop does and times how long it takes.
//
//   close_window send NAME
//       finds the top-level window named NAME and sends it the window
//       manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW).
//   close_window run PROGRAM ARGS...
//       starts PROGRAM and prints the milliseconds from the start to its exit.
//   close_window end INPUT PROGRAM ARGS...
//       starts PROGRAM and prints the milliseconds from its last read of
//       INPUT to its exit: for an input that one read takes in whole, the
//       time from the end of the input to the end of the process.
//   close_window close DELAY_MS PROGRAM ARGS...
//   close_window term DELAY_MS PROGRAM ARGS...
//       starts PROGRAM, waits until its window "Untitled" is shown and then
//       DELAY_MS more, sends the close request (close) or SIGTERM (term),
//       and prints the milliseconds from the request to the exit.
//
// The timed modes print "MILLISECONDS EXIT_STATUS" on one line. When the
// program has ended before the request could be sent, they print "early"
// and exit 3: there was nothing to close.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

constexpr std::string_view window_name = "Untitled";
constexpr auto poll_period = std::chrono::milliseconds(2);
constexpr auto window_wait_limit = std::chrono::seconds(20);

using clock_type = std::chrono::steady_clock;

double milliseconds_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start)
      .count();
}

// Windows come and go while the tree is walked; a window that vanished
// between the listing and the look at its name is simply not the one.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool has_name(Display* display, Window window, std::string_view name) {
  char* fetched = nullptr;
  if (XFetchName(display, window, &fetched) == 0 || fetched == nullptr)
    return false;
  const bool same = name == fetched;
  XFree(fetched);
  return same;
}

// The first window named `name` below `parent`, depth first; None if none.
Window find_window(Display* display, Window parent, std::string_view name) {
  if (has_name(display, parent, name)) return parent;
  Window root_return = None;
  Window parent_return = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root_return, &parent_return, &children,
                 &count) == 0) {
    return None;
  }
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i)
    found = find_window(display, children[i], name);
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the window has said it takes WM_DELETE_WINDOW; before it has, a
// window manager would destroy the window instead of asking.
bool takes_delete_request(Display* display, Window window,
                          Atom delete_window) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == delete_window;
  XFree(protocols);
  return found;
}

Window find_closable_window(Display* display, std::string_view name) {
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  const Window window = find_window(display, DefaultRootWindow(display), name);
  if (window == None || !takes_delete_request(display, window, delete_window))
    return None;
  return window;
}

void send_delete_request(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

Display* open_display() {
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close_window: cannot open the display\n");
    std::exit(2);
  }
  XSetErrorHandler(ignore_x_error);
  return display;
}

// The program's standard output is not wanted: this tool's own output is
// the timing, read by a script.
pid_t start_program(char** arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  pid_t child = 0;
  const int result =
      posix_spawnp(&child, arguments[0], &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    std::fprintf(stderr, "close_window: cannot start %s: %s\n", arguments[0],
                 std::strerror(result));
    std::exit(2);
  }
  return child;
}

int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + WTERMSIG(wait_status);
}

// Whether the child has ended, without waiting; its status in *status.
bool has_ended(pid_t child, int* status) {
  return waitpid(child, status, WNOHANG) == child;
}

int report_early(int wait_status) {
  std::printf("early %d\n", exit_status_of(wait_status));
  return 3;
}

int run_to_end(char** arguments) {
  const auto start = clock_type::now();
  const pid_t child = start_program(arguments);
  int status = 0;
  waitpid(child, &status, 0);
  std::printf("%.3f %d\n", milliseconds_since(start), exit_status_of(status));
  return 0;
}

// The last read of `input` is the last access the system reports for it (a
// read that finds no more bytes reports none); the exit is when the child's
// pidfd becomes readable. Both are stamped as they arrive.
int time_end_of_input(const char* input, char** arguments) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, input, IN_ACCESS) < 0) {
    std::perror(input);
    return 2;
  }
  const pid_t child = start_program(arguments);
  const int child_handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (child_handle < 0) {
    std::perror("pidfd_open");
    return 2;
  }
  bool read_seen = false;
  auto last_read = clock_type::now();
  for (;;) {
    pollfd watched[2] = {{watch, POLLIN, 0}, {child_handle, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) continue;
    const auto now = clock_type::now();
    if (watched[0].revents & POLLIN) {
      alignas(inotify_event) char events[4096];
      if (read(watch, events, sizeof events) > 0) {
        read_seen = true;
        last_read = now;
      }
    }
    if (watched[1].revents & POLLIN) break;
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_seen) {
    std::printf("unread %d\n", exit_status_of(status));
    return 3;
  }
  std::printf("%.3f %d\n", milliseconds_since(last_read),
              exit_status_of(status));
  return 0;
}

int request_end(bool by_signal, int delay_ms, char** arguments) {
  Display* const display = open_display();
  const pid_t child = start_program(arguments);
  int status = 0;
  const auto start = clock_type::now();
  Window window = None;
  while (window == None) {
    if (has_ended(child, &status)) return report_early(status);
    if (clock_type::now() - start > window_wait_limit) {
      std::fprintf(stderr, "close_window: no window \"%s\" appeared\n",
                   std::string(window_name).c_str());
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return 2;
    }
    window = find_closable_window(display, window_name);
    if (window == None) std::this_thread::sleep_for(poll_period);
  }
  const auto shown = clock_type::now();
  while (clock_type::now() - shown < std::chrono::milliseconds(delay_ms)) {
    if (has_ended(child, &status)) return report_early(status);
    std::this_thread::sleep_for(poll_period);
  }
  if (has_ended(child, &status)) return report_early(status);

  const auto requested = clock_type::now();
  if (by_signal) {
    kill(child, SIGTERM);
  } else {
    send_delete_request(display, window);
  }
  waitpid(child, &status, 0);
  const double elapsed = milliseconds_since(requested);
  XCloseDisplay(display);
  std::printf("%.3f %d\n", elapsed, exit_status_of(status));
  return 0;
}

int send_once(const char* name) {
  Display* const display = open_display();
  const Window window = find_closable_window(display, name);
  if (window == None) {
    std::fprintf(stderr, "close_window: no window \"%s\"\n", name);
    return 1;
  }
  send_delete_request(display, window);
  XCloseDisplay(display);
  return 0;
}

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s send NAME\n"
               "       %s run PROGRAM ARGS...\n"
               "       %s end INPUT PROGRAM ARGS...\n"
               "       %s close|term DELAY_MS PROGRAM ARGS...\n",
               self, self, self, self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage(argv[0]);
  const std::string_view mode = argv[1];
  if (mode == "send" && argc == 3) return send_once(argv[2]);
  if (mode == "run") return run_to_end(argv + 2);
  if (mode == "end" && argc >= 4) return time_end_of_input(argv[2], argv + 3);
  if ((mode == "close" || mode == "term") && argc >= 4)
    return request_end(mode == "term", std::atoi(argv[2]), argv + 3);
  return usage(argv[0]);
}
