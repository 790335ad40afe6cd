// The error prompt: names the pending error and the statement, and asks
// whether the run goes on.
#include "host/errors/error_prompt.h"

#include <atomic>
#include <string>

#include "host/errors/error_texts.h"
#include "host/errors/message_box.h"
#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"

namespace host {
namespace {

// The argument vector's first entry. Written by the start-up on main_thread
// before filter_thread starts (the thread's start publishes it), read by the
// prompt on filter_thread.
std::string& remembered_first_argument() {
  static std::string first_argument;
  return first_argument;
}

}  // namespace

std::string program_file_name(std::string_view first_argument) {
  const std::size_t last_separator = first_argument.find_last_of("/\\");
  if (last_separator == std::string_view::npos)
    return std::string(first_argument);
  return std::string(first_argument.substr(last_separator + 1));
}

void remember_first_argument(const char* first_argument) {
  remembered_first_argument() = first_argument == nullptr ? "" : first_argument;
}

std::string error_prompt_title(std::uint32_t error_number,
                               std::string_view file_name) {
  std::string title = "Unhandled Error #";
  title += std::to_string(error_number);
  title += " - ";
  title += file_name;
  return title;
}

std::string error_prompt_message(std::uint32_t error_number,
                                 std::uint32_t statement_number) {
  std::string message = "Line: ";
  message += std::to_string(statement_number);
  message += " (in main module)\n";
  message += error_text(error_number);
  message += "\nContinue?";
  return message;
}

void error_prompt(std::uint32_t statement_number) {
  std::string title;
  std::string message;
  {
    // Without memory for its own texts the prompt ends the run without a
    // box rather than with a second, critical one.
    const quiet_out_of_memory quiet;
    title = error_prompt_title(pending_error,
                               program_file_name(remembered_first_argument()));
    message = error_prompt_message(pending_error, statement_number);
  }
  const int answer =
      message_box(title.c_str(), message.c_str(), "yesno", "error", 1);
  if (answer == 0 || answer == 2) {
    // Ends the run as its end statement does; the error stays pending and
    // nothing acts on it any more.
    stop_request.store(true, std::memory_order_release);
    end_filter_thread();
  }
  pending_error = 0;
}

}  // namespace host
