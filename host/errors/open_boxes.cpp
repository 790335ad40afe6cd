// The dialog tools' processes. A box left on the screen after its program
// has gone looks like a program still waiting for an answer, so each tool
// asks the kernel for SIGTERM when its parent ends, however that ends, and
// the roads that end the process with _Exit end the open boxes first.
//
// posix_spawn cannot ask for that signal on the child's behalf; the tools
// are therefore started with fork and exec. The child of a threaded process
// may only make async-signal-safe calls until exec, since another thread
// may have held a lock (malloc's, stdio's) at the fork: everything it needs
// is prepared before.
#include "host/errors/open_boxes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {
namespace {

// The pids of the tools that run, 0 in a free slot. The thread that started
// a tool claims a slot for it and frees the slot once the tool has ended but
// before reaping it: while a pid stands here it is taken, if only by a
// zombie, so a signal to it reaches no stranger. end_open_boxes reads every
// slot, from any thread. More boxes at once than slots only lose the early
// SIGTERM; the one at the process's end still comes.
constexpr int slot_count = 16;
std::atomic<pid_t> tool_pids[slot_count];
static_assert(std::atomic<pid_t>::is_always_lock_free,
              "end_open_boxes may only touch lock-free atomics");

// Set by end_open_boxes before it reads the slots; read by a box's thread
// after it frees its slot. Both orders are sequentially consistent, so a pid
// that end_open_boxes read is never reaped (and reused) under it.
std::atomic<bool> boxes_ending{false};

int claim_slot(pid_t pid) {
  for (int slot = 0; slot < slot_count; ++slot) {
    pid_t free_slot = 0;
    if (tool_pids[slot].compare_exchange_strong(free_slot, pid)) return slot;
  }
  return -1;
}

void free_slot(int slot) {
  if (slot >= 0) tool_pids[slot].store(0);
}

// What the child needs between fork and exec, prepared before the fork.
struct child_plan {
  char* const* argv;
  char* const* envp;
  int input_end;
  int output_end;
  int error_end;  // receives errno when exec fails
  pid_t parent;
  sigset_t no_signals;
};

bool move_descriptor(int from, int to) {
  // dup2 onto itself would keep close-on-exec: clear the flag instead.
  if (from == to) return fcntl(from, F_SETFD, 0) == 0;
  return dup2(from, to) == to;
}

// Async-signal-safe calls only.
[[noreturn]] void become_tool(const child_plan& plan) {
  // The check after the request catches a parent that ended before it.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != plan.parent)
    _exit(127);
  // A tool starts as a fresh process would: no signal blocked (a thread of
  // ours may block some), and SIGTERM ends it even where our launcher had it
  // ignored, since that is how it is told to go.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &default_action, nullptr);
  sigprocmask(SIG_SETMASK, &plan.no_signals, nullptr);
  int error = 0;
  if ((plan.input_end >= 0 && !move_descriptor(plan.input_end, STDIN_FILENO)) ||
      (plan.output_end >= 0 &&
       !move_descriptor(plan.output_end, STDOUT_FILENO))) {
    error = errno;
  } else {
    execvpe(plan.argv[0], plan.argv, plan.envp);
    error = errno;
  }
  // A failed write leaves the parent taking the tool for started; it then
  // sees status 127, which no tool gives as an answer.
  [[maybe_unused]] const ssize_t written =
      write(plan.error_end, &error, sizeof error);
  _exit(127);
}

// Whether the child's exec failed: its error pipe then holds the errno;
// exec closes it empty.
bool exec_failed(int error_end) {
  int error = 0;
  for (;;) {
    const ssize_t got = read(error_end, &error, sizeof error);
    if (got < 0 && errno == EINTR) continue;
    return got == static_cast<ssize_t>(sizeof error);
  }
}

bool has_ended(pid_t pid) {
  siginfo_t info = {};
  if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR;  // already reaped by the box's thread
  return info.si_pid == pid;
}

bool before(const timespec& deadline) {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec < deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec < deadline.tv_nsec);
}

}  // namespace

tool_outcome run_box_tool(char* const argv[], char* const envp[], int input_end,
                          int output_end) {
  int error_ends[2];
  if (pipe2(error_ends, O_CLOEXEC) != 0) return {};
  child_plan plan = {argv,          envp,     input_end, output_end,
                     error_ends[1], getpid(), {}};
  sigemptyset(&plan.no_signals);

  const pid_t child = fork();
  if (child == 0) become_tool(plan);
  close(error_ends[1]);
  if (child < 0) {
    close(error_ends[0]);
    return {};
  }
  const int slot = claim_slot(child);
  tool_outcome outcome;
  outcome.started = !exec_failed(error_ends[0]);
  close(error_ends[0]);

  // Waits without reaping, so that the pid stays taken until its slot is
  // free.
  siginfo_t info = {};
  bool ended = false;
  for (;;) {
    if (waitid(P_PID, child, &info, WEXITED | WNOWAIT) == 0) {
      ended = true;
      break;
    }
    // Anything but an interruption (a SIGCHLD set to be ignored, say) leaves
    // the child's answer unknown: no answer.
    if (errno != EINTR) break;
  }
  free_slot(slot);
  if (!boxes_ending.load()) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (ended && info.si_code == CLD_EXITED) {
    outcome.exited = true;
    outcome.status = info.si_status;
  }
  return outcome;
}

void end_open_boxes() {
  boxes_ending.store(true);
  pid_t ended[slot_count];
  int count = 0;
  for (std::atomic<pid_t>& slot : tool_pids) {
    const pid_t pid = slot.load();
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    ended[count++] = pid;
  }
  timespec deadline = {};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_nsec += 500'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_nsec -= 1'000'000'000;
    ++deadline.tv_sec;
  }
  for (int i = 0; i < count; ++i) {
    while (!has_ended(ended[i]) && before(deadline)) {
      const timespec pause = {0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
    // A tool deaf to SIGTERM goes all the same.
    if (!has_ended(ended[i])) kill(ended[i], SIGKILL);
  }
}

}  // namespace host
