// Requests that other threads hand to main_thread, which owns the window.
#pragma once

#include <cstdint>
#include <memory>

#include "host/completion.h"

namespace host {

// A request carried out on main_thread. A request made with a completion
// stays its poster's: the poster waits on it (its destructor does) and then
// destroys it. One made without passes to the queue, which deletes it once
// it has run.
class glut_message {
 public:
  explicit glut_message(bool with_completion);
  glut_message(const glut_message&) = delete;
  glut_message& operator=(const glut_message&) = delete;
  // Waits on the completion, when there is one.
  virtual ~glut_message();

  // Carries the request out. REQUIRES: main_thread.
  virtual void execute() = 0;

  completion* done() { return completion_.get(); }

 private:
  std::unique_ptr<completion> completion_;
};

// Ends the process with its status through the normal exit, so the window
// library's exit clean-up runs. Always made with a completion.
class glut_message_exit_program : public glut_message {
 public:
  explicit glut_message_exit_program(std::int32_t exit_status);
  void execute() override;

 private:
  std::int32_t exit_status_;
};

// Appends `message` to window_requests and returns at once. Any thread; a
// poster that then waits on the message's completion must not be main_thread.
void post_window_request(glut_message* message);

// Runs every queued request in order, holding the queue's mutex throughout.
// REQUIRES: main_thread.
void run_window_requests();

}  // namespace host
