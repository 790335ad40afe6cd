// Placeholder until the error road lands.
#include "host/run_time_error.h"

#include "host/statement_check.h"

namespace host {

void raise_error(std::int32_t number) {
  if (pending_error != 0) return;
  pending_error = number <= 0 ? 5 : static_cast<std::uint32_t>(number);
  event_pending.store(true, std::memory_order_release);
}

void report_out_of_memory_as_critical_error() {}

}  // namespace host
