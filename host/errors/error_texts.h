// The standard texts of the numbered run-time errors, all in one table.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// The text of error `number`; "Unprintable error" for a number that no
// operation of this program raises.
std::string_view error_text(std::uint32_t number);

}  // namespace host
