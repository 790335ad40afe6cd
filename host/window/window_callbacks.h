// The handlers behind the window library's callbacks. All of them run on
// main_thread, which owns the window and every OpenGL call.
#pragma once

namespace host {

// Display: puts the newest complete picture into the window.
void show_frame();
// Idle: runs queued window requests, asks for a redraw, then sleeps 16 ms.
void idle_step();
// Reshape: records the window's new size.
void window_reshaped(int width, int height);

// Keys with a character, and keys without one (function, cursor, Alt).
void key_pressed(unsigned char key, int x, int y);
void key_released(unsigned char key, int x, int y);
void special_key_pressed(int key, int x, int y);
void special_key_released(int key, int x, int y);

// The mouse: recorded, never read by these programs.
void mouse_button(int button, int state, int x, int y);
void mouse_moved(int x, int y);
void mouse_wheel(int wheel, int direction, int x, int y);

}  // namespace host
