// The three programs as the tests see them.
#pragma once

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

// The error prompt's message: "Line: N (in main module)\nTEXT\nContinue?".
inline std::string prompt_message(const std::string& statement,
                                  const std::string& text) {
  return "Line: " + statement + " (in main module)\n" + text + "\nContinue?";
}

}  // namespace test_programs
