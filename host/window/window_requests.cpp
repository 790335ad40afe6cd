#include "host/window/window_requests.h"

#include <cstdlib>
#include <deque>
#include <mutex>

namespace host {
namespace {

struct request_queue {
  std::mutex mutex;
  std::deque<glut_message*> messages;  // guarded by mutex
};

// Made before main runs and never destroyed: the exit request ends the
// process from inside run_window_requests with the mutex held, and the
// exit-time destructors must not tear the queue down under it.
request_queue& window_requests = *new request_queue;

}  // namespace

glut_message::glut_message(bool with_completion)
    : completion_(with_completion ? std::make_unique<completion>() : nullptr) {}

glut_message::~glut_message() {
  if (completion_) completion_->wait();
}

glut_message_exit_program::glut_message_exit_program(std::int32_t exit_status)
    : glut_message(true), exit_status_(exit_status) {}

void glut_message_exit_program::execute() {
  // The normal exit, not _exit: the window library's exit clean-up has to
  // run to take the window down.
  std::exit(exit_status_);
}

void post_window_request(glut_message* message) {
  std::lock_guard<std::mutex> lock(window_requests.mutex);
  window_requests.messages.push_back(message);
}

void run_window_requests() {
  std::lock_guard<std::mutex> lock(window_requests.mutex);
  while (!window_requests.messages.empty()) {
    glut_message* const message = window_requests.messages.front();
    window_requests.messages.pop_front();
    message->execute();
    // Once signalled the message is its poster's again and may be gone at
    // once, so it is not touched after signal().
    if (completion* const done = message->done()) {
      done->signal();
    } else {
      delete message;
    }
  }
}

}  // namespace host
