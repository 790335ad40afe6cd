// Numbered run-time errors: recording the first error raised since the last
// statement check. Thread: filter_thread, and main_thread during start-up
// before filter_thread exists.
#pragma once

#include <cstdint>

namespace host {

// The number of the first error raised since the last check, 0 when none.
// Written on main_thread only before filter_thread starts (the thread's start
// publishes it), afterwards on filter_thread only.
inline std::uint32_t pending_error = 0;

// The critical numbers: storage failed to grow for want of memory.
constexpr std::int32_t first_critical_error = 502;
constexpr std::int32_t last_critical_error = 518;

// Records `number` as the pending error unless one is pending already (0 or
// less becomes 5) and sets event_pending. A critical number shows the
// "Critical Error #" box, flushes and closes every file and ends the process
// with status 0 at once.
void raise_error(std::int32_t number);

// Installs a new-handler that turns a failed allocation into a critical
// error, so running out of memory ends the run in order instead of throwing.
void report_out_of_memory_as_critical_error();

// While one of these lives on a thread, running out of memory on that thread
// ends the process as a critical error does but without its box: a box whose
// own texts could not be formed is not replaced by another box.
class quiet_out_of_memory {
 public:
  quiet_out_of_memory();
  ~quiet_out_of_memory();
  quiet_out_of_memory(const quiet_out_of_memory&) = delete;
  quiet_out_of_memory& operator=(const quiet_out_of_memory&) = delete;
};

}  // namespace host
