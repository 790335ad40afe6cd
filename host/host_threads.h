// The program host's own threads beside filter_thread.
#pragma once

namespace host {

// Passes of one millisecond until the orderly end begins; this program has
// no timed events.
void timer_thread(void*);

// Passes of about 16 ms: the watch for the end, and a picture of the text
// screen on every second pass.
void main_loop_thread(void*);

// Passes of about 16 ms: the watch over an end that was asked for (an end
// signal, the window's close) and is held past its bound.
void end_watch_thread(void*);

}  // namespace host
