#include "host/end_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "host/errors/run_time_error.h"
#include "host/errors/statement_check.h"
#include "host/orderly_end.h"

namespace {

struct filter_thread_ended {};

// A check made for an error at the very moment the orderly end begins: the
// real statement_check on one thread against the real stores that ask
// filter_thread to stop on another, started together, many times over.
// Whatever the interleaving, the check must either stop the thread or leave
// event_pending set for the next check; a run that did neither would go on
// to the end of its input.
TEST(StopRequest, NoCheckLosesItWhateverTheInterleaving) {
#if defined(__SANITIZE_THREAD__)
  constexpr std::uint32_t trials = 20000;
#else
  constexpr std::uint32_t trials = 1000000;
#endif
  const auto previous_end =
      host::install_end_filter_thread([] { throw filter_thread_ended{}; });
  host::pending_error = 0;

  // Trial t starts when `go` reaches t; each side then adds 1 to `done`.
  // The waits yield: on a machine with fewer cores than these three threads
  // a waiter that spins would hold the core the other side needs.
  std::atomic<std::uint32_t> go{0};
  std::atomic<std::uint32_t> done{0};
  bool ended = false;  // the checker's; read after `done` says it finished

  std::thread ender([&] {
    for (std::uint32_t t = 1; t <= trials; ++t) {
      while (go.load(std::memory_order_acquire) != t)
        std::this_thread::yield();
      host::ask_threads_to_stop();
      done.fetch_add(1, std::memory_order_release);
    }
  });
  std::thread checker([&] {
    for (std::uint32_t t = 1; t <= trials; ++t) {
      while (go.load(std::memory_order_acquire) != t)
        std::this_thread::yield();
      try {
        host::statement_check(1);
      } catch (const filter_thread_ended&) {
        ended = true;
      }
      done.fetch_add(1, std::memory_order_release);
    }
  });

  std::uint32_t lost = 0;
  for (std::uint32_t t = 1; t <= trials; ++t) {
    host::shutdown_started.store(false);
    host::event_pending.store(true);  // an error brought this check about
    ended = false;
    done.store(0, std::memory_order_relaxed);
    go.store(t, std::memory_order_release);
    while (done.load(std::memory_order_acquire) != 2)
      std::this_thread::yield();
    if (!ended && !host::event_pending.load()) ++lost;
  }
  ender.join();
  checker.join();

  EXPECT_EQ(lost, 0u) << "requests to stop lost in " << trials << " trials";
  host::install_end_filter_thread(previous_end);
  host::shutdown_started.store(false);
  host::event_pending.store(false);
}

}  // namespace
