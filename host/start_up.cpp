#include "host/start_up.h"

#include <GL/freeglut.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "host/end_signals.h"
#include "host/errors/error_prompt.h"
#include "host/errors/error_numbers.h"
#include "host/host_threads.h"
#include "host/errors/run_time_error.h"
#include "host/window/start_window.h"
#include "host/screen/text_screen.h"
#include "host/window/window_requests.h"

namespace host {
namespace {

// Formed once on main_thread before any other thread exists; read-only
// afterwards.
std::string the_command_string;

struct free_deleter {
  void operator()(char* text) const { std::free(text); }
};
std::unique_ptr<char, free_deleter> start_directory;

struct start_record {
  thread_routine routine;
  void* argument;
};

void* run_started_thread(void* record_pointer) {
  std::unique_ptr<start_record> record(
      static_cast<start_record*>(record_pointer));
  record->routine(record->argument);
  return nullptr;
}

// Relative input paths resolve against the program's own folder, the one
// that holds the executable after all links are followed.
void enter_program_folder() {
  constexpr std::size_t link_buffer_size = 65536;
  auto target = std::make_unique<char[]>(link_buffer_size);  // zero-filled
  // Either failure leaves the working directory where it was: the
  // directory part of an empty text is ".".
  (void)readlink("/proc/self/exe", target.get(), link_buffer_size - 1);
  (void)chdir(directory_part(target.get()).c_str());
}

// A launcher that ignores SIGCHLD passes that on through exec; the system
// would then reap the dialog tools' processes before their answer is read,
// and every Yes would count as No.
void take_default_child_signal() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

// A reader that leaves a pipe (our output, or the X server's end of the
// connection) makes a write fail with EPIPE, and a write past the
// file-size limit (ulimit -f, a service's limit) fails with EFBIG, instead
// of ending the process with nothing saved: a failed write of the output is
// then reported as any other, and a lost display goes through Xlib's
// handler for a lost connection. The dialog tools get the default back
// (host/errors/open_boxes.cpp). Before any connection or thread exists.
void ignore_write_signals() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

void read_start_directory() {
  // getcwd sizes and fills the buffer itself, from malloc: malloc never
  // consults the new-handler, so running short of memory here stays the
  // pending error 7 instead of becoming a critical end.
  errno = 0;
  start_directory.reset(getcwd(nullptr, 0));
  if (start_directory == nullptr)
    raise_error(errno == ENOMEM ? out_of_memory : internal_error);
}

std::string join_arguments(int argc, const char* const* argv) {
  std::string joined;
  if (argc < 2) return joined;
  std::size_t length = static_cast<std::size_t>(argc - 2);
  for (int i = 1; i < argc; ++i) length += std::strlen(argv[i]);
  joined.reserve(length);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

std::string directory_part(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // a trailing "/" does not count
  const std::size_t slash = path.rfind('/', end - (end > 0 ? 1 : 0));
  if (end == 0 || slash == std::string::npos) return ".";
  std::size_t cut = slash;
  while (cut > 0 && path[cut - 1] == '/') --cut;
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

void form_command_string(int argc, const char* const* argv) {
  the_command_string = join_arguments(argc, argv);
}

std::string command_string() { return the_command_string; }

void start_thread(thread_routine routine, void* argument) {
  auto* record = new start_record{routine, argument};
  pthread_t thread;
  const int result = pthread_create(&thread, nullptr, run_started_thread, record);
  if (result != 0) {
    // Without any one of its threads the run can neither filter nor end in
    // order; no file is written yet when the first of them fails to start.
    std::fprintf(stderr, "cannot start a thread: %s\n", std::strerror(result));
    std::_Exit(1);
  }
  pthread_detach(thread);
}

void run_program(int argc, char** argv, thread_routine filter_routine,
                 void* filter_argument) {
  ignore_write_signals();
  take_default_child_signal();
  report_out_of_memory_as_critical_error();
  remember_first_argument(argc > 0 ? argv[0] : nullptr);

  read_start_directory();
  enter_program_folder();
  // Before the window library takes its own options out of the arguments:
  // they stay part of the command string.
  form_command_string(argc, argv);
  make_text_screen(80, 25, 16);
  start_window(argc, argv);

  // From here on there may be lines to save: filter_thread opens the files.
  // Not later, or a signal while the first lines are written would lose
  // them; not earlier, since nothing would see close_request while the
  // start-up is held (a window manager that never maps the window), and the
  // signal would be swallowed. main_loop_thread starts below whatever
  // happens and reads close_request at the top of its first pass.
  catch_end_signals();
  start_thread(end_watch_thread, nullptr);
  start_thread(filter_routine, filter_argument);
  start_thread(timer_thread, nullptr);
  threads_started.store(true, std::memory_order_seq_cst);
  start_thread(main_loop_thread, nullptr);
  glutMainLoop();
  // The loop returns only when the window library destroyed the window
  // itself, after a close request that reached it before our hook did; its
  // close callback has asked for the end. The end goes on in order without
  // the window: this thread still carries out the exit request.
  for (;;) {
    run_window_requests();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

}  // namespace host
