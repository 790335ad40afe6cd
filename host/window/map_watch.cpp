#include "host/window/map_watch.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Xlib's headers define macros with common names; they come last.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace host {
namespace {

// Long enough for the window library to map the window itself and a live
// window manager to take it; short enough that a start-up it rescues is
// hardly held.
constexpr std::chrono::milliseconds watch_period(500);

// Whether the display tells the process id of a window's client: the
// request for it came with X-Resource 1.2, and an older server would refuse
// it, which ends the run.
bool tells_client_pids(Display* display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  return XResQueryExtension(display, &event_base, &error_base) &&
         XResQueryVersion(display, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 2));
}

// The process id of the client that made `window`; -1 when the server does
// not know it (a remote client) and when that client has gone.
pid_t client_pid(Display* display, Window window) {
  XResClientIdSpec spec = {window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success) return -1;
  pid_t pid = -1;
  for (long i = 0; i < count; ++i)
    if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
      pid = XResGetClientPid(&ids[i]);
  XResClientIdsDestroy(count, ids);
  return pid;
}

// Whether `window` is unmapped and without the WM_STATE that a window
// manager puts on every window it has taken (also on one it keeps
// iconified, unmapped). False for a window that has gone.
bool neither_shown_nor_taken(Display* display, Window window, Atom wm_state) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsUnmapped)
    return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const int read =
      XGetWindowProperty(display, window, wm_state, 0, 0, False,
                         AnyPropertyType, &type, &format, &items, &left, &data);
  if (data != nullptr) XFree(data);
  return read == Success && type == None;
}

// What the watch's thread keeps between its looks.
class window_watch {
 public:
  explicit window_watch(Display* display)
      : display_(display),
        wm_state_(XInternAtom(display, "WM_STATE", False)),
        own_pid_(getpid()) {}

  // Asks the top-level windows not seen before for their client's process
  // id, once each, and maps again every window of ours found so far that
  // is neither shown nor taken. Returns early, between two requests, once
  // `stop` is set. Ours are remembered, since a window manager that takes
  // one puts it into a frame of its own, off the top level.
  void look(const std::atomic<bool>& stop) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent,
                   &children, &count) == 0)
      return;
    const std::vector<Window> top_level(children, children + count);
    if (children != nullptr) XFree(children);
    for (const Window window : top_level) {
      if (examined_.count(window) != 0) continue;
      if (stop.load()) return;
      examined_.insert(window);
      if (client_pid(display_, window) == own_pid_) ours_.push_back(window);
    }
    for (const Window window : ours_) {
      if (stop.load()) return;
      if (!neither_shown_nor_taken(display_, window, wm_state_)) continue;
      XMapWindow(display_, window);
      XFlush(display_);
    }
  }

 private:
  Display* const display_;
  const Atom wm_state_;
  const pid_t own_pid_;
  std::set<Window> examined_;
  std::vector<Window> ours_;
};

}  // namespace

struct map_watch::shared {
  explicit shared(const char* name)
      : display_name(name != nullptr ? name : "") {}

  // Waits one period, or less when asked to stop; says whether to go on.
  bool wait_one_period() {
    std::unique_lock<std::mutex> lock(mutex);
    return !stop_asked.wait_for(lock, watch_period,
                                [this] { return stop.load(); });
  }

  const std::string display_name;
  // Written by main_thread with `mutex` held, so that the watch cannot miss
  // it between its test and its wait; read by the watch's thread, also
  // between requests without the mutex. It publishes nothing.
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable stop_asked;
};

void* map_watch::run(void* shared_state) {
  shared& state = *static_cast<shared*>(shared_state);
  Display* display = nullptr;
  std::optional<window_watch> watch;
  while (state.wait_one_period()) {
    if (display == nullptr) {
      display = XOpenDisplay(
          state.display_name.empty() ? nullptr : state.display_name.c_str());
      // Without process ids our window cannot be told from another
      // program's, and another program's is none of ours to show.
      if (display == nullptr || !tells_client_pids(display)) break;
      watch.emplace(display);
    }
    watch->look(state.stop);
  }
  if (display != nullptr) XCloseDisplay(display);
  return nullptr;
}

map_watch::map_watch(const char* display_name)
    : shared_(std::make_unique<shared>(display_name)) {
  started_ = pthread_create(&thread_, nullptr, run, shared_.get()) == 0;
}

map_watch::~map_watch() {
  if (!started_) return;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop.store(true);
  }
  shared_->stop_asked.notify_one();
  pthread_join(thread_, nullptr);
}

}  // namespace host
