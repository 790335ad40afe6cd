// Runs a program with SIGCHLD set to be ignored, as some launchers leave
// it: the setting passes through exec to the program.
//   with-child-signal-ignored PROGRAM [ARGUMENT...]
#include <signal.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
    return 127;
  }
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGCHLD, &action, nullptr) != 0) {
    std::perror("sigaction");
    return 127;
  }
  execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
