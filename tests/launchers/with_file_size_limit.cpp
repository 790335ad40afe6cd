// Runs a program under a file-size limit, as `ulimit -f` in a shell or a
// service's limit leaves it: no file it writes may grow past BYTES, and
// SIGXFSZ is at its default action, so that a write past the limit ends a
// program that has not chosen otherwise. Both pass through exec.
//   with-file-size-limit BYTES PROGRAM [ARGUMENT...]
// Only the soft limit is lowered: the hard one stays, so that a test
// without CAP_SYS_RESOURCE may raise the limit of the running program
// again (prlimit(2) on its pid).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BYTES PROGRAM [ARGUMENT...]\n", argv[0]);
    return 127;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long bytes = std::strtoull(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "%s: not a number of bytes: %s\n", argv[0], argv[1]);
    return 127;
  }
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
    std::perror("getrlimit");
    return 127;
  }
  limit.rlim_cur = bytes;
  // Fails when the hard limit is lower: the run would not be under the
  // limit asked for.
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    std::perror("setrlimit");
    return 127;
  }
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGXFSZ, &action, nullptr) != 0) {
    std::perror("sigaction");
    return 127;
  }
  // Blocked, the signal would stay pending and not end the program: the
  // run would not be the one a shell gives.
  sigset_t xfsz;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  sigprocmask(SIG_UNBLOCK, &xfsz, nullptr);
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
