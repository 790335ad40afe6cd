#include "host/window/start_window.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/display_lost.h"
#include "host/errors/alert_box.h"
#include "host/errors/error_prompt.h"
#include "host/errors/message_box.h"
#include "host/orderly_end.h"
#include "host/start_up.h"
#include "host/window/window_callbacks.h"
#include "host/window/window_close_hook.h"

namespace host {
namespace {

void ignore_message(const char*, va_list) {}

// The window library calls this for a close it did not hand to us, and once
// more while the process exits: it may only set the flag.
void window_closing() { close_request.store(true, std::memory_order_release); }

// The display the window library will open: the one after "-display", else
// the environment's.
const char* display_name(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-display") == 0) return argv[i + 1];
  return nullptr;
}

// The window library, with its error handler silenced, crashes when the
// display cannot be opened. Open it first to say so plainly. A display
// without GLX is left to the mode test, which answers 0 there.
// The connection stays open until the window exists: a server started
// without -noreset resets when its last client leaves.
Display* open_display_or_exit(int argc, char** argv) {
  const char* name = display_name(argc, argv);
  Display* display = XOpenDisplay(name);
  const std::string shown = XDisplayName(name);
  const std::string program =
      program_file_name(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open X display \"%s\"\n", program.c_str(),
                 shown.c_str());
    std::exit(1);
  }
  // The boxes go to the window's display, also when "-display" named it.
  show_boxes_on_display(DisplayString(display));
  return display;
}

}  // namespace

void start_window(int argc, char** argv) {
  Display* own_connection = open_display_or_exit(argc, argv);

  glutInitWarningFunc(ignore_message);
  glutInitErrorFunc(ignore_message);
  int argument_count = argc;
  glutInit(&argument_count, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(640, 400);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) std::exit(1);

  // A backstop: the close hook keeps the window manager's request from the
  // window library, but should one get through, the library must not end
  // the process on its own.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  prepare_window_close_hook(own_connection);
  glutCreateWindow("Untitled");
  // The new window's context is current, drawing to the window itself.
  show_boxes_on_window(glXGetCurrentDrawable());
  install_window_close_hook();
  XCloseDisplay(own_connection);

  const GLenum glew_status = glewInit();
  if (glew_status != GLEW_OK)
    alert_box("%s", reinterpret_cast<const char*>(
                        glewGetErrorString(glew_status)));
  framebuffer_objects_supported = glewIsSupported("GL_EXT_framebuffer_object");

  glutDisplayFunc(show_frame);
  glutIdleFunc(idle_step);
  glutKeyboardFunc(key_pressed);
  glutKeyboardUpFunc(key_released);
  glutSpecialFunc(special_key_pressed);
  glutSpecialUpFunc(special_key_released);
  glutMouseFunc(mouse_button);
  glutMotionFunc(mouse_moved);
  glutPassiveMotionFunc(mouse_moved);
  glutReshapeFunc(window_reshaped);
  glutMouseWheelFunc(mouse_wheel);
  glutCloseFunc(window_closing);
  end_in_order_when_display_lost();
}

}  // namespace host
