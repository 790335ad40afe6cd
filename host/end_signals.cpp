#include "host/end_signals.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>

#include "host/errors/open_boxes.h"
#include "host/orderly_end.h"

namespace host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch a lock-free flag");

// When the first end signal came, in nanoseconds of CLOCK_MONOTONIC; 0 for
// none yet. Set once by the handler, read by end_watch_thread.
std::atomic<std::int64_t> first_signal_at{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// clock_gettime, unlike the clocks of <chrono>, may be called in a handler.
std::int64_t monotonic_nanoseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Async-signal-safe calls only: atomics, clock_gettime and kill.
void request_end(int) {
  const int saved_errno = errno;  // the interrupted code may be reading it
  std::int64_t none = 0;
  first_signal_at.compare_exchange_strong(none, monotonic_nanoseconds());
  close_request.store(true, std::memory_order_release);
  // A box open now would hold the end until someone answered it: it goes,
  // counting as No, and no later box is shown.
  refuse_boxes();
  errno = saved_errno;
}

// Nothing in the process changes these signals before they are caught, so
// what the process finds now is what the launcher left.
bool ignored_by_launcher(int signal_number) {
  struct sigaction current = {};
  if (sigaction(signal_number, nullptr, &current) != 0) return false;
  return current.sa_handler == SIG_IGN;
}

}  // namespace

void catch_end_signals() {
  struct sigaction action = {};
  action.sa_handler = request_end;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (ignored_by_launcher(signal_number)) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

std::optional<std::chrono::nanoseconds> time_since_end_signal() {
  const std::int64_t signal_at = first_signal_at.load(std::memory_order_relaxed);
  if (signal_at == 0) return std::nullopt;
  return std::chrono::nanoseconds(monotonic_nanoseconds() - signal_at);
}

}  // namespace host
