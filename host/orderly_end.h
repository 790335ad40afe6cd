// The orderly end of a run: the requests that ask for it, and the shutdown
// that stops the threads in order, closes both files and ends the process.
#pragma once

#include <atomic>

namespace host {

// Set by filter_thread (the end statement; No in the error prompt); read by
// main_loop_thread's watch.
inline std::atomic<bool> stop_request{false};
// Set by main_thread's close hook, and by the signal handler; read by the
// watch at the top of each pass, and by end_watch_thread.
inline std::atomic<bool> close_request{false};
// Set by ask_threads_to_stop (sequentially consistent): on main_loop_thread
// as orderly_end's first step, or on the thread that ends the process after
// a critical error or a lost display. Read by filter_thread
// (statement_check, end_filter_thread) and by timer_thread.
inline std::atomic<bool> shutdown_started{false};
// Bit 1: filter_thread has stopped; bit 2: timer_thread has ended. Each set
// once by its own thread with a release OR; the thread that ends the run
// tests it with an acquire (wait_until_stopped), so all that filter_thread
// wrote to the output is seen by close_all_files.
inline std::atomic<unsigned> stopped_threads{0};
constexpr unsigned filter_thread_stopped = 1;
constexpr unsigned timer_thread_stopped = 2;

// Stops filter_thread for good: reports it stopped and idles until the
// process ends. REQUIRES: filter_thread.
[[noreturn]] void end_filter_thread();

using end_filter_thread_function = void (*)();
// Replaces what end_filter_thread does, for tests that run the filter on
// their own thread; the replacement must not return (it may throw to the
// test). Returns the one it replaced.
end_filter_thread_function install_end_filter_thread(
    end_filter_thread_function replacement);

// Runs the shutdown: asks the threads to stop, waits for both for as long
// as they take, closes all files, hands the exit to main_thread, and ends
// the process itself, with the same status, should main_thread not have
// within exit_handover_limit.
// REQUIRES: main_loop_thread.
[[noreturn]] void orderly_end();

}  // namespace host
