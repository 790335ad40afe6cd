#include "host/errors/alert_box.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/errors/message_box.h"

namespace host {

void alert_box(const char* format, ...) {
  const std::size_t size = 2 * std::strlen(format) + 255;
  // malloc rather than new: a buffer that cannot be had means no box, not
  // the out-of-memory end that the new-handler would make of it.
  const std::unique_ptr<char, decltype(&std::free)> text(
      static_cast<char*>(std::malloc(size)), &std::free);
  if (!text) return;

  va_list values;
  va_start(values, format);
  // A longer text is cut to fit; vsnprintf keeps the terminating zero.
  const int written = std::vsnprintf(text.get(), size, format, values);
  va_end(values);
  if (written < 0) return;

  message_box("Alert", text.get(), "ok", "error", 1);
}

}  // namespace host
