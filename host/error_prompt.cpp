// Placeholder until the error prompt lands.
#include "host/error_prompt.h"

#include "host/run_time_error.h"

namespace host {

void error_prompt(std::uint32_t) { pending_error = 0; }

}  // namespace host
