// A one-shot signal between threads: one thread waits until another says
// that something has been done. Once done it stays done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace host {

class completion {
 public:
  completion() = default;
  completion(const completion&) = delete;
  completion& operator=(const completion&) = delete;

  // Marks it done and wakes every waiter. Any thread.
  void signal();
  // Returns once it is done; at once when it already is. Any thread.
  void wait();
  // The same, for at most `limit`; says whether it is done. Any thread.
  bool wait_for(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;  // guarded by mutex_
};

}  // namespace host
