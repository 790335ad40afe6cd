// An Xvfb server of our own for tests that run the real programs, so tests
// can run in parallel and need no desktop.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

class virtual_display {
 public:
  // Starts Xvfb with one screen of `screen` (e.g. "3000x1600x24") and any
  // further arguments (e.g. "-extension", "GLX").
  explicit virtual_display(const std::string& screen = "3000x1600x24",
                           const std::vector<std::string>& extra = {});
  ~virtual_display();
  virtual_display(const virtual_display&) = delete;
  virtual_display& operator=(const virtual_display&) = delete;

  // ":N", or empty when the server could not be started.
  const std::string& name() const { return name_; }

  // Ends the server at once with `signal_number`, as a crash or the end of
  // a session would, and waits until it has gone.
  void end_server(int signal_number);

  // Stops the server (SIGSTOP) and lets it go on (SIGCONT): it keeps every
  // connection meanwhile and answers nothing, as a remote link that stalls.
  // One stopped when the test ends is let go on first, so that it ends.
  void stop_server();
  void resume_server();

 private:
  pid_t server_ = -1;
  std::string name_;
};

}  // namespace test_support
