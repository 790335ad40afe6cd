#include "host/end_steps.h"

#include <mutex>
#include <thread>

#include "host/errors/statement_check.h"
#include "host/files/line_files.h"
#include "host/orderly_end.h"
#include "host/screen/build_frame.h"
#include "host/thread_roles.h"

namespace host {
namespace {

constexpr std::chrono::milliseconds poll_period(16);

// The one write-out of the process's files, whichever road makes it.
struct closing_record {
  std::mutex mutex;
  bool done = false;      // guarded by mutex
  bool succeeded = false;  // guarded by mutex
  std::string failure;     // guarded by mutex
};

// Never destroyed: a road may still ask for the outcome while the process
// exits on another thread.
closing_record& closing = *new closing_record;

// Set while this thread is inside the one write-out.
thread_local bool closing_on_this_thread = false;

}  // namespace

void ask_threads_to_stop() {
  // Both sequentially consistent, in this order: the check that the second
  // brings about finds the first set (statement_check says why it must).
  shutdown_started.store(true, std::memory_order_seq_cst);
  event_pending.store(true, std::memory_order_seq_cst);
}

bool wait_until_stopped(unsigned threads, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if ((stopped_threads.load(std::memory_order_acquire) & threads) == threads)
      return true;
    if (limit != no_limit && std::chrono::steady_clock::now() - start >= limit)
      return false;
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

namespace {

// Runs `close` unless a road ran one already, and gives its outcome.
template <class close_function>
bool close_once(std::string* failure, close_function close) {
  if (closing_on_this_thread) return false;
  std::lock_guard<std::mutex> lock(closing.mutex);
  if (!closing.done) {
    closing_on_this_thread = true;
    closing.succeeded = close(&closing.failure);
    closing_on_this_thread = false;
    closing.done = true;
  }
  if (!closing.succeeded && failure != nullptr) *failure = closing.failure;
  return closing.succeeded;
}

}  // namespace

bool close_all_files_once(std::string* failure) {
  return close_once(failure, close_all_files);
}

bool stop_filter_and_close_files(std::string* failure) {
  const auto since = std::chrono::steady_clock::now();
  // filter_thread is given the chance to stop at a check, out of every
  // file, so that a filter under way loses nothing; one that stays inside
  // an operation keeps that file from the road.
  if (!may_be_filter_thread()) {
    ask_threads_to_stop();
    wait_until_stopped(filter_thread_stopped, filter_stop_limit);
  }
  return close_once(failure, [since](std::string* close_failure) {
    return close_files_for_good(since, filter_stop_limit, close_failure);
  });
}

}  // namespace host
