// The Yes/No box that reports a pending error at a statement's check.
// Thread: filter_thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The program's file name: the first argument as the system handed it over,
// from the byte after its last "/" or "\" to its end.
std::string program_file_name(std::string_view first_argument);

// Remembers the argument vector's first entry for program_file_name. Called
// once by the start-up (null or empty when the vector is empty).
void remember_first_argument(const char* first_argument);

// The box's title and message for error `error_number` at statement
// `statement_number`, exactly as the user sees them.
std::string error_prompt_title(std::uint32_t error_number,
                               std::string_view file_name);
std::string error_prompt_message(std::uint32_t error_number,
                                 std::uint32_t statement_number);

// Shows the box for pending_error. Returns only after Yes, with
// pending_error cleared; No (or a closed box) sets stop_request and ends
// filter_thread. REQUIRES: filter_thread, pending_error != 0.
void error_prompt(std::uint32_t statement_number);

}  // namespace host
