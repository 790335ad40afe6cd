// Asks one Yes/No box with the end signals caught as in a run, in a process
// of its own (a sanitizer's runtime handles signals in a forked copy of a
// test only in part), and exits with 10 plus the answer:
//   box-asker [--signal-first]
// It writes one byte to its standard output once the signals are caught.
// With --signal-first it sends itself SIGTERM before it asks. Every end
// signal is first put back to its default action, whatever it inherited.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "host/end_signals.h"
#include "host/errors/message_box.h"

int main(int argc, char** argv) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
  host::catch_end_signals();
  const char ready = 1;
  if (write(STDOUT_FILENO, &ready, 1) != 1) return 3;
  if (argc > 1 && std::strcmp(argv[1], "--signal-first") == 0) raise(SIGTERM);
  return 10 + host::message_box("Unhandled Error #53 - f", "M", "yesno",
                                "error", 1);
}
