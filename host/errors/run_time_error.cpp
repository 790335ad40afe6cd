// Recording numbered run-time errors, and the end of the process after a
// critical one.
#include "host/errors/run_time_error.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "host/end_steps.h"
#include "host/errors/error_numbers.h"
#include "host/errors/message_box.h"
#include "host/errors/statement_check.h"
#include "host/orderly_end.h"
#include "host/thread_roles.h"

namespace host {
namespace {

// The critical number that a failed allocation reports: nearly everything
// this program allocates is a text (a line read, a word, a keyed line), and
// 502 is the number for the storage of texts.
constexpr std::int32_t out_of_text_storage = 502;

// How far this thread has come in ending the process after a critical
// error. Showing the box and closing the files both allocate; when memory
// fails again inside one of them, raise_error is entered anew from the
// new-handler and must go on from the next step instead of starting over.
enum class critical_step { none, box, closing };
thread_local critical_step critical_step_reached = critical_step::none;

// quiet_out_of_memory scopes alive on this thread.
thread_local int quiet_depth = 0;

// Set once by the first thread that raises a critical error; a second thread
// raising one meanwhile leaves the end to the first.
std::atomic<bool> critical_error_claimed{false};

[[noreturn]] void end_after_critical_error(std::int32_t number) {
  if (critical_step_reached == critical_step::none) {
    if (critical_error_claimed.exchange(true, std::memory_order_relaxed)) {
      // Another thread is showing the box or closing the files and ends the
      // process when it is done; this one must touch neither.
      for (;;) pause();
    }
    critical_step_reached = critical_step::box;
    // Raised beside a running filter (on main_thread or main_loop_thread):
    // the filter is asked now to stop at its next check, so that it reads
    // and writes nothing more while the box is up. On main_thread during
    // the start-up it may not run yet; the wait below then only runs out.
    if (!may_be_filter_thread()) ask_threads_to_stop();
    if (quiet_depth == 0) {
      char title[32];
      std::snprintf(title, sizeof title, "Critical Error #%d",
                    static_cast<int>(number - 500));
      // The answer does not matter: the process ends either way.
      message_box(title, "Out of memory", "ok", "error", 1);
    }
  }
  // Status 1 rather than 0 when the files were not confirmed written out,
  // so that a shortened output is never reported as a complete run.
  int status = 1;
  if (critical_step_reached == critical_step::box) {
    critical_step_reached = critical_step::closing;
    // filter_thread is waited for only so long, since it may be held by an
    // error prompt that nobody answers or by a file operation that does not
    // finish; a file it still holds then is left alone, and so is one that
    // this thread holds itself when the error came inside an operation.
    std::string failure;
    if (stop_filter_and_close_files(&failure)) {
      status = 0;
    } else {
      std::fprintf(stderr, "%s\n", failure.c_str());
    }
  }
  end_process_now(status);
}

}  // namespace

void raise_error(std::int32_t number) {
  if (number >= first_critical_error && number <= last_critical_error)
    end_after_critical_error(number);
  // The first error since the last check is the one the user is shown.
  if (pending_error != 0) return;
  pending_error =
      number <= 0 ? illegal_function_call : static_cast<std::uint32_t>(number);
  // Release: publishes pending_error to the check that this flag brings
  // about (on filter_thread, or once it starts when raised at start-up).
  event_pending.store(true, std::memory_order_release);
}

void report_out_of_memory_as_critical_error() {
  std::set_new_handler([] { raise_error(out_of_text_storage); });
}

quiet_out_of_memory::quiet_out_of_memory() { ++quiet_depth; }

quiet_out_of_memory::~quiet_out_of_memory() { --quiet_depth; }

}  // namespace host
