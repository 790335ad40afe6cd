// A window manager of a test's own on a test's display: openbox, as users
// run it, or ours that never maps a window, either for good or until the
// first map request comes, at which it ends
// (tools/never_mapping_window_manager.cpp).
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

class window_manager {
 public:
  enum class kind { openbox, never_maps, exits_at_first_map_request };

  // Starts it on `display_name` and waits until it has taken the display
  // (it has set _NET_SUPPORTING_WM_CHECK on the root window).
  window_manager(kind which, const std::string& display_name);
  ~window_manager();  // ends it
  window_manager(const window_manager&) = delete;
  window_manager& operator=(const window_manager&) = delete;

  // Whether it started and took the display in time.
  bool ready() const { return ready_; }

  // Kills it with SIGKILL, as a crash would, and waits until it has gone.
  // What it set on the root window stays, naming windows that have gone
  // with it.
  void kill_outright();

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace test_support
