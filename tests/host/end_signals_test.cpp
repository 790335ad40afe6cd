// What an end signal does to a box: it ends an open one as closed without
// an answer, on the terminal too, and keeps any later one from being shown.
// The box is asked by box-asker, a process of its own with the end signals
// caught as in a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/time_scale.h"
#include "tests/host/errors/fake_dialog.h"

namespace {

using test_support::scaled;

struct end_signal {
  const char* name;
  int number;
};

void PrintTo(const end_signal& signal, std::ostream* out) {
  *out << signal.name;
}

std::string signal_name(const ::testing::TestParamInfo<end_signal>& signal) {
  return signal.param.name;
}

// Starts box-asker (with `argument` unless null), its standard output to
// `ready_end`, its standard input and error on the terminal `terminal_name`
// unless that is null. The test's PATH (a fake_dialogs folder) passes on.
pid_t start_asker(int ready_end, const char* terminal_name,
                  const char* argument) {
  const std::string path = test_support::launcher_path("box-asker");
  const pid_t child = fork();
  if (child != 0) return child;
  if (dup2(ready_end, STDOUT_FILENO) < 0) _exit(3);
  if (terminal_name != nullptr) {
    const int side = open(terminal_name, O_RDWR | O_NOCTTY);
    if (side < 0 || dup2(side, STDIN_FILENO) < 0 ||
        dup2(side, STDERR_FILENO) < 0)
      _exit(3);
  }
  char* const argv[] = {const_cast<char*>(path.c_str()),
                        const_cast<char*>(argument), nullptr};
  execv(argv[0], argv);
  _exit(3);
}

// The child's exit status, once it has ended within `limit`; -1 when it
// was still running then (it is killed) or ended otherwise.
int exit_status_within(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The answer a box gave, as a child's exit status.
constexpr int answered = 10;

// The asker's ready pipe: its write end goes to the asker, the read end
// stays here.
class ready_pipe {
 public:
  ready_pipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~ready_pipe() {
    for (int end : ends_)
      if (end >= 0) close(end);
  }
  ready_pipe(const ready_pipe&) = delete;
  ready_pipe& operator=(const ready_pipe&) = delete;
  int write_end() const { return ends_[1]; }
  // Once the asker is started: whether it has caught the end signals.
  bool ready() {
    close(ends_[1]);
    ends_[1] = -1;
    char byte = 0;
    return read(ends_[0], &byte, 1) == 1;
  }

 private:
  int ends_[2];
};

class EndSignalOnTerminal : public ::testing::TestWithParam<end_signal> {};

// No dialog tool: the box is a question on the terminal, which waits for a
// line of stdin. The signal ends it as closed without an answer.
TEST_P(EndSignalOnTerminal, EndsTheQuestionAsNo) {
  host_test::fake_dialogs no_tools;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string terminal_name = ptsname(terminal);

  ready_pipe ready;
  const pid_t child =
      start_asker(ready.write_end(), terminal_name.c_str(), nullptr);
  ASSERT_GE(child, 0);
  // The question has been asked once its prompt shows.
  std::string shown;
  const auto asked_by =
      std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
  while (shown.find("[Y/n] ") == std::string::npos &&
         std::chrono::steady_clock::now() < asked_by) {
    pollfd input = {terminal, POLLIN, 0};
    if (poll(&input, 1, 10) <= 0) continue;
    char piece[256];
    const ssize_t got = read(terminal, piece, sizeof piece);
    if (got <= 0) break;
    shown.append(piece, static_cast<std::size_t>(got));
  }
  kill(child, GetParam().number);
  const int status = exit_status_within(child, scaled(std::chrono::seconds(5)));
  close(terminal);
  ASSERT_NE(shown.find("[Y/n] "), std::string::npos) << shown;
  EXPECT_EQ(status, answered + 0) << "the question waited for an answer";
}

const end_signal end_signals[] = {
    {"Sigterm", SIGTERM}, {"Sigint", SIGINT}, {"Sighup", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalOnTerminal,
                         ::testing::ValuesIn(end_signals), signal_name);

// A box asked for after an end signal would hold the end that the signal
// asked for: it is not shown, and counts as closed without an answer.
TEST(EndSignals, NoBoxIsShownAfterOne) {
  host_test::fake_dialogs dialogs;
  dialogs.install("zenity", "exit 0");
  ready_pipe ready;
  const pid_t child =
      start_asker(ready.write_end(), nullptr, "--signal-first");
  ASSERT_GE(child, 0);
  EXPECT_TRUE(ready.ready());
  EXPECT_EQ(exit_status_within(child, scaled(std::chrono::seconds(20))),
            answered + 0);
  EXPECT_FALSE(dialogs.ran("zenity"));
}

// A tool that ignores SIGTERM does not keep the box, and the end, waiting.
TEST(EndSignals, EndABoxWhoseToolIgnoresTheSignal) {
  host_test::fake_dialogs dialogs;
  const std::string deaf = dialogs.folder() + "/deaf";
  dialogs.install("zenity",
                  "trap '' TERM; echo $$ > '" + deaf + "'; exec sleep 600");
  ready_pipe ready;
  const pid_t child = start_asker(ready.write_end(), nullptr, nullptr);
  ASSERT_GE(child, 0);
  EXPECT_TRUE(ready.ready());
  const auto deaf_by =
      std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
  while (access(deaf.c_str(), F_OK) != 0 &&
         std::chrono::steady_clock::now() < deaf_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGTERM);
  const int status = exit_status_within(child, scaled(std::chrono::seconds(5)));
  EXPECT_EQ(status, answered + 0) << "the box waited for an answer";
  if (status != answered) {
    // Left behind, deaf to the SIGTERM that the asker's end sent it.
    pid_t tool = 0;
    std::ifstream(deaf) >> tool;
    if (tool > 0) kill(tool, SIGKILL);
  }
}

// The signal comes at every moment of a box's start: before its tool is
// forked, between the fork and the record of its process, and once it runs.
// Whichever it is, the box ends at once as closed without an answer.
TEST(EndSignals, EndABoxWhateverTheMomentItStarts) {
#if defined(__SANITIZE_THREAD__)
  // Its runtime now and then never hands our handler a signal that comes
  // while the process forks (about one run in two hundred).
  GTEST_SKIP() << "ThreadSanitizer loses some signals that come in a fork";
#endif
  host_test::fake_dialogs dialogs;
  dialogs.install("zenity", "exec sleep 600");
  for (int step = 0; step < 40; ++step) {
    const auto delay = std::chrono::microseconds(250 * step);
    SCOPED_TRACE("signal " + std::to_string(delay.count()) + " us in");
    ready_pipe ready;
    const pid_t child = start_asker(ready.write_end(), nullptr, nullptr);
    ASSERT_GE(child, 0);
    const bool caught = ready.ready();
    std::this_thread::sleep_for(delay);
    kill(child, SIGTERM);
    const int status =
        exit_status_within(child, scaled(std::chrono::seconds(5)));
    ASSERT_TRUE(caught);
    EXPECT_EQ(status, answered + 0) << "the box waited for an answer";
  }
}

}  // namespace
