// The main routine of the three programs: builds the letter-run table,
// shapes the text screen, opens the input and the output, filters every line
// and hands over to the orderly end. Thread: filter_thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "filter/build_parameters.h"

namespace filter {

// Runs the filter with the parameters of one program; never returns (the
// end statement ends filter_thread). The argument is a build_parameters*,
// so that the start-up can run it as a thread routine.
[[noreturn]] void run_filter(const build_parameters& parameters);
void run_filter_thread(void* parameters);

}  // namespace filter
