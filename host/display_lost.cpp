#include "host/display_lost.h"

#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/end_steps.h"

// Xlib's header defines macros with common names; it comes last.
#include <X11/Xlib.h>

namespace host {
namespace {

// Never returns: Xlib ends the process itself when a handler for a lost
// connection returns, and the connection is of no further use after an
// error we cannot act on. Nothing here calls Xlib again.
[[noreturn]] void end_after_lost_display() {
  // First, so that the process ends with 1 also when another road that
  // is under way (a critical error) ends it before this one does.
  raise_exit_status(1);
  std::fprintf(stderr, lost_display_note, program_invocation_short_name);
  // Only main_thread speaks to the display; should another thread ever do
  // so, the end steps keep it from waiting for itself.
  std::string failure;
  if (!stop_filter_and_close_files(&failure)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 failure.c_str());
  }
  // Not exit: the exit-time clean-up of the window library would speak to
  // the lost display, and the other threads still run.
  end_process_now(1);
}

int connection_lost(Display*) { end_after_lost_display(); }

int x_error(Display*, XErrorEvent*) { end_after_lost_display(); }

}  // namespace

void end_in_order_when_display_lost() {
  XSetIOErrorHandler(connection_lost);
  XSetErrorHandler(x_error);
}

}  // namespace host
