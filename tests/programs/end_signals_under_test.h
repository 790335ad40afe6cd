// The signals that end a run, as the tests name them.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

namespace test_programs {

struct end_signal {
  const char* name;
  int number;
};

inline void PrintTo(const end_signal& signal, std::ostream* out) {
  *out << signal.name;
}

inline std::string signal_name(
    const ::testing::TestParamInfo<end_signal>& signal) {
  return signal.param.name;
}

inline constexpr end_signal end_signals[] = {
    {"Sigterm", SIGTERM}, {"Sigint", SIGINT}, {"Sighup", SIGHUP}};

}  // namespace test_programs
