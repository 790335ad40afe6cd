// The idle callback: what other threads asked of the window, then a redraw.
// Thread: main_thread.

// GLEW has to come before every other OpenGL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/window/window_callbacks.h"
#include "host/window/window_requests.h"

namespace host {
namespace {

// Sixty redraw requests a second at most; the idle callback would otherwise
// spin a core.
constexpr int idle_sleep_milliseconds = std::max(1, 1000 / 60);

}  // namespace

void idle_step() {
  run_window_requests();
  glutPostRedisplay();
  std::this_thread::sleep_for(
      std::chrono::milliseconds(idle_sleep_milliseconds));
}

}  // namespace host
