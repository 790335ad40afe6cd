// end_watch_thread: the watch over an end that was asked for and is held.
// Owns nothing but its own clock for the window's close.
//
// The orderly end waits for filter_thread without a bound, and the files'
// last write-out may wait too: for a pipe nobody reads, a share that hangs
// in a write. An end signal, or a close of the window with no box open,
// that the orderly end has not answered within filter_stop_limit is taken
// further by this thread, the way a lost display ends a run: every file
// that is free by then written out, the one in use named, status 1 when
// lines were lost, 0 when none were. The thread of its own, not
// main_thread's idle step nor main_loop_thread's pass: each of those may be
// what holds the end (an X server that stopped answering, the orderly end's
// write-out).
//
// A close waits for an open box as long as it is open, and from its answer
// on gets the whole bound again: the person at the box decides, and after
// Yes the filter still stops at its next check.
#include <errno.h>  // program_invocation_short_name

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "host/end_signals.h"
#include "host/end_steps.h"
#include "host/errors/message_box.h"
#include "host/host_threads.h"
#include "host/orderly_end.h"
#include "host/thread_roles.h"

namespace host {
namespace {

using clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds poll_period(16);

// `asked_by` says what asked for the end ("the signal").
[[noreturn]] void end_held_end(const char* asked_by) {
  // The road gives the orderly end, should it only be slow (a loaded
  // machine, a slow disk), its own bound again to finish the file it is
  // writing out.
  std::string failure;
  if (stop_filter_and_close_files(&failure)) end_process_now(0);
  std::fprintf(stderr,
               "%s: the run did not end in order within %g s of %s\n"
               "%s: %s\n",
               program_invocation_short_name,
               std::chrono::duration<double>(filter_stop_limit).count(),
               asked_by, program_invocation_short_name, failure.c_str());
  end_process_now(1);
}

}  // namespace

void end_watch_thread(void*) {
  mark_end_watch_thread();
  // From the close, or from the last moment a box was seen open since.
  std::optional<clock::time_point> close_waits_since;
  for (;;) {
    std::this_thread::sleep_for(poll_period);
    // A signal sets close_request too, and does not wait for a box.
    if (const auto since_signal = time_since_end_signal()) {
      if (*since_signal >= filter_stop_limit) end_held_end("the signal");
      continue;
    }
    if (!close_request.load(std::memory_order_acquire)) continue;
    const clock::time_point now = clock::now();
    if (!close_waits_since || a_box_waits()) {
      close_waits_since = now;
    } else if (now - *close_waits_since >= filter_stop_limit) {
      end_held_end("the window's close");
    }
  }
}

}  // namespace host
