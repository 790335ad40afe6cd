// An output that is a pipe whose reader goes away: a write to it fails as
// any failed write does, never ends the process by a signal. During the
// run that is error 70 at the write statement; at the end, a message that
// the output is incomplete and status 1. The reader got whole lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"
#include "window_probe.h"

namespace {

using namespace std::chrono_literals;
using test_programs::bigrams;
using test_programs::prompt_message;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::launcher_path;
using test_support::preloading;
using test_support::program_path;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;
using window_test::wait_until;

// Reads a FIFO until it holds `wanted` bytes, or only until the writer has
// opened it when `wanted` is 0, then closes it and leaves. Each read asks
// for more than a pipe holds, so it takes all the pipe has: whole pieces as
// they were written.
class leaving_reader {
 public:
  leaving_reader(const std::string& path, std::size_t wanted)
      // Non-blocking, so that the open does not wait for the writer, and a
      // read tells "no writer yet" (0) from "nothing written yet" (EAGAIN).
      : descriptor_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        wanted_(wanted),
        thread_([this] { read_and_leave(); }) {}
  ~leaving_reader() {
    stop_.store(true);
    thread_.join();
  }
  bool opened() const { return descriptor_ >= 0; }
  bool left() const { return left_.load(std::memory_order_acquire); }
  // Every byte it took, once it has left.
  const std::string& received() const { return received_; }

 private:
  void read_and_leave() {
    std::string piece(1024 * 1024, '\0');
    bool writer_seen = false;
    while (descriptor_ >= 0 && !stop_.load()) {
      if (writer_seen && received_.size() >= wanted_) break;
      pollfd ready = {descriptor_, POLLIN, 0};
      ::poll(&ready, 1, 10);
      const ssize_t got = ::read(descriptor_, piece.data(), piece.size());
      if (got > 0) {
        writer_seen = true;
        received_.append(piece.data(), static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EAGAIN) {
        writer_seen = true;
        continue;
      }
      if (got < 0 && errno != EINTR) break;
      std::this_thread::sleep_for(5ms);  // no writer yet
    }
    if (descriptor_ >= 0) ::close(descriptor_);
    left_.store(true, std::memory_order_release);
  }

  const int descriptor_;
  const std::size_t wanted_;
  std::string received_;  // the reading thread's until it has left
  std::atomic<bool> left_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void expect_incomplete_output(const run_result& result,
                              const std::string& output_path) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.error_output;
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  EXPECT_NE(result.error_output.find("the output is incomplete: " +
                                     output_path + ": Broken pipe"),
            std::string::npos)
      << result.error_output;
}

class PipeReaderLeaves : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }
  run_options options() const {
    run_options o;
    o.display = display_.name();
    o.path_prefix = dialog_.folder();
    o.time_limit = scaled(60s);
    return o;
  }

  temp_folder folder_;
  virtual_display display_;
  fake_dialog dialog_;  // No to every box
};

// The reader leaves while the filter writes out its first full buffer.
TEST_F(PipeReaderLeaves, DuringTheRunTheWriteIsError70) {
  const std::string list =
      ngram_model::list_maker(20250322).lines_of_size(8 * 1024 * 1024);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + bigrams.suffix;
  ASSERT_EQ(::mkfifo(output_path.c_str(), 0600), 0);
  const std::string full = ngram_model::filtered_file(list, bigrams.words);
  // More than a buffer of 256 KiB: written out during the run.
  ASSERT_GT(full.size(), 512u * 1024);

  leaving_reader reader(output_path, 100 * 1024);
  ASSERT_TRUE(reader.opened());
  const run_result result =
      test_support::run_to_end({program_path(bigrams.name), path}, options());
  expect_incomplete_output(result, output_path);
  const auto boxes = dialog_.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Unhandled Error #70 - " + bigrams.name);
  EXPECT_EQ(boxes[0].message,
            prompt_message(bigrams.write_statement, "Permission denied"));
  // The box's tool starts as any program would, with SIGPIPE at its
  // default action, although the program ignores it.
  const auto processes = dialog_.processes();
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0].ignored_signals & (1ull << (SIGPIPE - 1)), 0u);

  ASSERT_TRUE(reader.left());
  EXPECT_GE(reader.received().size(), 100u * 1024);
  EXPECT_TRUE(output_checks::whole_line_prefix(full, reader.received()));
}

// The reader leaves once the output is open, while the filter is still at
// its input: the output, less than a buffer, is written only at the end,
// and that write-out fails. No box: the run is over by then.
TEST_F(PipeReaderLeaves, BeforeTheEndTheWriteOutFails) {
  const std::string list =
      ngram_model::list_maker(20250323).lines_of_size(1024 * 1024);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + bigrams.suffix;
  ASSERT_EQ(::mkfifo(output_path.c_str(), 0600), 0);
  const std::size_t full_size =
      ngram_model::filtered_file(list, bigrams.words).size();
  ASSERT_GT(full_size, 0u);
  ASSERT_LT(full_size, 200u * 1024);

  // The input's second fill, long after both files are open, waits until
  // the reader has left.
  const std::string mark = folder_ / "reading";
  const std::string hold = folder_ / "hold";
  write_file(hold, "");
  run_options o = options();
  o.environment = preloading({"slow-reads.so"});
  o.environment.insert(o.environment.end(),
                       {
                           "NGRAM_SLOW_READS_FROM=1",
                           "NGRAM_SLOW_READS_MARK=" + mark,
                           "NGRAM_SLOW_READS_HOLD=" + hold,
                       });
  leaving_reader reader(output_path, 0);
  ASSERT_TRUE(reader.opened());
  running_program running({program_path(bigrams.name), path}, o);
  const bool held = wait_until(
      [&] { return file_exists(mark) || !running.still_running(); },
      scaled(20s));
  const bool left = wait_until([&] { return reader.left(); }, scaled(20s));
  ::unlink(hold.c_str());
  ASSERT_TRUE(held);
  ASSERT_TRUE(left);
  ASSERT_TRUE(running.still_running());

  const run_result result = running.wait();
  expect_incomplete_output(result, output_path);
  EXPECT_TRUE(dialog_.boxes().empty());
  EXPECT_TRUE(reader.received().empty());
}

}  // namespace
