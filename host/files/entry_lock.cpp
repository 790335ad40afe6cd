#include "host/files/entry_lock.h"

#include <thread>

namespace host {
namespace {

// Short against the one-second bound of the roads that wait, long enough
// that a waiter held for good costs nothing.
constexpr std::chrono::microseconds poll_period(500);

}  // namespace

void entry_lock::wait_until_taken() {
  while (!try_lock()) std::this_thread::sleep_for(poll_period);
}

bool entry_lock::try_lock_until(
    std::chrono::steady_clock::time_point deadline) {
  while (!try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll_period);
  }
  return true;
}

}  // namespace host
