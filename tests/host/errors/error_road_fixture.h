// A fixture for tests of the statement check and the error prompt: the
// shared flags start and end clear, ending the filter thread throws to the
// test, and dialog tools are fakes.
#pragma once

#include <gtest/gtest.h>

#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"
#include "host/errors/statement_check.h"
#include "tests/host/errors/fake_dialog.h"

namespace host_test {

// Thrown where filter_thread would have ended.
struct filter_thread_ended {};

class ErrorRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    previous_end_ =
        host::install_end_filter_thread([] { throw filter_thread_ended{}; });
  }
  void TearDown() override {
    host::install_end_filter_thread(previous_end_);
    reset();
  }

  static void reset() {
    host::pending_error = 0;
    host::event_pending.store(false);
    host::stop_request.store(false);
    host::shutdown_started.store(false);
  }

  fake_dialogs dialogs_;

 private:
  host::end_filter_thread_function previous_end_ = nullptr;
};

}  // namespace host_test
