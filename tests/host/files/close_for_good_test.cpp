// The close of a road that ends the process whatever filter_thread does: it
// writes out and closes only the files whose locks it takes in time, leaves
// the others alone, and comes back within its bound. Each case runs in a
// death test's child, since the files it takes stay locked for good.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "host/errors/run_time_error.h"
#include "host/errors/statement_check.h"
#include "host/files/entry_locks.h"
#include "host/files/file_table.h"
#include "host/files/line_files.h"
#include "support/time_scale.h"
#include "tests/host/errors/fake_dialog.h"

namespace {

using namespace std::chrono_literals;

// Who holds the files when the road closes them: the output, and the input
// too but for this_thread.
enum class holder {
  nobody,
  // Inside an operation that does not finish.
  another_thread,
  // The operation beneath the road, on the road's own thread.
  this_thread,
  // Inside a batch of lines, stopped at an error prompt nobody answers.
  a_thread_in_a_prompt,
};

struct close_case {
  const char* name;
  holder who;
  bool written;
  const char* failure;
};

const close_case cases[] = {
    {"nobody", holder::nobody, true, ""},
    {"another thread", holder::another_thread, false,
     "/output.txt: still in use after 0.3 s; lines not yet written out are "
     "lost, and its last line may be cut"},
    {"this thread", holder::this_thread, false,
     "/output.txt: in use by the operation that failed"},
    {"a thread in a prompt", holder::a_thread_in_a_prompt, true, ""},
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Ends the death test's child: 0 when `ok`, else 1 with `what` on stderr.
void end_child(bool ok, const std::string& what) {
  if (!ok) std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}

[[noreturn]] void hold_for_ever(std::atomic<bool>* held) {
  const host::entry_hold input(host::find_entry(1));
  const host::entry_hold output(host::find_entry(2));
  held->store(true);
  for (;;) pause();
}

void close_with(const close_case& one, const std::string& folder,
                const host_test::fake_dialogs& dialogs) {
  const std::string input = folder + "/input.txt";
  const std::string output = folder + "/output.txt";
  std::ofstream(input) << "a_b\n";
  host::open_file(input, host::file_mode::input, 1);
  host::open_file(output, host::file_mode::output, 2);
  host::write_line(2, "kept");
  const int input_descriptor = host::find_entry(1)->descriptor;

  std::atomic<bool> held{false};
  std::optional<host::entry_hold> mine;
  switch (one.who) {
    case holder::nobody:
      break;
    case holder::another_thread:
      std::thread(hold_for_ever, &held).detach();
      while (!held.load()) std::this_thread::yield();
      break;
    case holder::this_thread:
      mine.emplace(host::find_entry(2));
      break;
    case holder::a_thread_in_a_prompt:
      std::thread([] {
        const host::entry_hold input_held(host::find_entry(1));
        const host::entry_hold output_held(host::find_entry(2));
        host::raise_error(70);
        host::statement_check(39);
      }).detach();
      while (!dialogs.ran("zenity")) std::this_thread::sleep_for(1ms);
      break;
  }

  const auto since = std::chrono::steady_clock::now();
  std::string failure;
  const bool written = host::close_files_for_good(since, 300ms, &failure);
  const auto took = std::chrono::steady_clock::now() - since;

  const bool input_closed = fcntl(input_descriptor, F_GETFD) == -1;
  const std::string in_output = contents(output);
  end_child(
      written == one.written &&
          failure.find(one.failure) != std::string::npos &&
          took < 300ms + test_support::scaled(1s) &&
          in_output == (one.written ? "kept\r\n" : "") &&
          input_closed == (one.who != holder::another_thread),
      "written " + std::to_string(written) + ", failure \"" + failure +
          "\", took " +
          std::to_string(
              std::chrono::duration_cast<std::chrono::milliseconds>(took)
                  .count()) +
          " ms, output \"" + in_output + "\", input closed " +
          std::to_string(input_closed));
}

TEST(CloseForGoodDeathTest, TakesOnlyTheFilesItGetsInTime) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const close_case& one : cases) {
    SCOPED_TRACE(one.name);
    host_test::fake_dialogs dialogs;
    // A prompt that nobody answers for longer than the test lasts; its
    // output not the death test's, whose end would wait for it.
    dialogs.install(
        "zenity",
        "exec sleep 20 </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-");
    EXPECT_EXIT(close_with(one, dialogs.folder(), dialogs),
                ::testing::ExitedWithCode(0), "");
  }
}

