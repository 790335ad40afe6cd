// The program host's own threads beside filter_thread.
#pragma once

namespace host {

// Passes of one millisecond until the orderly end begins; this program has
// no timed events.
void timer_thread(void*);

// Passes of about 16 ms: the watch for the end, and a picture of the text
// screen on every second pass.
void main_loop_thread(void*);

}  // namespace host
