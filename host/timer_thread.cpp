// timer_thread: polls the timed events every millisecond. These programs
// define none, so a pass only sleeps; the thread ends when the orderly end
// begins.
#include <chrono>
#include <thread>

#include "host/host_threads.h"
#include "host/orderly_end.h"

namespace host {

void timer_thread(void*) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (shutdown_started.load(std::memory_order_acquire)) {
      stopped_threads.fetch_or(timer_thread_stopped, std::memory_order_release);
      return;
    }
  }
}

}  // namespace host
