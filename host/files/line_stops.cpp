#include "host/files/line_stops.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace host {

std::size_t find_line_stop(const char* data, std::size_t from,
                           std::size_t length) {
  std::size_t at = from;
  // Lines are short and many, so eight bytes are tested at a time.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    while (length - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      // The high bit of each byte below 27; a borrow can add false flags
      // only above a true one, so the lowest flag is exact.
      const std::uint64_t below_27 = (word - ones * 27) & ~word & high_bits;
      if (below_27 == 0) {
        at += 8;
        continue;
      }
      at += static_cast<std::size_t>(std::countr_zero(below_27)) / 8;
      if (stops_line(static_cast<unsigned char>(data[at]))) return at;
      ++at;
    }
  }
  while (at < length && !stops_line(static_cast<unsigned char>(data[at]))) {
    ++at;
  }
  return at;
}

}  // namespace host
