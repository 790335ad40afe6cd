/*
 * Tests the error prompt in parts and as a whole: program_file_name cuts a path after its last
 * slash or backslash, and the title and message are compared byte for byte. error_prompt is then
 * run against fake zenity scripts from ErrorRoadTest. A zero exit clears pending_error and
 * returns. A nonzero exit, a killed tool, or no tool with no terminal sets stop_request and calls
 * the end-filter-thread hook, which the fixture turns into a thrown filter_thread_ended.
 */
#include "host/errors/error_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"
#include "tests/host/errors/error_road_fixture.h"

namespace {

using host_test::filter_thread_ended;
using host_test::holds;

// Both separators count, so "mixed\\dir/sub\\filter-bigrams" keeps only "filter-bigrams"; a
// trailing separator or an empty argument gives an empty name.
TEST(ProgramFileName, TakesThePartAfterTheLastSeparator) {
  const struct {
    const char* first_argument;
    const char* file_name;
  } cases[] = {
      {"/usr/local/bin/filter-bigrams", "filter-bigrams"},
      {"./filter-tetragrams", "filter-tetragrams"},
      {"filter-trigrams", "filter-trigrams"},
      {"C:\\tools\\filter-bigrams.exe", "filter-bigrams.exe"},
      {"mixed\\dir/sub\\filter-bigrams", "filter-bigrams"},
      {"back/slash\\", ""},
      {"/usr/bin/", ""},
      {"", ""},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.first_argument);
    EXPECT_EQ(host::program_file_name(one.first_argument), one.file_name);
  }
}

TEST(ErrorPromptTexts, AreFormedByteForByte) {
  EXPECT_EQ(host::error_prompt_title(53, "filter-tetragrams"),
            "Unhandled Error #53 - filter-tetragrams");
  // The largest 32-bit number prints in full, and an empty program name leaves the title ending in
  // "- ".
  EXPECT_EQ(host::error_prompt_title(4294967295u, ""),
            "Unhandled Error #4294967295 - ");
  EXPECT_EQ(host::error_prompt_message(53, 21),
            "Line: 21 (in main module)\nFile not found\nContinue?");
  // An error number with no known text, such as 999, shows "Unprintable error".
  EXPECT_EQ(host::error_prompt_message(999, 4294967295u),
            "Line: 4294967295 (in main module)\nUnprintable error\nContinue?");
}

class ErrorPrompt : public host_test::ErrorRoadTest {
 protected:
  // The remembered first argument is shared state, so it is cleared here to keep one test's name
  // out of the next test's title.
  void TearDown() override {
    host::remember_first_argument(nullptr);
    ErrorRoadTest::TearDown();
  }
};

TEST_F(ErrorPrompt, ShowsTheFileNameOfTheRememberedFirstArgument) {
  const struct {
    const char* first_argument;
    const char* title;
  } cases[] = {
      {"./filter-tetragrams",
       "--title=Unhandled Error #53 - filter-tetragrams"},
      {"/usr/local/bin/filter-bigrams",
       "--title=Unhandled Error #53 - filter-bigrams"},
      {"", "--title=Unhandled Error #53 - "},
      {nullptr, "--title=Unhandled Error #53 - "},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.title);
    dialogs_.install("zenity", "exit 0");
    // A null argument gives the same empty name as an empty string.
    host::remember_first_argument(one.first_argument);
    host::pending_error = 53;

    host::error_prompt(21);

    const auto arguments = dialogs_.arguments("zenity");
    EXPECT_TRUE(holds(arguments, one.title));
    EXPECT_TRUE(holds(arguments,
                      "--text=Line: 21 (in main module)\nFile not found\n"
                      "Continue?"));
    EXPECT_TRUE(holds(arguments, "--question"));
  }
}

TEST_F(ErrorPrompt, YesClearsTheErrorAndReturns) {
  dialogs_.install("zenity", "exit 0");
  host::pending_error = 62;

  host::error_prompt(30);

  EXPECT_EQ(host::pending_error, 0u);
  EXPECT_FALSE(host::stop_request.load());
}

TEST_F(ErrorPrompt, NoOrAClosedBoxRequestsTheEndAndEndsTheThread) {
  // zenity exits 1 for No, for its window closed, and without a display.
  for (const char* ending : {"exit 1", "kill -KILL $$"}) {
    SCOPED_TRACE(ending);
    // Clears the flags that the previous ending set, so each ending starts with stop_request false
    // and no pending error.
    reset();
    dialogs_.install("zenity", ending);
    host::pending_error = 53;

    EXPECT_THROW(host::error_prompt(21), filter_thread_ended);

    EXPECT_TRUE(host::stop_request.load());
    // Answering No ends the thread but leaves the error number in place.
    EXPECT_EQ(host::pending_error, 53u);
  }
}

TEST_F(ErrorPrompt, NoToolAndNoTerminalEndsTheRun) {
  ::testing::internal::CaptureStderr();
  host::pending_error = 53;

  // Captured stderr is not a terminal and no tool is installed, so there is nowhere to ask, and
  // the run ends as it does on No.
  EXPECT_THROW(host::error_prompt(21), filter_thread_ended);

  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(host::stop_request.load());
}

}  // namespace
