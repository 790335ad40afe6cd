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
#include "host/window/lost_display_in_start.h"
#include "host/window/map_watch.h"
#include "host/window/window_close_hook.h"

namespace host {
namespace {

void ignore_message(const char*, va_list) {}

// Our own connection to the display, open from before the window library
// opens its own until the window exists.
Display* start_connection = nullptr;

// The window library goes on after its errors. One of them is that it
// could not open the display, after which it crashes: the server went away
// since we opened ours. A round trip on our connection meets the same end,
// and the lost-display handler ends the run.
void window_library_error(const char*, va_list) {
  if (start_connection != nullptr) XSync(start_connection, False);
}

// Takes "-iconic" out of the arguments the window library will see, as it
// would itself, and says whether there was one. Given to the library, it
// would wait in creating the window until the window is shown, and under a
// window manager an iconified window is not shown until the user restores
// it: the run would not begin. The window is iconified once it exists
// instead. The library's scan is followed: the text after "-display" or
// "-geometry" is that option's value, not an option.
bool take_out_iconic_option(int* argc, char** argv) {
  bool iconic = false;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const bool takes_value = std::strcmp(argv[i], "-display") == 0 ||
                             std::strcmp(argv[i], "-geometry") == 0;
    if (std::strcmp(argv[i], "-iconic") == 0) {
      iconic = true;
      continue;
    }
    argv[kept++] = argv[i];
    if (takes_value && i + 1 < *argc) argv[kept++] = argv[++i];
  }
  for (int i = kept; i < *argc; ++i) argv[i] = nullptr;
  *argc = kept;
  return iconic;
}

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
  // Before the first connection: a display that goes away at any moment
  // from here on ends the run by that road, not in the window library.
  end_in_order_when_display_lost();
  Display* own_connection = open_display_or_exit(argc, argv);
  start_connection = own_connection;

  {
    // Until the window and its drawing stand, a server that goes away may
    // make the GL library fault instead of reaching the handler above.
    const lost_display_in_start faults(own_connection);
    glutInitWarningFunc(ignore_message);
    glutInitErrorFunc(window_library_error);
    int argument_count = argc;
    const bool iconic = take_out_iconic_option(&argument_count, argv);
    glutInit(&argument_count, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) std::exit(1);

    // A backstop: the close hook keeps the window manager's request from
    // the window library, but should one get through, the library must not
    // end the process on its own.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    prepare_window_close_hook(own_connection);
    {
      // The library waits until the window is shown, and a window manager
      // that ends while it holds the window would make that wait endless.
      const map_watch watch(DisplayString(own_connection));
      glutCreateWindow("Untitled");
    }
    // The new window's context is current, drawing to the window itself.
    show_boxes_on_window(glXGetCurrentDrawable());
    if (iconic) glutIconifyWindow();
    install_window_close_hook();

    const GLenum glew_status = glewInit();
    if (glew_status != GLEW_OK)
      alert_box("%s", reinterpret_cast<const char*>(
                          glewGetErrorString(glew_status)));
    framebuffer_objects_supported =
        glewIsSupported("GL_EXT_framebuffer_object");
  }
  start_connection = nullptr;
  XCloseDisplay(own_connection);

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
}

}  // namespace host
