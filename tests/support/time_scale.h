// How long a test may wait for a program or a condition. Every limit in the
// tests is a base figure for an optimized build on a quiet machine, scaled
// by the factor of the build (a sanitizer build runs several times slower)
// and of the machine it runs on.
#pragma once

#include <chrono>

namespace test_support {

// The build's factor times the machine's; never below 1.
double time_factor();

template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> base) {
  const auto base_ms =
      std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(
          base);
  return std::chrono::milliseconds(
      static_cast<long long>(base_ms.count() * time_factor()));
}

}  // namespace test_support
