// The keyboard callbacks. Alt+Enter is the one key with an effect: it moves
// the window to its next display mode. Thread: main_thread.

// GLEW has to come before every other OpenGL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include "host/window/display_mode.h"
#include "host/window/window_callbacks.h"

namespace host {
namespace {

constexpr unsigned char enter_key = 13;

// The window library reports Alt only through the special-key callbacks,
// so whether it is held has to be kept here.
bool alt_left_held = false;
bool alt_right_held = false;

void set_alt_held(int key, bool held) {
  if (key == GLUT_KEY_ALT_L) alt_left_held = held;
  if (key == GLUT_KEY_ALT_R) alt_right_held = held;
}

}  // namespace

void key_pressed(unsigned char key, int, int) {
  if (key == enter_key && (alt_left_held || alt_right_held)) {
    next_display_mode();
  }
}

void key_released(unsigned char, int, int) {}

void special_key_pressed(int key, int, int) { set_alt_held(key, true); }

void special_key_released(int key, int, int) { set_alt_held(key, false); }

}  // namespace host
