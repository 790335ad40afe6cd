// A watch over the window's first showing, kept while the window library
// creates the window. The library maps the new window and then waits, with
// no bound, until the server says it is mapped. Under a window manager the
// map becomes a request to it, and one that ends before it has answered (a
// crash, a kill, a restart) leaves the window unmapped for good: a window
// manager started later takes only windows that are shown or that one
// before it took (WM_STATE). While a watch lives, a thread of its own
// looks every half second, on a connection of its own, at the process's
// top-level windows and maps again each one that is neither mapped nor
// taken by a window manager: the request reaches the window manager that
// runs then, or maps the window when none does, and the library's wait
// ends. A window manager that is only slow gets the request twice, which
// changes nothing.
//
// The process's windows are told from other programs' by their client's
// process id, which the X-Resource extension (1.2 or later) gives. Without
// it, or on a display that does not know its clients' ids (a remote one),
// the watch does nothing, and the window waits as it did before.
//
// The thread makes no request that can fail but for a window that has
// gone, an error the process outlives (host/display_lost.h). A display
// lost under it ends the run by the lost-display road, from this thread,
// before filter_thread exists.
//
// Threads: made and ended on main_thread; its own thread speaks only to its
// own connection.
#pragma once

#include <pthread.h>

#include <memory>

namespace host {

class map_watch {
 public:
  // Starts watching the display named `display_name` (as XOpenDisplay
  // takes it; the window library's). The connection is opened only after
  // the first half second, so a window shown at once costs none. Should
  // the thread not start, the window goes unwatched.
  explicit map_watch(const char* display_name);
  // Stops the thread and waits until it has ended: at once, or after the
  // request it is making and the closing of its connection. A server
  // answers those at once unless it is frozen, and a frozen one holds
  // main_thread at its next call all the same.
  ~map_watch();
  map_watch(const map_watch&) = delete;
  map_watch& operator=(const map_watch&) = delete;

 private:
  struct shared;
  static void* run(void* shared_state);

  std::unique_ptr<shared> shared_;
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace host
