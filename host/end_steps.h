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
constexpr std::chrono::milliseconds no_limit =
    std::chrono::milliseconds::max();

// Waits until every thread of `threads` (bits of stopped_threads) has
// stopped, or until `limit` has passed; says which. At every poll it raises
// event_pending again, and on main_loop_thread it grants a waiting screen
// change, since filter_thread may need either to reach the check that
// stops it. REQUIRES: ask_threads_to_stop called first.
bool wait_until_stopped(unsigned threads, std::chrono::milliseconds limit);

// close_all_files, once for the whole process: the first caller of this or
// of stop_filter_and_close_files writes out and closes; a later one (on
// another road, another thread) waits until the first is done and gets its
// outcome. A call made from inside the first one on the same thread
// (running out of memory while closing) returns false at once.
// REQUIRES: filter_thread stopped for good. For the orderly end.
bool close_all_files_once(std::string* failure);

// For the roads that end the process whatever filter_thread does:
// ask_threads_to_stop and a wait for filter_thread (neither when called on
// filter_thread itself), then close_files_for_good, with one limit,
// filter_stop_limit, for the wait and the files' locks together. Once for
// the whole process, as close_all_files_once. Returns whether every output
// was written out, the reason in *failure when not. The process must end
// right after.
bool stop_filter_and_close_files(std::string* failure);

}  // namespace host
