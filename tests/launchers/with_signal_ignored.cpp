// Runs a program with one of the end signals ignored, as nohup leaves
// SIGHUP and a shell leaves SIGINT for a background job; the setting passes
// through exec. The other end signals get their default action, whatever
// the test itself inherited.
//   with-signal-ignored SIGNAL_NUMBER PROGRAM [ARGUMENT...]
// SIGNAL_NUMBER 0 ignores none.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SIGNAL_NUMBER PROGRAM [ARGUMENT...]\n",
                 argv[0]);
    return 127;
  }
  const int ignored = std::atoi(argv[1]);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = signal_number == ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal_number, &action, nullptr) != 0) {
      std::perror("sigaction");
      return 127;
    }
  }
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
