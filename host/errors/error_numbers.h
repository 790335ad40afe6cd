// The numbers of the run-time errors that this program's operations raise,
// by name; their texts are in error_texts.cpp.
#pragma once

#include <cstdint>

namespace host {

constexpr std::int32_t illegal_function_call = 5;
constexpr std::int32_t out_of_memory = 7;
constexpr std::int32_t internal_error = 51;
constexpr std::int32_t bad_file_name_or_number = 52;
constexpr std::int32_t file_not_found = 53;
constexpr std::int32_t bad_file_mode = 54;
constexpr std::int32_t file_already_open = 55;
constexpr std::int32_t input_past_end_of_file = 62;
constexpr std::int32_t bad_file_name = 64;
constexpr std::int32_t permission_denied = 70;
constexpr std::int32_t path_file_access_error = 75;
constexpr std::int32_t invalid_handle = 258;

}  // namespace host
