// The three programs as the tests see them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace test_programs {

struct program {
  std::string name;
  std::string suffix;
  int words;
  std::string write_statement;  // the number its write errors are shown at
};

inline const std::vector<program> programs = {
    {"filter-tetragrams", "_filtered-tetragrams.txt", 4, "43"},
    {"filter-trigrams", "_filtered-trigrams.txt", 3, "39"},
    {"filter-bigrams", "_filtered-bigrams.txt", 2, "35"},
};
inline const program& bigrams = programs[2];

// For tests run once per program: its name in messages, and in the test's
// name with "_" for "-", which a test name cannot hold.
inline void PrintTo(const program& tested, std::ostream* out) {
  *out << tested.name;
}
inline std::string program_name(
    const ::testing::TestParamInfo<program>& tested) {
  std::string name = tested.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

// The error prompt's message: "Line: N (in main module)\nTEXT\nContinue?".
inline std::string prompt_message(const std::string& statement,
                                  const std::string& text) {
  return "Line: " + statement + " (in main module)\n" + text + "\nContinue?";
}

}  // namespace test_programs
