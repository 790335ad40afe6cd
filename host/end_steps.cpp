#include "host/end_steps.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/errors/open_boxes.h"
#include "host/errors/statement_check.h"
#include "host/files/line_files.h"
#include "host/orderly_end.h"
#include "host/screen/build_frame.h"
#include "host/thread_roles.h"

namespace host {
namespace {

constexpr std::chrono::milliseconds poll_period(16);

// Set by the first road that closes the files; it ends the process.
std::atomic<bool> road_claimed{false};
// Set on the thread of that road.
thread_local bool road_on_this_thread = false;

// The least status with which a road ends the process.
std::atomic<int> least_exit_status{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "raise_exit_status may be called from a signal handler");

using clock = std::chrono::steady_clock;

// time_point::max() for no deadline.
bool wait_until_stopped_by(unsigned threads, clock::time_point deadline) {
  for (;;) {
    if ((stopped_threads.load(std::memory_order_acquire) & threads) == threads)
      return true;
    if (clock::now() >= deadline) return false;
    // Raised again so that no check, however it interleaved with the first
    // raise, can leave filter_thread running with the flag clear.
    event_pending.store(true, std::memory_order_seq_cst);
    // filter_thread may be waiting for leave to change the screen, which only
    // main_loop_thread may give between two pictures; without it, it would
    // never reach the check that stops it.
    if (on_main_loop_thread()) grant_waiting_change();
    std::this_thread::sleep_for(poll_period);
  }
}

}  // namespace

void ask_threads_to_stop() {
  // Both sequentially consistent, in this order: the check that the second
  // brings about finds the first set (statement_check says why it must).
  shutdown_started.store(true, std::memory_order_seq_cst);
  event_pending.store(true, std::memory_order_seq_cst);
}

bool wait_until_stopped(unsigned threads, std::chrono::milliseconds limit) {
  return wait_until_stopped_by(threads, limit == no_limit
                                            ? clock::time_point::max()
                                            : clock::now() + limit);
}

bool stop_filter_and_close_files(std::string* failure) {
  if (road_on_this_thread) return false;
  const auto since = clock::now();
  // filter_thread is given the chance to stop at a check, out of every
  // file, so that a filter under way loses nothing; one that stays inside
  // an operation keeps that file from the road.
  if (!may_be_filter_thread()) {
    ask_threads_to_stop();
    wait_until_stopped_by(filter_thread_stopped, since + filter_stop_limit);
  }
  if (road_claimed.exchange(true)) {
    // The road that came first ends the process within its own bound.
    for (;;) pause();
  }
  road_on_this_thread = true;
  bool written = close_files_for_good(since, filter_stop_limit, failure);
  // A close before this one, the orderly end's, may have failed.
  if (written && earlier_close_failure(failure)) written = false;
  return written;
}

void raise_exit_status(int status) {
  int least = least_exit_status.load();
  while (least < status &&
         !least_exit_status.compare_exchange_weak(least, status)) {
  }
}

void end_process_now(int status) {
  std::fflush(nullptr);
  end_open_boxes();
  // Read last: a road that raised it meanwhile has its way.
  const int least = least_exit_status.load();
  std::_Exit(status > least ? status : least);
}

}  // namespace host
