#include "host/thread_roles.h"

#include <unistd.h>

namespace host {
namespace {

thread_local bool is_main_loop_thread = false;
thread_local bool is_end_watch_thread = false;

}  // namespace

// The first thread's id is the process's own; so it is in a forked child.
bool on_main_thread() { return gettid() == getpid(); }

bool on_main_loop_thread() { return is_main_loop_thread; }

void mark_main_loop_thread() { is_main_loop_thread = true; }

bool on_end_watch_thread() { return is_end_watch_thread; }

void mark_end_watch_thread() { is_end_watch_thread = true; }

}  // namespace host
