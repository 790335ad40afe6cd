#include "host/end_signals.h"

#include <cerrno>
#include <csignal>

#include "host/errors/open_boxes.h"
#include "host/orderly_end.h"

namespace host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch a lock-free flag");

// Async-signal-safe calls only: atomics and kill.
void request_end(int) {
  const int saved_errno = errno;  // the interrupted code may be reading it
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

}  // namespace host