// A file the road took stays its own: a filter that comes back to it waits
// until the process has ended, and writes nothing after the write-out.
TEST(CloseForGoodDeathTest, AFilterThatComesBackWritesNothing) {
  GTEST_FLAG_SET(death_test_style, "fast");
  host_test::fake_dialogs dialogs;
  const std::string output = dialogs.folder() + "/output.txt";
  EXPECT_EXIT(
      {
        host::open_file(output, host::file_mode::output, 2);
        host::write_line(2, "kept");
        std::string failure;
        const bool written = host::close_files_for_good(
            std::chrono::steady_clock::now(), 300ms, &failure);
        std::atomic<bool> came_back{false};
        std::thread([&came_back] {
          host::write_line(2, "late");
          host::write_line(2, std::string(300 * 1024, 'x'));
          came_back.store(true);
        }).detach();
        std::this_thread::sleep_for(test_support::scaled(200ms));
        end_child(written && !came_back.load() &&
                      contents(output) == "kept\r\n",
                  "written " + std::to_string(written) + ", output \"" +
                      contents(output).substr(0, 40) + "\"");
      },
      ::testing::ExitedWithCode(0), "");
}

// A pipe whose reader takes nothing more: the write-out gives up once its
// own bound has passed, and what the pipe took is whole lines.
TEST(CloseForGoodDeathTest, APipeThatTakesNothingMoreIsGivenUpInTime) {
  GTEST_FLAG_SET(death_test_style, "fast");
  host_test::fake_dialogs dialogs;
  const std::string pipe_path = dialogs.folder() + "/output.txt";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        // Opened first, without waiting, so that the output's open finds a
        // reader; it never reads until the road has given up.
        const int reader = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK);
        host::open_file(pipe_path, host::file_mode::output, 2);
        std::string expected;
        for (int i = 0; expected.size() < 200 * 1024; ++i) {
          const std::string line = "CC:line_" + std::to_string(i);
          host::write_line(2, line);
          expected += line + "\r\n";
        }
        const auto since = std::chrono::steady_clock::now();
        std::string failure;
        const bool written = host::close_files_for_good(since, 300ms, &failure);
        const auto took = std::chrono::steady_clock::now() - since;
        std::string got;
        char chunk[4096];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
          got.append(chunk, static_cast<std::size_t>(n));
        end_child(!written &&
                      failure.find("its reader took no more") !=
                          std::string::npos &&
                      took < 600ms + test_support::scaled(1s) &&
                      !got.empty() && got.size() < expected.size() &&
                      expected.compare(0, got.size(), got) == 0 &&
                      got.ends_with("\r\n"),
                  "written " + std::to_string(written) + ", failure \"" +
                      failure + "\", took " +
                      std::to_string(std::chrono::duration_cast<
                                         std::chrono::milliseconds>(took)
                                         .count()) +
                      " ms, got " + std::to_string(got.size()) + " bytes");
      },
      ::testing::ExitedWithCode(0), "");
}

// A disk that fills up under the write-out: the file keeps its whole lines
// only, and the reason is told. The process's file-size limit stands in for
// the full disk: a write that would pass it writes up to it, the next fails.
TEST(CloseForGoodDeathTest, AFullDiskLeavesWholeLinesOnly) {
  GTEST_FLAG_SET(death_test_style, "fast");
  host_test::fake_dialogs dialogs;
  const std::string output = dialogs.folder() + "/output.txt";
  EXPECT_EXIT(
      {
        host::open_file(output, host::file_mode::output, 2);
        std::string expected;
        for (int i = 0; i < 100; ++i) {
          const std::string line = "CC:line_" + std::to_string(i);
          host::write_line(2, line);
          expected += line + "\r\n";
        }
        const std::size_t full_at = expected.size() / 2 + 5;
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = full_at;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string failure;
        const bool written = host::close_files_for_good(
            std::chrono::steady_clock::now(), 300ms, &failure);
        const std::string in_output = contents(output);
        end_child(
            !written && failure == output + ": " + std::strerror(EFBIG) &&
                in_output ==
                    expected.substr(0, expected.rfind('\n', full_at - 1) + 1),
            "written " + std::to_string(written) + ", failure \"" + failure +
                "\", output of " + std::to_string(in_output.size()) +
                " bytes ending \"" +
                in_output.substr(in_output.size() -
                                 std::min<std::size_t>(in_output.size(), 12)) +
                "\"");
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
