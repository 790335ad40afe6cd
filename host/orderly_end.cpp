#include "host/orderly_end.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/end_steps.h"
#include "host/files/entry_locks.h"
#include "host/files/line_files.h"
#include "host/window/window_requests.h"

namespace host {
namespace {

constexpr std::chrono::milliseconds poll_period(16);

// filter_thread's; only tests replace it, before any filter runs.
end_filter_thread_function active_end_filter_thread = nullptr;

[[noreturn]] void idle_for_ever() {
  for (;;) std::this_thread::sleep_for(poll_period);
}

}  // namespace

end_filter_thread_function install_end_filter_thread(
    end_filter_thread_function replacement) {
  end_filter_thread_function previous = active_end_filter_thread;
  active_end_filter_thread = replacement;
  return previous;
}

void end_filter_thread() {
  // Called from a check that may stand inside a batch of lines holding both
  // files: the end, orderly or not, must find them free.
  release_held_entries();
  if (active_end_filter_thread != nullptr) active_end_filter_thread();
  // Publishes every write this thread made to the output's buffer to
  // close_all_files on main_loop_thread.
  stopped_threads.fetch_or(filter_thread_stopped, std::memory_order_release);
  while (!shutdown_started.load(std::memory_order_acquire))
    std::this_thread::sleep_for(poll_period);
  idle_for_ever();
}

void orderly_end() {
  ask_threads_to_stop();
  wait_until_stopped(filter_thread_stopped | timer_thread_stopped, no_limit);

  // A final write-out that fails has lost lines: say so and do not report
  // success.
  int exit_status = 0;
  std::string failure;
  if (!close_all_files(&failure)) {
    std::fprintf(stderr, "the output is incomplete: %s\n", failure.c_str());
    exit_status = 1;
  }

  // main_thread ends the process meanwhile, through the normal exit, so that
  // the window library takes the window down. It may never get to it: an X
  // server that stopped answering but keeps the connection (a remote link
  // that stalls) holds it inside the window library. Every file is closed
  // by now and the request stays on this stack, so ending the process from
  // here after a while takes nothing from anyone; the server drops the
  // window with the connection.
  glut_message_exit_program exit_request(exit_status);
  post_window_request(&exit_request);
  if (!exit_request.done()->wait_for(exit_handover_limit))
    end_process_now(exit_status);
  idle_for_ever();
}

}  // namespace host
