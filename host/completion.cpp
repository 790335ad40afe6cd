#include "host/completion.h"

namespace host {

void completion::signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  // Notified under the lock: a waiter may destroy this object as soon as it
  // sees done_, and it cannot see it before the lock is released.
  done_changed_.notify_all();
}

void completion::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_changed_.wait(lock, [this] { return done_; });
}

bool completion::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_changed_.wait_for(lock, limit, [this] { return done_; });
}

}  // namespace host
