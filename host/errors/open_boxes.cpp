// The dialog tools' processes. A box left on the screen after its program
// has gone looks like a program still waiting for an answer, so each tool
// asks the kernel for SIGTERM when its parent ends, however that ends, and
// the roads that end the process with _Exit end the open boxes first. A box
// must not hold the end either: an end signal ends the open tools from its
// handler and refuses every later box.
//
// posix_spawn cannot ask for that signal on the child's behalf; the tools
// are therefore started with fork and exec. The child of a threaded process
// may only make async-signal-safe calls until exec, since another thread
// may have held a lock (malloc's, stdio's) at the fork: everything it needs
// is prepared before.
#include "host/errors/open_boxes.h"

#include <fcntl.h>
#include <pthread.h>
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

// Set for good by refuse_boxes and end_open_boxes before they read the
// slots; read by a box's thread after it claims its slot (a tool that the
// scan may have missed is ended there) and after it frees the slot (a pid
// that the scan may have read is not reaped, so never reused under it). The
// flag and the slots are all sequentially consistent, so that of the scan
// and the thread one always sees the other.
std::atomic<bool> refused{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "refuse_boxes may only touch lock-free atomics");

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

// Sets the refusal, then sends SIGTERM to every tool that runs; writes their
// pids to `ended` (slot_count of them at most) and returns how many.
// Async-signal-safe.
int refuse_and_end(pid_t* ended) {
  refused.store(true);
  int count = 0;
  for (std::atomic<pid_t>& slot : tool_pids) {
    const pid_t pid = slot.load();
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    ended[count++] = pid;
  }
  return count;
}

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
  // A tool starts as a fresh process would. Every signal is blocked here
  // (run_box_tool forked so), and our handlers go before any is let in: one
  // that ran here would act on this copy of our state, and a SIGTERM sent
  // to end the tool would not end it. SIGTERM ends it even where our
  // launcher had it ignored, since that is how it is told to go; SIGPIPE
  // and SIGXFSZ, which we ignore, end it as they would any other program.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction current = {};
    // Numbers the system keeps for itself are refused here; they need
    // nothing.
    if (sigaction(number, nullptr, &current) != 0) continue;
    const bool caught =
        current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
    if (caught || number == SIGTERM || number == SIGPIPE ||
        number == SIGXFSZ)
      sigaction(number, &default_action, nullptr);
  }
  // No signal blocked, whatever the thread that forked blocks.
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

// How long a tool told to go with SIGTERM has before it gets SIGKILL.
constexpr long grace_nanoseconds = 500'000'000;

timespec from_now(long nanoseconds) {
  timespec moment = {};
  clock_gettime(CLOCK_MONOTONIC, &moment);
  moment.tv_nsec += nanoseconds;
  if (moment.tv_nsec >= 1'000'000'000) {
    moment.tv_nsec -= 1'000'000'000;
    ++moment.tv_sec;
  }
  return moment;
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
  if (refused.load()) return {};
  int error_ends[2];
  if (pipe2(error_ends, O_CLOEXEC) != 0) return {};
  child_plan plan = {argv,          envp,     input_end, output_end,
                     error_ends[1], getpid(), {}};
  sigemptyset(&plan.no_signals);

  // The child starts with every signal blocked, until it has put our
  // handlers aside.
  sigset_t all_signals;
  sigset_t thread_signals;
  sigfillset(&all_signals);
  pthread_sigmask(SIG_SETMASK, &all_signals, &thread_signals);
  const pid_t child = fork();
  if (child == 0) become_tool(plan);
  pthread_sigmask(SIG_SETMASK, &thread_signals, nullptr);
  close(error_ends[1]);
  if (child < 0) {
    close(error_ends[0]);
    return {};
  }
  const int slot = claim_slot(child);
  // Refused since the check above, maybe after the refusal's scan of the
  // slots: this tool would hold the end, so it goes at once.
  if (refused.load()) kill(child, SIGTERM);
  tool_outcome outcome;
  outcome.started = !exec_failed(error_ends[0]);
  close(error_ends[0]);

  // Waits without reaping, so that the pid stays taken until its slot is
  // free. In short steps rather than one blocking wait, so that a refusal is
  // acted on here too: a tool still there some time after it (deaf to
  // SIGTERM) is killed rather than left to hold the end for good.
  siginfo_t info = {};
  bool ended = false;
  bool refusal_seen = false;
  timespec kill_deadline = {};
  for (;;) {
    info = {};
    if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == child) {
        ended = true;
        break;
      }
    } else if (errno != EINTR) {
      // A SIGCHLD set to be ignored, say: the child's answer is unknown, so
      // no answer.
      break;
    }
    if (refused.load()) {
      if (!refusal_seen) {
        refusal_seen = true;
        kill_deadline = from_now(grace_nanoseconds);
      } else if (!before(kill_deadline)) {
        kill(child, SIGKILL);
      }
    }
    const timespec step = {0, 10'000'000};
    nanosleep(&step, nullptr);
  }
  free_slot(slot);
  if (!refused.load()) {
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

void refuse_boxes() {
  pid_t ended[slot_count];
  refuse_and_end(ended);
}

bool boxes_refused() { return refused.load(); }

void end_open_boxes() {
  pid_t ended[slot_count];
  const int count = refuse_and_end(ended);
  const timespec deadline = from_now(grace_nanoseconds);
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
