#include "host/errors/statement_check.h"

#include "host/errors/error_prompt.h"
#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"
#include "host/files/entry_locks.h"

namespace host {

void statement_check(std::uint32_t statement_number) {
  // Cleared first, so a flag set by another thread during this check is seen
  // at the next one at the latest. Both steps are sequentially consistent,
  // as are the two stores of ask_threads_to_stop: a plain clear could be
  // made visible after the test below had read shutdown_started clear, and
  // so wipe out the event_pending raised right after it. In one total order
  // either the test comes after shutdown_started was set, or the exchange
  // comes before event_pending was raised again, which then stays for the
  // next check.
  (void)event_pending.exchange(false, std::memory_order_seq_cst);
  if (shutdown_started.load(std::memory_order_seq_cst)) end_filter_thread();
  if (pending_error != 0) {
    // The box holds this thread for as long as nobody answers, maybe inside
    // a batch of lines that holds the input: a road that ends the process
    // meanwhile must find every file free.
    const held_entries_set_aside files_free_meanwhile;
    error_prompt(statement_number);
  }
}

}  // namespace host
