// The lock of one open file's entry (file_table.h): whoever reads or
// changes the entry holds it.
//
// filter_thread takes the output's lock once for every line it writes in
// place, between two length queries of the input, so that it never keeps
// the output while the input's file system answers (or does not). Taking
// and giving back must therefore cost no more than an atomic exchange and
// a store, without a call. The lock is timed, so that a road that ends the
// process waits for it only so long.
//
// It is held briefly (an operation on the file) or for good (a road that
// ends the process keeps what it took): a waiter polls rather than sleeping
// on a queue, which is all either case needs.
//
// Thread: any. Not recursive: a thread that holds it and takes it again
// waits for ever (lock) or until its deadline (try_lock_until).
#pragma once

#include <atomic>
#include <chrono>

namespace host {

class entry_lock {
 public:
  entry_lock() = default;
  entry_lock(const entry_lock&) = delete;
  entry_lock& operator=(const entry_lock&) = delete;

  // Acquire on success: the holder sees every change made under the lock
  // before.
  bool try_lock() { return !held_.exchange(true, std::memory_order_acquire); }

  void lock() {
    if (!try_lock()) [[unlikely]]
      wait_until_taken();
  }

  // Release: publishes the holder's changes to the next holder.
  void unlock() { held_.store(false, std::memory_order_release); }

  // Takes it by `deadline`, or returns false.
  bool try_lock_until(std::chrono::steady_clock::time_point deadline);

 private:
  void wait_until_taken();

  std::atomic<bool> held_{false};
};

}  // namespace host
