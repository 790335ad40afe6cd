// A small X client for tests that look at a program's window from outside:
// it finds the window by its title, reads its size and pixels, and sends it
// keys and the window manager's close request, as a user with a window
// manager would. Single-threaded: one test owns one probe.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace window_test {

struct window_size {
  int width = 0;
  int height = 0;
  bool operator==(const window_size&) const = default;
};

// Counts of the pixels of a window's contents.
struct pixel_count {
  long total = 0;
  long not_black = 0;
};

class window_probe {
 public:
  // Opens a connection to `display_name`; connected() says whether it did.
  explicit window_probe(const std::string& display_name);
  ~window_probe();
  window_probe(const window_probe&) = delete;
  window_probe& operator=(const window_probe&) = delete;

  bool connected() const { return display_ != nullptr; }

  // The window titled `title`, at the top or where a window manager put it
  // (inside its frame), or None.
  Window find_window(const std::string& title);
  // The ICCCM state a window manager has set on the window (1 normal,
  // 3 iconic), or -1 when it has set none.
  long wm_state(Window window);
  bool exists(Window window);
  // The window that the root window's _NET_SUPPORTING_WM_CHECK names (a
  // window manager's, which goes with it), or None.
  Window window_manager_check();
  // The size the server has for the window; zero when it is gone.
  window_size size_of(Window window);
  // The screen's size.
  window_size screen_size();

  // Asks the server directly; with no window manager it is granted.
  void move(Window window, int x, int y);
  void resize(Window window, int width, int height);

  // Reads the window's whole contents. The window must lie wholly on the
  // screen. `total` is 0 when it could not be read.
  pixel_count count_pixels(Window window);

  // Presses the keys of `keysyms` in order, as one chord (the earlier ones
  // held as modifiers), then releases them in reverse order. False, and
  // nothing sent, when the server's keyboard has no key for one of them.
  bool send_chord(Window window, const std::vector<KeySym>& keysyms);
  // Whether the window has said it takes WM_DELETE_WINDOW. Before it has, a
  // window manager would destroy it instead of asking it to close.
  bool takes_close_request(Window window);
  // What a window manager sends when the user closes the window.
  void send_close_request(Window window);
  // Has the server close the connection of the client that made `window`,
  // as xkill does.
  void kill_client(Window window);

 private:
  Window find_below(Window parent, const std::string& title);

  Display* display_ = nullptr;
  // Increasing key event times, so that a release is never taken for the
  // auto-repeat of the next press.
  Time key_time_ = 1;
};

// Polls `holds` every 10 ms until it holds or `limit` passes; says which.
// `limit` is taken as it is: pass a scaled one (support/time_scale.h).
bool wait_until(const std::function<bool()>& holds,
                std::chrono::milliseconds limit);

}  // namespace window_test
