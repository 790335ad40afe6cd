#include "support/time_scale.h"

#include <cstdlib>

namespace test_support {

double time_factor() {
  // NGRAM_TEST_TIME_FACTOR, when set, replaces the machine's factor.
  static const double factor = [] {
    double machine = 1.0;
    if (const char* given = std::getenv("NGRAM_TEST_TIME_FACTOR")) {
      const double value = std::atof(given);
      if (value > 0) machine = value;
    }
    const double build = BUILD_TIME_FACTOR;
    const double product = build * machine;
    return product < 1.0 ? 1.0 : product;
  }();
  return factor;
}

}  // namespace test_support
