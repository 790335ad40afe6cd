/*
 * Drives one Xlib connection that inspects and pokes a program's window from outside. It finds the
 * window by walking the window tree, reads its attributes, properties and pixels, and sends it
 * synthetic key and client-message events. Every member works through display_, which the
 * constructor opens. Apart from the destructor, only takes_close_request checks for a null
 * display_, so callers check connected() first. Requests that may fail on a vanished window are
 * followed by XSync, so their errors reach count_error before a result is judged; size_of relies
 * on this.
 */
#include "programs/window_probe.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <thread>

namespace window_test {
namespace {

// The program's window may vanish between our finding it and our asking:
// Xlib's default handler would end the test process for that. Errors are
// only counted; every request that may fail is followed by XSync.
int error_count = 0;

// Returning 0 lets Xlib carry on; the count is the only trace of an error, and size_of reads it as
// a before-and-after difference around one request.
int count_error(Display*, XErrorEvent*) {
  ++error_count;
  return 0;
}

// Gives the state bit a held key contributes, so that send_chord can build each event's state. The
// code takes Alt as Mod1, and any key that is not a modifier gives 0.
unsigned int modifier_mask(KeySym keysym) {
  switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
      return ShiftMask;
    case XK_Control_L:
    case XK_Control_R:
      return ControlMask;
    case XK_Alt_L:
    case XK_Alt_R:
      return Mod1Mask;
    default:
      return 0;
  }
}

}  // namespace

window_probe::window_probe(const std::string& display_name) {
  // The handler is process-wide in Xlib, so every probe shares it and the one error_count. It is
  // installed before the open so that this connection's errors are counted from the start.
  XSetErrorHandler(count_error);
  display_ = XOpenDisplay(display_name.c_str());
}

window_probe::~window_probe() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

Window window_probe::find_window(const std::string& title) {
  // The XSync lets any error raised during the walk, such as one on a child destroyed meanwhile,
  // reach count_error before the caller goes on.
  const Window found = find_below(DefaultRootWindow(display_), title);
  XSync(display_, False);
  return found;
}

