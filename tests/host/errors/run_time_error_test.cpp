#include "host/errors/run_time_error.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/errors/error_texts.h"
#include "host/files/line_files.h"
#include "host/errors/statement_check.h"
#include "tests/host/errors/fake_dialog.h"

namespace {

using host_test::holds;

class RaiseError : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    host::pending_error = 0;
    host::event_pending.store(false);
  }
};

TEST_F(RaiseError, RecordsTheNumberAndSetsEventPending) {
  const std::int32_t numbers[] = {1, 53, 258, 501, 519, INT32_MAX};
  for (const std::int32_t number : numbers) {
    SCOPED_TRACE(number);
    reset();
    host::raise_error(number);
    EXPECT_EQ(host::pending_error, static_cast<std::uint32_t>(number));
    EXPECT_TRUE(host::event_pending.load());
  }
}

TEST_F(RaiseError, KeepsTheFirstErrorUntilItIsCleared) {
  host::raise_error(53);
  host::raise_error(62);
  host::raise_error(0);
  EXPECT_EQ(host::pending_error, 53u);

  // A check that ran in between does not make room for the next error;
  // only the prompt's Yes clears it.
  host::event_pending.store(false);
  host::raise_error(70);
  EXPECT_EQ(host::pending_error, 53u);

  host::pending_error = 0;
  host::raise_error(70);
  EXPECT_EQ(host::pending_error, 70u);
}

TEST_F(RaiseError, NumbersOfZeroOrLessBecomeIllegalFunctionCall) {
  const std::int32_t numbers[] = {0, -1, -502, INT32_MIN};
  for (const std::int32_t number : numbers) {
    SCOPED_TRACE(number);
    reset();
    host::raise_error(number);
    EXPECT_EQ(host::pending_error, 5u);
    EXPECT_TRUE(host::event_pending.load());
  }
}

TEST(ErrorText, NamesEveryNumberThisProgramRaises) {
  const struct {
    std::uint32_t number;
    const char* text;
  } cases[] = {
      {5, "Illegal function call"},   {7, "Out of memory"},
      {51, "Internal error"},         {52, "Bad file name or number"},
      {53, "File not found"},         {54, "Bad file mode"},
      {55, "File already open"},      {62, "Input past end of file"},
      {64, "Bad file name"},          {70, "Permission denied"},
      {75, "Path/File access error"}, {258, "Invalid handle"},
      {0, "Unprintable error"},       {6, "Unprintable error"},
      {502, "Unprintable error"},     {UINT32_MAX, "Unprintable error"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.number);
    EXPECT_EQ(host::error_text(one.number), one.text);
  }
}

// A critical error ends the process, so it runs in a death test's child;
// the fake dialog tool's records outlive the child. "fast" keeps the child
// a fork of this process, with this test's PATH and folder.
class CriticalErrorDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    dialogs_.install("zenity", "exit 0");
  }
  host_test::fake_dialogs dialogs_;
};

TEST_F(CriticalErrorDeathTest, ShowsItsBoxAndEndsWithStatusZero) {
  const struct {
    std::int32_t number;
    const char* title;
  } cases[] = {
      {502, "--title=Critical Error #2"},
      {518, "--title=Critical Error #18"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.number);
    dialogs_.install("zenity", "exit 0");
    EXPECT_EXIT(host::raise_error(one.number), ::testing::ExitedWithCode(0),
                "");
    const auto arguments = dialogs_.arguments("zenity");
    EXPECT_TRUE(holds(arguments, one.title));
    EXPECT_TRUE(holds(arguments, "--text=Out of memory"));
    EXPECT_TRUE(holds(arguments, "--error"));
  }
}

TEST_F(CriticalErrorDeathTest, WritesOutTheOutputBeforeTheEnd) {
  const std::string output = dialogs_.folder() + "/output.txt";
  EXPECT_EXIT(
      {
        host::open_file(output, host::file_mode::output, 2);
        host::write_line(2, "kept");
        host::raise_error(510);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept\r\n");
}

// The line that a filter writes as its `index`th: long, so that writing
// out a full buffer takes a good share of the filter's time.
std::string numbered_line(std::int64_t index) {
  return std::to_string(index) + ":" +
         std::string(1000, static_cast<char>('a' + index % 26));
}

// Raised on main_thread while a filter writes on a thread of its own, as
// when the window's picture finds no memory: the filter must be stopped at
// its next check before its files are closed, so that every line it wrote
// is in the output, whole and in order. Closed under it, the lines it put
// into the buffer while the buffer was written out are lost, or it writes
// into the freed buffer.
TEST_F(CriticalErrorDeathTest, StopsARunningFilterBeforeClosingItsFiles) {
  const std::string output = dialogs_.folder() + "/output.txt";
  // How many lines the filter had written when it stopped, shared with the
  // child that the death test forks.
  void* const shared = mmap(nullptr, sizeof(std::atomic<std::int64_t>),
                            PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                            -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* const written = new (shared) std::atomic<std::int64_t>(0);

  EXPECT_EXIT(
      {
        host::open_file(output, host::file_mode::output, 2);
        std::thread filter([written] {
          for (std::int64_t i = 0;; ++i) {
            host::write_line(2, numbered_line(i));
            if (host::pending_error == 0)
              written->store(i + 1, std::memory_order_release);
            host::check(39);
          }
        });
        filter.detach();
        // Well under way: its buffer has been written out several times.
        while (written->load(std::memory_order_acquire) < 2000) {
        }
        host::raise_error(502);
      },
      ::testing::ExitedWithCode(0), "");

  std::ifstream in(output, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::int64_t lines = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::string expected = numbered_line(lines) + "\r\n";
    ASSERT_EQ(bytes.compare(at, expected.size(), expected), 0)
        << "line " << lines << " is not whole or not in order";
    at += expected.size();
    ++lines;
  }
  EXPECT_EQ(lines, written->load()) << "lines written but not in the output";
  munmap(shared, sizeof(std::atomic<std::int64_t>));
}

// A filter held where it reaches no check (an error prompt that nobody
// answers) must not keep the end away: after a bounded wait the files are
// closed all the same, with every line written before it was held.
TEST_F(CriticalErrorDeathTest, AFilterThatNeverStopsIsWaitedForOnlySoLong) {
  const std::string output = dialogs_.folder() + "/output.txt";
  EXPECT_EXIT(
      {
        host::open_file(output, host::file_mode::output, 2);
        std::atomic<bool> held{false};
        std::thread filter([&held] {
          host::write_line(2, "kept");
          held.store(true, std::memory_order_release);
          for (;;) pause();
        });
        filter.detach();
        while (!held.load(std::memory_order_acquire)) {
        }
        host::raise_error(502);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept\r\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(CriticalErrorDeathTest, FailedAllocationEndsAsACriticalError) {
  EXPECT_EXIT(
      {
        host::report_out_of_memory_as_critical_error();
        std::vector<char> huge;
        huge.reserve(std::size_t{1} << 62);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(holds(dialogs_.arguments("zenity"), "--text=Out of memory"));
}
#endif

}  // namespace
