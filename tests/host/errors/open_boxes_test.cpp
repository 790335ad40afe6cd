#include "host/errors/open_boxes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/errors/message_box.h"
#include "support/time_scale.h"
#include "tests/host/errors/fake_dialog.h"

namespace {

using test_support::scaled;

bool wait_for(const auto& holds, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Gone, or a zombie that nobody has reaped yet: either way no box.
bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  stat >> pid_field >> name >> state;
  return state == "Z" || state == "X";
}

// Exit status 0 when the box's tool had ended by the time end_open_boxes
// returned, 4 when it still ran.
void end_boxes_and_exit(int) {
  host::end_open_boxes();
  siginfo_t info = {};
  const bool tool_ended =
      waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid != 0;
  _exit(tool_ended ? 0 : 4);
}

// A process of the test shows a box whose tool would stay for ten minutes;
// once that process has ended, however it ended, the tool has gone too.
TEST(OpenBoxes, NoToolOutlivesTheProcessThatShowedIt) {
  const struct {
    const char* road;
    bool ends_open_boxes;  // else killed outright
  } cases[] = {
      {"end_open_boxes, then _exit", true},
      {"killed outright", false},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.road);
    host_test::fake_dialogs dialogs;
    const std::string pid_file = dialogs.folder() + "/tool-pid";
    dialogs.install("zenity", "echo $$ > '" + pid_file + ".new'; mv '" +
                                  pid_file + ".new' '" + pid_file +
                                  "'; exec sleep 600");

    const pid_t shower = fork();
    ASSERT_GE(shower, 0);
    if (shower == 0) {
      // A road that ends the process comes on another thread while this
      // one waits for the answer; a signal handler stands in for it.
      signal(SIGUSR1, end_boxes_and_exit);
      host::message_box("Unhandled Error #53 - f", "M", "yesno", "error", 1);
      _exit(3);
    }
    const bool tool_started =
        wait_for([&] { return std::filesystem::exists(pid_file); },
                 scaled(std::chrono::seconds(20)));
    pid_t tool = 0;
    std::ifstream(pid_file) >> tool;
    kill(shower, one.ends_open_boxes ? SIGUSR1 : SIGKILL);
    int status = 0;
    waitpid(shower, &status, 0);
    ASSERT_TRUE(tool_started);
    ASSERT_GT(tool, 0);
    if (one.ends_open_boxes) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "ended with the box still open: " << status;
    }

    EXPECT_TRUE(wait_for([&] { return process_gone(tool); },
                         scaled(std::chrono::seconds(5))));
    if (!process_gone(tool)) kill(tool, SIGKILL);
  }
}

}  // namespace
