#include "host/display_lost.h"

#include <errno.h>  // program_invocation_short_name

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/end_steps.h"
#include "host/x_error_kind.h"

// Xlib's headers define macros with common names; they come last.
#include <X11/Xlibint.h>

namespace host {
namespace {

// Set by the first road to say the display is lost or refused a request.
std::atomic<bool> lost_display_noted{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "first_to_note_lost_display may be called from a signal handler");

// Never returns: Xlib ends the process itself when a handler for a lost
// connection returns, and the connection is of no further use after an
// error we cannot act on. Nothing here calls Xlib again. `note` is the
// whole line for standard error.
[[noreturn]] void end_after_lost_display(const char* note) {
  // First, so that the process ends with 1 also when another road that
  // is under way (a critical error) ends it before this one does.
  raise_exit_status(1);
  if (first_to_note_lost_display()) std::fputs(note, stderr);
  // main_thread speaks to the display, and in the start-up, before
  // filter_thread exists, the map watch's thread too; should another
  // thread ever do so, the end steps keep it from waiting for itself.
  std::string failure;
  if (!stop_filter_and_close_files(&failure)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 failure.c_str());
  }
  // Not exit: the exit-time clean-up of the window library would speak to
  // the lost display, and the other threads still run.
  end_process_now(1);
}

int connection_lost(Display*) {
  char note[512];
  std::snprintf(note, sizeof note, lost_display_note,
                program_invocation_short_name);
  end_after_lost_display(note);
}

int x_error(Display* display, XErrorEvent* error) {
  // A request about a resource that has gone changed nothing, and resources
  // go under us when their clients destroy them or end: a window manager
  // that crashed leaves the name of its check window on the root window for
  // every later run, and one that is replaced destroys the frame around our
  // window while the window library may still ask about it. Whose resource
  // it was cannot be told from its id: the server hands a client's range of
  // ids to the next connection, which may be the window library's. The
  // request's caller gets its failure from Xlib and goes on.
  if (about_a_missing_resource(
          kind_of_x_error(display->ext_procs, error->error_code)))
    return 0;

  // An extension's request (major codes from 128 on) is told by its minor
  // code too.
  char minor[32] = "";
  if (error->request_code >= 128)
    std::snprintf(minor, sizeof minor, ", minor %d", error->minor_code);
  char note[512];
  std::snprintf(note, sizeof note, refused_request_note,
                program_invocation_short_name, error->error_code,
                error->request_code, minor);
  end_after_lost_display(note);
}

}  // namespace

bool first_to_note_lost_display() { return !lost_display_noted.exchange(true); }

void end_in_order_when_display_lost() {
  XSetIOErrorHandler(connection_lost);
  XSetErrorHandler(x_error);
}

}  // namespace host
