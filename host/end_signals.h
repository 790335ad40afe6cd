// Interrupt, termination and hang-up signals end the run as closing the
// window does, so every line written so far reaches the output whole.
#pragma once

namespace host {

void catch_end_signals();

}  // namespace host
