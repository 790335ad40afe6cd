#include "support/virtual_display.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "support/time_scale.h"

extern char** environ;

namespace test_support {

virtual_display::virtual_display(const std::string& screen,
                                 const std::vector<std::string>& extra) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return;
  const std::string fd = std::to_string(pipe_ends[1]);
  std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0",
                                    screen, "-noreset", "-nolisten", "tcp"};
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned =
      posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    server_ = -1;
    close(pipe_ends[0]);
    return;
  }
  // The server writes its display number and a newline once it is ready:
  // well within a second on a quiet machine. One that has said nothing
  // long after is ended, and the test says that Xvfb did not start.
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline =
      clock::now() + scaled(std::chrono::seconds(10));
  std::string number;
  bool ready = false;
  while (!ready) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - clock::now());
    if (left.count() <= 0) break;
    pollfd readable{pipe_ends[0], POLLIN, 0};
    const int events = poll(&readable, 1, static_cast<int>(left.count()));
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) break;
    char c;
    if (read(pipe_ends[0], &c, 1) != 1) break;
    ready = c == '\n';
    if (!ready) number += c;
  }
  close(pipe_ends[0]);
  if (!ready || number.empty()) {
    end_server(SIGKILL);
    return;
  }
  name_ = ":" + number;
}

virtual_display::~virtual_display() { end_server(SIGTERM); }

void virtual_display::end_server(int signal_number) {
  if (server_ <= 0) return;
  kill(server_, signal_number);
  // A stopped server takes no signal but SIGKILL until it goes on.
  kill(server_, SIGCONT);
  int status;
  waitpid(server_, &status, 0);
  server_ = -1;
}

void virtual_display::stop_server() {
  if (server_ > 0) kill(server_, SIGSTOP);
}

void virtual_display::resume_server() {
  if (server_ > 0) kill(server_, SIGCONT);
}

}  // namespace test_support
