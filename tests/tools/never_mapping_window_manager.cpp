// A window manager that takes every top-level window's map request and
// never answers it, as a hung or broken one would: a program that waits
// for its window to be shown waits for ever.
//   never-mapping-window-manager [--exit-at-first-map-request]
// (on the display in DISPLAY). With the option it ends, the request
// unanswered, as soon as the first one comes, as one that crashes while it
// holds a window would: the window stays unmapped, and nobody holds its
// request any more.
// It says it runs as other window managers do, by _NET_SUPPORTING_WM_CHECK
// on the root window, once it holds the redirection. Otherwise it ends by
// signal.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

bool redirect_refused = false;

int note_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) redirect_refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool exit_at_first_map_request =
      argc > 1 && std::strcmp(argv[1], "--exit-at-first-map-request") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "never-mapping-window-manager: no display\n");
    return 1;
  }
  XSetErrorHandler(note_error);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask);
  XSync(display, False);
  if (redirect_refused) {
    std::fprintf(stderr, "never-mapping-window-manager: another one runs\n");
    return 1;
  }
  const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(display, root, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XSync(display, False);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);  // map and configure requests: no answer
    // Gone without a word to the server, the check window's name left on
    // the root window, as after a crash.
    if (exit_at_first_map_request && event.type == MapRequest) return 0;
  }
}
