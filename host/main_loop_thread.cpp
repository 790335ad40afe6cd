// main_loop_thread: owns the pass phase, frame_counter and the pictures it
// builds (build_frame); watches for the end and runs orderly_end. It never
// calls the window library: main_thread shows what it builds.
#include <chrono>
#include <thread>

#include "host/screen/build_frame.h"
#include "host/host_threads.h"
#include "host/orderly_end.h"
#include "host/thread_roles.h"

namespace host {

void main_loop_thread(void*) {
  mark_main_loop_thread();
  using std::chrono::milliseconds;
  bool build_this_pass = false;
  for (;;) {
    if (close_request.load(std::memory_order_acquire)) orderly_end();
    std::this_thread::sleep_for(milliseconds(15));
    std::this_thread::sleep_for(milliseconds(1));
    if (stop_request.load(std::memory_order_acquire)) orderly_end();

    build_this_pass = !build_this_pass;
    if (build_this_pass) {
      build_frame();
      ++frame_counter;
    }
  }
}

}  // namespace host
