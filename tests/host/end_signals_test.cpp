#include "host/end_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "host/errors/message_box.h"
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

// In a child of the test: the end signals caught as in a run, whatever the
// test inherited (a launcher may leave some ignored, and those stay so).
void catch_end_signals_in_child() {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
  host::catch_end_signals();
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

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int side = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
    if (side < 0 || dup2(side, STDIN_FILENO) < 0 ||
        dup2(side, STDERR_FILENO) < 0)
      _exit(3);
    catch_end_signals_in_child();
    _exit(answered + host::message_box("Unhandled Error #53 - f", "M",
                                       "yesno", "error", 1));
  }
  // The question has been asked once its prompt shows.
  std::string shown;
  const auto asked_by =
      std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
  while (shown.find("[Y/n] ") == std::string::npos &&
         std::chrono::steady_clock::now() < asked_by) {
    pollfd ready = {terminal, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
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
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    catch_end_signals_in_child();
    raise(SIGTERM);
    _exit(answered + host::message_box("Critical Error #2", "Out of memory",
                                       "ok", "error", 1));
  }
  EXPECT_EQ(exit_status_within(child, scaled(std::chrono::seconds(20))),
            answered + 0);
  EXPECT_FALSE(dialogs.ran("zenity"));
}

// The signal comes at every moment of a box's start: before its tool is
// forked, between the fork and the record of its process, and once it runs.
// Whichever it is, the box ends at once as closed without an answer.
TEST(EndSignals, EndABoxWhateverTheMomentItStarts) {
  host_test::fake_dialogs dialogs;
  dialogs.install("zenity", "exec sleep 600");
  for (int step = 0; step < 40; ++step) {
    const auto delay = std::chrono::microseconds(250 * step);
    SCOPED_TRACE("signal " + std::to_string(delay.count()) + " us in");
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      catch_end_signals_in_child();
      const char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      _exit(answered + host::message_box("Unhandled Error #53 - f", "M",
                                         "yesno", "error", 1));
    }
    close(ready[1]);
    char byte = 0;
    const bool caught = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    std::this_thread::sleep_for(delay);
    kill(child, SIGTERM);
    const int status =
        exit_status_within(child, scaled(std::chrono::seconds(5)));
    ASSERT_TRUE(caught);
    EXPECT_EQ(status, answered + 0) << "the box waited for an answer";
  }
}

}  // namespace
