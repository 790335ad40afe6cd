#include "host/end_signals.h"

#include <csignal>

#include "host/orderly_end.h"

namespace host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch a lock-free flag");

void request_end(int) { close_request.store(true, std::memory_order_release); }

}  // namespace

void catch_end_signals() {
  struct sigaction action = {};
  action.sa_handler = request_end;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
}

}  // namespace host
