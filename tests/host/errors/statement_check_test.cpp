/*
 * Drives host::statement_check through each state of the flags it reads, checking what it leaves
 * in event_pending, pending_error and stop_request and whether a zenity prompt appears. With
 * nothing pending it only clears the flag. An orderly end throws filter_thread_ended before any
 * prompt. A pending error prompts: Yes clears it, and No sets stop_request and throws.
 */
#include "host/errors/statement_check.h"

#include <gtest/gtest.h>

#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"
#include "tests/host/errors/error_road_fixture.h"

namespace {

using host_test::filter_thread_ended;
using host_test::holds;

class StatementCheck : public host_test::ErrorRoadTest {};

TEST_F(StatementCheck, ClearsTheFlagAndReturnsWhenNothingIsPending) {
  dialogs_.install("zenity", "exit 0");
  host::event_pending.store(true);

  host::statement_check(7);

  EXPECT_FALSE(host::event_pending.load());
  EXPECT_FALSE(dialogs_.ran("zenity"));
}

TEST_F(StatementCheck, OrderlyEndStopsTheThreadBeforeAnyPrompt) {
  dialogs_.install("zenity", "exit 0");
  host::raise_error(53);
  host::shutdown_started.store(true);

  EXPECT_THROW(host::statement_check(21), filter_thread_ended);

  EXPECT_FALSE(host::event_pending.load());
  EXPECT_FALSE(dialogs_.ran("zenity"));
  // Not shown and not cleared: nothing acts on it any more.
  EXPECT_EQ(host::pending_error, 53u);
}

TEST_F(StatementCheck, PendingErrorPromptsAndYesGoesOn) {
  dialogs_.install("zenity", "exit 0");
  host::raise_error(53);

  host::statement_check(21);

  // The prompt text is the number passed to statement_check, then error 53's text, then the
  // question.
  EXPECT_TRUE(holds(dialogs_.arguments("zenity"),
                    "--text=Line: 21 (in main module)\nFile not found\n"
                    "Continue?"));
  EXPECT_EQ(host::pending_error, 0u);
  EXPECT_FALSE(host::event_pending.load());
  EXPECT_FALSE(host::stop_request.load());
}

TEST_F(StatementCheck, PendingErrorAnsweredNoEndsTheThread) {
  dialogs_.install("zenity", "exit 1");
  host::raise_error(53);

  EXPECT_THROW(host::statement_check(21), filter_thread_ended);

  EXPECT_TRUE(dialogs_.ran("zenity"));
  EXPECT_TRUE(host::stop_request.load());
}

}  // namespace
