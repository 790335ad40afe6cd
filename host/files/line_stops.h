// The bytes at which a line of an input stops: CR and LF, which end it, and
// byte 26, which ends the data. Thread: any (pure functions).
#pragma once

#include <cstddef>

namespace host {

constexpr unsigned char line_feed = 10;
constexpr unsigned char carriage_return = 13;
constexpr unsigned char end_of_data_byte = 26;

constexpr bool stops_line(unsigned char byte) {
  return byte == line_feed || byte == carriage_return ||
         byte == end_of_data_byte;
}

// The byte that belongs to a line end begun by `first` (CR or LF) when it
// comes next: the other one of the two.
constexpr unsigned char line_end_partner(unsigned char first) {
  return first == carriage_return ? line_feed : carriage_return;
}

// The offset of the first CR, LF or 26 in data[from, length), or length.
std::size_t find_line_stop(const char* data, std::size_t from,
                           std::size_t length);

}  // namespace host
