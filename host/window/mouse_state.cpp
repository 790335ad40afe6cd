// The mouse callbacks. The position, buttons and wheel are recorded as the
// window library reports them; nothing in these programs reads them.
// Thread: main_thread.

// GLEW has to come before every other OpenGL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include "host/window/window_callbacks.h"

namespace host {
namespace {

struct mouse_record {
  int x = 0;
  int y = 0;
  unsigned buttons_down = 0;  // bit n: button n held
  int wheel_turns = 0;
};

mouse_record mouse_state;

}  // namespace

void mouse_button(int button, int state, int x, int y) {
  mouse_state.x = x;
  mouse_state.y = y;
  // GLUT reports buttons 0 to 2 and, without a wheel callback, the wheel as
  // 3 and up; only the first few fit the record.
  if (button < 0 || button >= 32) return;
  const unsigned bit = 1u << button;
  if (state == GLUT_DOWN) {
    mouse_state.buttons_down |= bit;
  } else {
    mouse_state.buttons_down &= ~bit;
  }
}

void mouse_moved(int x, int y) {
  mouse_state.x = x;
  mouse_state.y = y;
}

void mouse_wheel(int, int direction, int x, int y) {
  mouse_state.x = x;
  mouse_state.y = y;
  mouse_state.wheel_turns += direction;
}

}  // namespace host
