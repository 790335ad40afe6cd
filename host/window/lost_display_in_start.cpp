#include "host/window/lost_display_in_start.h"

#include <errno.h>  // program_invocation_short_name
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host/display_lost.h"

namespace host {
namespace {

// Set before the handlers are installed; the handlers only read them.
int connection_descriptor = -1;
char message[512];
std::size_t message_length = 0;
struct sigaction previous_segv;
struct sigaction previous_bus;

// Whether the server has closed our connection. What it sent before, which
// nobody reads any more, is drained on the way. Async-signal-safe.
bool server_has_gone() {
  char unread[4096];
  for (;;) {
    const ssize_t got =
        recv(connection_descriptor, unread, sizeof unread, MSG_DONTWAIT);
    if (got > 0) continue;
    if (got == 0) return true;
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

void fault_in_start(int signal_number, siginfo_t* info, void*) {
  if (connection_descriptor >= 0 && server_has_gone()) {
    if (first_to_note_lost_display()) {
      // Nowhere left to report a failing stderr to.
      [[maybe_unused]] const ssize_t written =
          write(STDERR_FILENO, message, message_length);
    }
    _exit(1);
  }
  // Not ours: the handler from before takes the fault, met again when the
  // faulting instruction runs again; a signal that a process sent is sent
  // again.
  sigaction(signal_number,
            signal_number == SIGSEGV ? &previous_segv : &previous_bus,
            nullptr);
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

}  // namespace

lost_display_in_start::lost_display_in_start(Display* connection) {
  connection_descriptor =
      connection == nullptr ? -1 : ConnectionNumber(connection);
  const int length = std::snprintf(message, sizeof message, lost_display_note,
                                   program_invocation_short_name);
  message_length = std::min(static_cast<std::size_t>(std::max(length, 0)),
                            sizeof message - 1);
  struct sigaction action = {};
  action.sa_sigaction = fault_in_start;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previous_segv);
  sigaction(SIGBUS, &action, &previous_bus);
}

lost_display_in_start::~lost_display_in_start() {
  sigaction(SIGSEGV, &previous_segv, nullptr);
  sigaction(SIGBUS, &previous_bus, nullptr);
  connection_descriptor = -1;
}

}  // namespace host
