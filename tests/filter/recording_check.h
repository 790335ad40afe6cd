// A statement check for tests that records every number it is given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/errors/statement_check.h"

namespace filter_test {

inline std::vector<std::uint32_t> recorded_checks;

inline void record_check(std::uint32_t statement_number) {
  recorded_checks.push_back(statement_number);
}

// Makes every check call record_check for the length of a test, and puts
// the real check and a clear flag back afterwards.
class RecordingChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded_checks.clear();
    previous_ = host::install_statement_check(record_check);
    host::event_pending.store(true);
  }
  void TearDown() override {
    host::event_pending.store(false);
    host::install_statement_check(previous_);
    recorded_checks.clear();
  }

 private:
  host::statement_check_function previous_ = nullptr;
};

}  // namespace filter_test
