// The letter-run table: for each letter a to z, that letter written four
// times. Built once at the start of the filter and only read afterwards.
// Thread: filter_thread.
#pragma once

#include <array>
#include <string>

namespace filter {

constexpr int run_length = 4;

// Entries 1 to 26 live at indices 0 to 25: index i holds letter 'a' + i
// written run_length times once build_letter_runs has run.
inline std::array<std::string, 26> letter_runs;

// Statements 11 to 13: fills letter_runs, with their checks.
void build_letter_runs();

}  // namespace filter
