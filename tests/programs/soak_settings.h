// The settings of the tests that end runs at random moments:
// NGRAM_SOAK_RUNS, the runs per way of ending (tools/soak.sh sets it), and
// NGRAM_SOAK_SEED, the seed of the moments.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace soak_settings {

inline std::uint64_t number_from_environment(const char* variable,
                                             std::uint64_t otherwise) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return otherwise;
  return std::strtoull(text, nullptr, 10);
}

inline std::uint64_t runs() {
  return number_from_environment("NGRAM_SOAK_RUNS", 3);
}

inline std::uint64_t seed() {
  return number_from_environment("NGRAM_SOAK_SEED", 7);
}

}  // namespace soak_settings
