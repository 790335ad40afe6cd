// The "Alert" box in which the screen and the window drawing report their
// own failures. Any thread; the caller waits until the box is closed.
#pragma once

namespace host {

// printf-style; the text is cut to twice the format's length plus 255 bytes.
[[gnu::format(printf, 1, 2)]] void alert_box(const char* format, ...);

}  // namespace host
