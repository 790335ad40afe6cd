#include "host/errors/statement_check.h"

#include "host/errors/error_prompt.h"
#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"

namespace host {

void statement_check(std::uint32_t statement_number) {
  // Cleared first, so a flag set by another thread during this check is seen
  // at the next one at the latest.
  event_pending.store(false, std::memory_order_relaxed);
  if (shutdown_started.load(std::memory_order_acquire)) end_filter_thread();
  if (pending_error != 0) error_prompt(statement_number);
}

}  // namespace host
