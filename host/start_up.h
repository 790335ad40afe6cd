// The program entry shared by the three programs: working directory,
// command string, window, and the threads that run the filter beside the
// window's event loop.
#pragma once

#include <atomic>
#include <string>

namespace host {

// Set once by main_thread after filter_thread and timer_thread have started
// and before main_loop_thread starts; read by filter_thread's screen changes.
inline std::atomic<bool> threads_started{false};

// Set once on main_thread by the window start, read afterwards.
inline bool framebuffer_objects_supported = false;

using thread_routine = void (*)(void*);

// Runs the start-up and then the window's event loop; never returns.
// `filter_routine` runs on filter_thread with `filter_argument`.
[[noreturn]] void run_program(int argc, char** argv,
                              thread_routine filter_routine,
                              void* filter_argument);

// Reads the directory in which the process was started, in full. Nothing
// reads it afterwards; a failure becomes the pending error, reported at the
// filter's first check: 7 without memory for it, else 51.
// REQUIRES: main_thread, before any other thread exists.
void read_start_directory();

// Forms the command string from the argument vector. The start-up does it
// once, before any other thread exists; so may a tool that runs the filter
// without the rest of the host.
void form_command_string(int argc, const char* const* argv);

// A copy of the program's arguments joined by single blanks, as formed at
// start.
std::string command_string();

// The arguments after the program's name joined by single blanks.
std::string join_arguments(int argc, const char* const* argv);

// The directory part of `path` by the POSIX dirname rule.
std::string directory_part(const std::string& path);

// Starts a detached thread running routine(argument).
void start_thread(thread_routine routine, void* argument);

}  // namespace host
