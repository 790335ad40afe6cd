// A display lost while the window is being set up. The GL library then
// reads the display's answers on connections of its own, through calls that
// do not pass Xlib's handler for a lost connection, and takes the missing
// answer of a server that has gone for one that came: it faults. While one
// of these guards lives, a fault met when the server has closed `connection`
// (ours, open through the set-up) ends the run as a lost display does:
// the message on standard error and exit status 1, with no file open yet
// and no thread but main_thread and the map watch's (map_watch.h), which
// holds nothing. Any other fault stays what it was and ends the process as
// it would have.
//
// Thread: main_thread, before any other thread exists.
#pragma once

#include <X11/Xlib.h>

namespace host {

// One at a time.
class lost_display_in_start {
 public:
  explicit lost_display_in_start(Display* connection);
  ~lost_display_in_start();
  lost_display_in_start(const lost_display_in_start&) = delete;
  lost_display_in_start& operator=(const lost_display_in_start&) = delete;
};

}  // namespace host
