// The steps that every road to the end of a run shares: stopping
// filter_thread at its next statement check, and writing out every file
// once for the whole process. The orderly end, the critical-error road and
// the road of a lost display all end through these.
//
// Every file operation of filter_thread holds its file's lock
// (host/files/entry_locks.h). The orderly end waits until filter_thread has
// stopped, for as long as it takes, then closes and frees every file. The
// roads that must end the process whatever filter_thread does wait only so
// long, and then write out and close only the files whose locks they take
// in time, free nothing, and end the process with _Exit: the price of a
// bounded wait is lines that never reach the output, said so in a message,
// never a file freed, closed or written twice under the filter.
#pragma once

#include <chrono>
#include <string>

namespace host {

// Sets shutdown_started, then event_pending, so that filter_thread's next
// check ends it and timer_thread ends within a millisecond. Any thread.
void ask_threads_to_stop();

// How long a road that must end the process whatever filter_thread does
// waits for it: long enough for the statement in progress, short enough
// that a filter held by a box nobody answers does not keep the end away.
constexpr std::chrono::milliseconds filter_stop_limit(1000);
// How long the orderly end, its files closed, waits for main_thread to end
// the process before it ends it itself.
constexpr std::chrono::milliseconds exit_handover_limit = filter_stop_limit;
constexpr std::chrono::milliseconds no_limit =
    std::chrono::milliseconds::max();

// Waits until every thread of `threads` (bits of stopped_threads) has
// stopped, or until `limit` has passed; says which. At every poll it raises
// event_pending again, and on main_loop_thread it grants a waiting screen
// change, since filter_thread may need either to reach the check that
// stops it. REQUIRES: ask_threads_to_stop called first.
bool wait_until_stopped(unsigned threads, std::chrono::milliseconds limit);

// For the roads that end the process whatever filter_thread does:
// ask_threads_to_stop and a wait for filter_thread (neither when called on
// filter_thread itself), then close_files_for_good, with one limit,
// filter_stop_limit, for the wait and the files' locks together. The first road to get here closes; a road that comes later,
// on another thread, waits for the first one to end the process. A road
// that comes to it again on its own thread (out of memory while it
// closes) gets false at once. Returns whether every output was written
// out, by this road and by any close before it (the orderly end's, which
// it may find under way); the reason in *failure when not. The process
// must end right after (end_process_now).
bool stop_filter_and_close_files(std::string* failure);

// Raises the status with which any road ends the process to at least
// `status`: a lost display ends with 1 even when another road, already
// under way, ends the process. Any thread; async-signal-safe.
void raise_exit_status(int status);

// Ends the process at once with `status`, or the higher one that
// raise_exit_status asked for: ends the open boxes, flushes the standard
// streams and exits with _Exit. _Exit, not exit: the caller may be any
// thread, and the window library's exit-time clean-up must run on
// main_thread or not at all.
[[noreturn]] void end_process_now(int status);

}  // namespace host
