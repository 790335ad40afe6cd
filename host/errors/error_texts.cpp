// The one table of error numbers and their texts.
#include "host/errors/error_texts.h"

namespace host {

// Maps each number named in error_numbers.h to its text by a switch; the views point at string
// literals, so they stay valid for the whole run.
std::string_view error_text(std::uint32_t number) {
  switch (number) {
    case 5:
      return "Illegal function call";
    case 7:
      return "Out of memory";
    case 51:
      return "Internal error";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 54:
      return "Bad file mode";
    case 55:
      return "File already open";
    case 62:
      return "Input past end of file";
    case 64:
      return "Bad file name";
    case 70:
      return "Permission denied";
    case 75:
      return "Path/File access error";
    case 258:
      return "Invalid handle";
    // Any other number, 0 included, gets this text instead of a failure, so the error prompt
    // always has a line to show.
    default:
      return "Unprintable error";
  }
}

}  // namespace host