// Depth-first: each child's name is checked before its subtree is searched, and the loop stops at
// the first match. A failing XQueryTree, as for a window destroyed mid-walk, ends that branch with
// None.
Window window_probe::find_below(Window parent, const std::string& title) {
  Window root_return = None;
  Window grandparent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, parent, &root_return, &grandparent, &children,
                  &count)) {
    return None;
  }
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (found == None) found = find_below(children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

long window_probe::wm_state(Window window) {
  const Atom state = XInternAtom(display_, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  long result = -1;
  if (XGetWindowProperty(display_, window, state, 0, 2, False, state, &type,
                         &format, &count, &left, &data) == Success &&
      type == state && format == 32 && count >= 1) {
    // Xlib hands format-32 property data back as an array of long; only the first item, the state,
    // is read.
    result = reinterpret_cast<long*>(data)[0];
  }
  if (data != nullptr) XFree(data);
  return result;
}

// The X protocol gives every live window a width of at least 1. A gone window reads as 0x0 from
// size_of, so the width alone decides.
bool window_probe::exists(Window window) { return size_of(window).width > 0; }

Window window_probe::window_manager_check() {
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  Window result = None;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &left,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    result = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  }
  if (data != nullptr) XFree(data);
  return result;
}

window_size window_probe::size_of(Window window) {
  XWindowAttributes attributes;
  const int errors_before = error_count;
  const Status got = XGetWindowAttributes(display_, window, &attributes);
  XSync(display_, False);
  // Two checks are needed: the Status can report failure, and a rise in error_count across the
  // XSync catches an error raised for this request. Either case gives {}, that is 0x0.
  if (!got || error_count != errors_before) return {};
  return {attributes.width, attributes.height};
}

window_size window_probe::screen_size() {
  const int screen = DefaultScreen(display_);
  return {DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

void window_probe::move(Window window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

void window_probe::resize(Window window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned int>(width),
                static_cast<unsigned int>(height));
  XSync(display_, False);
}

pixel_count window_probe::count_pixels(Window window) {
  const window_size size = size_of(window);
  if (size.width == 0) return {};
  XImage* image =
      XGetImage(display_, window, 0, 0, static_cast<unsigned int>(size.width),
                static_cast<unsigned int>(size.height), AllPlanes, ZPixmap);
  XSync(display_, False);
  if (image == nullptr) return {};
  pixel_count count;
  // A pixel counts as not black when any red, green or blue bit is set. Bits outside the masks are
  // ignored, such as the top byte of a 32-bit pixel on a 24-bit screen.
  const unsigned long colour_bits =
      image->red_mask | image->green_mask | image->blue_mask;
  for (int y = 0; y < image->height; ++y) {
    // Rows are stepped by bytes_per_line rather than width times pixel size, because a scanline
    // may be padded.
    const char* const row = image->data + static_cast<long>(y) *
                                              image->bytes_per_line;
    for (int x = 0; x < image->width; ++x) {
      ++count.total;
      // A 24-bit screen keeps a pixel in 32 bits; XGetPixel is much slower
      // on millions of them.
      const unsigned long pixel =
          image->bits_per_pixel == 32
              ? reinterpret_cast<const std::uint32_t*>(row)[x]
              : XGetPixel(image, x, y);
      if ((pixel & colour_bits) != 0) ++count.not_black;
    }
  }
  XDestroyImage(image);
  return count;
}

bool window_probe::send_chord(Window window,
                              const std::vector<KeySym>& keysyms) {
  for (const KeySym keysym : keysyms) {
    // Checked before anything is sent, so that a missing key returns false without leaving a key
    // pressed and never released.
    if (XKeysymToKeycode(display_, keysym) == 0) return false;
  }
  XKeyEvent key{};
  key.display = display_;
  key.window = window;
  key.root = DefaultRootWindow(display_);
  key.subwindow = None;
  key.same_screen = True;
  key.x = key.y = key.x_root = key.y_root = 10;
  unsigned int held = 0;
  // A press goes out with the modifiers held before it. For {Alt_L, Return}, Alt is pressed with
  // state 0, held becomes Mod1Mask, and Return is pressed with Mod1Mask. Each event takes the next
  // key_time_.
  const auto send = [&](int type, KeySym keysym) {
    key.type = type;
    key.keycode = XKeysymToKeycode(display_, keysym);
    key.state = held;
    key.time = key_time_++;
    XEvent event;
    event.xkey = key;
    XSendEvent(display_, window, True,
               type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  };
  for (const KeySym keysym : keysyms) {
    send(KeyPress, keysym);
    held |= modifier_mask(keysym);
  }
  // Reverse order lets go of the last key first, while the keys before it still count as held.
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
    held &= ~modifier_mask(*it);
    // A release carries the state from before it, its own modifier still
    // in it, as the server reports real releases.
    key.state = held | modifier_mask(*it);
    send(KeyRelease, *it);
  }
  XSync(display_, False);
  return true;
}

bool window_probe::takes_close_request(Window window) {
  if (display_ == nullptr) return false;
  const Atom delete_window = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  Atom* protocols = nullptr;
  int count = 0;
  // When WM_PROTOCOLS cannot be read, the window is taken as not accepting close requests.
  if (XGetWMProtocols(display_, window, &protocols, &count) == 0) return false;
  bool found = false;
  for (int i = 0; i < count; ++i)
    found = found || protocols[i] == delete_window;
  XFree(protocols);
  return found;
}

void window_probe::send_close_request(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display_;
  event.xclient.window = window;
  // Laid out as a window manager's WM_DELETE_WINDOW message. With NoEventMask, XSendEvent delivers
  // it to the client that created the window.
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

void window_probe::kill_client(Window window) {
  XKillClient(display_, window);
  XSync(display_, False);
}

bool wait_until(const std::function<bool()>& holds,
                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is tested before the deadline, so one already true returns true even with a
    // zero limit. The last test can come up to one 10 ms sleep after the limit.
    if (holds()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace window_test
