// The check that ends every numbered statement of the filter.
//
// A statement runs its operations, releases its temporaries, then makes its
// check. While nothing is pending the check is one acquire load of
// `event_pending` and no call; when something is pending (an error, or the
// orderly end has begun) `statement_check` runs with the statement's number.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

// Something awaits the next check. Set (release) by raise_error on
// filter_thread, or on main_thread during start-up, publishing
// pending_error; set (sequentially consistent) by ask_threads_to_stop right
// after shutdown_started, and again at every poll of the wait for the stop,
// on whichever thread ends the run; cleared by statement_check's exchange on
// filter_thread. The fast test is an acquire, and only statement_check
// relies on more (it says why).
inline std::atomic<bool> event_pending{false};

using statement_check_function = void (*)(std::uint32_t statement_number);

// Clears event_pending; ends filter_thread when shutdown_started is set;
// shows the error prompt when an error is pending. Returns when the next
// statement may run. REQUIRES: filter_thread.
void statement_check(std::uint32_t statement_number);

namespace detail {
// The function that a check calls; statement_check unless a test replaced it.
inline statement_check_function active_statement_check = statement_check;
}  // namespace detail

// Replaces the function that checks call while event_pending is set and
// returns the one it replaced. For tests, which record the numbers; call it
// while no filter runs.
inline statement_check_function install_statement_check(
    statement_check_function replacement) {
  statement_check_function previous = detail::active_statement_check;
  detail::active_statement_check = replacement;
  return previous;
}

// Check N: the last step of statement N.
inline void check(std::uint32_t statement_number) {
  if (event_pending.load(std::memory_order_acquire)) [[unlikely]]
    detail::active_statement_check(statement_number);
}

}  // namespace host
