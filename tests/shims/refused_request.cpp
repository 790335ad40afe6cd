// Preloaded into a program under test (LD_PRELOAD) to have the X server
// refuse a request of the program's own, at a moment the test chooses:
//   NGRAM_REFUSE_WHEN=PATH  after the first frame shown once PATH exists,
//                           the window's connection asks to change a
//                           property of the root window in a mode that
//                           does not exist, which the server refuses with
//                           BadValue (error 2, request 18, ChangeProperty),
//                           and waits for the answer.
// Nothing else reads this variable. Built without sanitizers, as
// slow_reads.cpp.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

extern "C" void glutSwapBuffers() {
  using swap_function = void (*)();
  static const auto real =
      reinterpret_cast<swap_function>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
  static const char* const when = std::getenv("NGRAM_REFUSE_WHEN");
  static bool sent = false;  // main_thread's alone
  real();
  if (sent || when == nullptr || access(when, F_OK) != 0) return;
  sent = true;
  Display* const display = glXGetCurrentDisplay();
  const int no_such_mode = 99;
  XChangeProperty(display, DefaultRootWindow(display), XA_WM_NAME, XA_STRING, 8,
                  no_such_mode, nullptr, 0);
  XSync(display, False);
}
