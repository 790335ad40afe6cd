// The display lost, or an end signal sent, while the filter or the orderly
// end is inside a file operation that does not finish soon: a write to a
// pipe whose reader is slow or never reads, a read of a line many megabytes
// long, a length query on a share that stalls. The end must not wait for
// the operation beyond its bound, and must never write out, close or free a
// file under it: no signal, status 1, the message, and an output of whole
// lines, in order, none twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/files/line_files.h"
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
using test_programs::program;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::launcher_path;
using test_support::preloading;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;

// Reads a FIFO at about 40 KB/s, a disk or a share that has stalled, until
// told that its writer has ended; then takes what is left at once.
class slow_reader {
 public:
  explicit slow_reader(const std::string& path)
      // Non-blocking, so that the open does not wait for the writer and a
      // read finds "no writer" rather than waiting for one that never comes.
      : descriptor_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        thread_([this] { read_all(); }) {}
  ~slow_reader() {
    writer_ended();
    if (thread_.joinable()) thread_.join();
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  bool opened() const { return descriptor_ >= 0; }
  std::size_t size() const { return size_.load(std::memory_order_acquire); }
  void writer_ended() { writer_ended_.store(true); }
  // Every byte the pipe held, once the writer has ended.
  const std::string& received() {
    writer_ended();
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void read_all() {
    char piece[4096];
    while (descriptor_ >= 0) {
      pollfd ready = {descriptor_, POLLIN, 0};
      ::poll(&ready, 1, 10);
      const ssize_t got = ::read(descriptor_, piece, sizeof piece);
      if (got > 0) {
        received_.append(piece, static_cast<std::size_t>(got));
        size_.store(received_.size(), std::memory_order_release);
        if (!writer_ended_.load()) std::this_thread::sleep_for(100ms);
        continue;
      }
      // 0: no writer (not yet, or no more); EAGAIN: nothing written yet.
      if (got < 0 && errno != EAGAIN && errno != EINTR) return;
      if (writer_ended_.load() && got == 0) return;
      std::this_thread::sleep_for(10ms);
    }
  }

  const int descriptor_;
  std::string received_;  // the reading thread's until it is joined
  std::atomic<std::size_t> size_{0};
  std::atomic<bool> writer_ended_{false};
  std::thread thread_;
};

bool wait_for(const auto& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void expect_lost_display_end(const run_result& result, const program& p) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.error_output;
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  EXPECT_NE(
      result.error_output.find(
          p.name + ": the X display was lost; the output may be incomplete"),
      std::string::npos)
      << result.error_output;
}

// A FIFO that its reader opened and never reads: once it is full, every
// write to it waits for good.
class unread_pipe {
 public:
  explicit unread_pipe(const std::string& path)
      : made_(::mkfifo(path.c_str(), 0600) == 0),
        descriptor_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~unread_pipe() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  bool opened() const { return made_ && descriptor_ >= 0; }
  // How many bytes wait in it.
  std::size_t held() const {
    int bytes = 0;
    return ::ioctl(descriptor_, FIONREAD, &bytes) == 0
               ? static_cast<std::size_t>(bytes)
               : 0;
  }
  // Waits until the pipe takes no more from `writer`, which still runs.
  void wait_until_full(running_program& writer) const {
    std::size_t last = 0;
    ASSERT_TRUE(wait_for(
        [&] {
          const std::size_t now = held();
          if (now > 0 && now == last) return true;
          last = now;
          std::this_thread::sleep_for(50ms);
          return !writer.still_running();
        },
        scaled(30s)));
    ASSERT_TRUE(writer.still_running());
  }
  // Everything it holds, once its writer has gone.
  std::string drained() const {
    std::string bytes;
    char piece[4096];
    for (;;) {
      const ssize_t got = ::read(descriptor_, piece, sizeof piece);
      if (got <= 0) return bytes;
      bytes.append(piece, static_cast<std::size_t>(got));
    }
  }

 private:
  const bool made_;
  const int descriptor_;
};

// The output, a pipe, named as in use: it got its lines in whole pieces, so
// no last line is said to be cut.
void expect_named_in_use(const run_result& result, const program& p,
                         const std::string& output_path) {
  EXPECT_NE(result.error_output.find(
                p.name + ": " + output_path +
                ": still in use after 1 s; lines not yet written out are "
                "lost\n"),
            std::string::npos)
      << result.error_output;
}

// The end after a lost display that could take the output: every accepted
// line in it, and none said to be lost.
void expect_output_taken(const run_result& result, const program& p,
                         const std::string& expected,
                         const std::string& output_path) {
  expect_lost_display_end(result, p);
  EXPECT_EQ(result.error_output.find("still in use"), std::string::npos)
      << result.error_output;
  EXPECT_TRUE(output_checks::same_bytes(
      expected, file_exists(output_path) ? read_file(output_path) : ""));
}

// How a run held in a write to a pipe nobody reads is cut short; each must
// end the process within the bound of the roads that cannot wait, every
// free file written out and the one in use named.
enum class cut_by { display_lost, end_signal, window_close };

struct cut_short {
  const char* name;
  cut_by how;
  int end_signal;  // for cut_by::end_signal
  const char* message;
};

void PrintTo(const cut_short& way, std::ostream* out) { *out << way.name; }

const cut_short ways_to_cut_short[] = {
    {"DisplayLost", cut_by::display_lost, 0,
     "the X display was lost; the output may be incomplete"},
    {"Sigterm", cut_by::end_signal, SIGTERM,
     "the run did not end in order within 1 s of the signal"},
    {"Sighup", cut_by::end_signal, SIGHUP,
     "the run did not end in order within 1 s of the signal"},
    // No box is open: the close waits for none.
    {"WindowClosed", cut_by::window_close, 0,
     "the run did not end in order within 1 s of the window's close"},
};

class FilesInUse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }
  void cut(const cut_short& way, running_program& running) {
    switch (way.how) {
      case cut_by::display_lost:
        display_.end_server(SIGKILL);
        return;
      case cut_by::end_signal:
        ::kill(running.pid(), way.end_signal);
        return;
      case cut_by::window_close: {
        window_test::window_probe probe(display_.name());
        ASSERT_TRUE(probe.connected());
        const Window window = probe.find_window("Untitled");
        ASSERT_NE(window, None);
        probe.send_close_request(window);
        return;
      }
    }
  }
  // Ends the display once `mark` exists: a preloaded library makes it when
  // the program is where the test wants it.
  void lose_display_once_marked(const std::string& mark,
                                running_program& running) {
    ASSERT_TRUE(wait_for(
        [&] { return file_exists(mark) || !running.still_running(); },
        scaled(20s)));
    ASSERT_TRUE(running.still_running());
    display_.end_server(SIGKILL);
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
  fake_dialog dialog_;
};

// The output a FIFO that its reader empties slowly: the filter waits inside
// a write of its buffer when the display goes. The end leaves that output
// alone and says so; the reader gets whole lines only, none twice (once the
// end wrote the buffer out again under the filter's own write, and freed it).
TEST_F(FilesInUse, AnOutputToASlowPipeGetsWholeLinesOnly) {
  const program& p = test_programs::bigrams;
  const std::string list =
      ngram_model::list_maker(20240607).lines_of_size(24 * 1024 * 1024);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + p.suffix;
  ASSERT_EQ(::mkfifo(output_path.c_str(), 0600), 0);
  const std::string full = ngram_model::filtered_file(list, p.words);

  slow_reader reader(output_path);
  ASSERT_TRUE(reader.opened());
  running_program running({program_path(p.name), path}, options());
  // The filter has filled the pipe and waits inside the write-out of its
  // first buffer, which the reader takes about six seconds to empty at its
  // pace whatever the build: a second in, that write has seconds to go,
  // more than the end waits.
  ASSERT_TRUE(wait_for(
      [&] { return reader.size() >= 40 * 1024 || !running.still_running(); },
      scaled(30s)));
  ASSERT_TRUE(running.still_running());
  display_.end_server(SIGKILL);

  const run_result result = running.wait();
  reader.writer_ended();
  expect_lost_display_end(result, p);
  expect_named_in_use(result, p, output_path);
  const std::string& received = reader.received();
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), full.size());
  EXPECT_TRUE(output_checks::whole_line_prefix(full, received));
}

// A line of many megabytes, read slowly (a preloaded library makes every
// read from its first byte on slow): the display goes while the filter is
// inside that read. The end cannot have the input, but takes the output,
// which the filter is not using, and writes it out: every line accepted
// before the long one, whole. (Once the end closed and freed the input under
// the read, and the filter died on the freed buffer.)
TEST_F(FilesInUse, TheOutputIsWrittenOutWhileALongLineIsRead) {
  const program& p = test_programs::bigrams;
  const std::string before =
      ngram_model::list_maker(11).lines_of_size(100 * 1024);
  std::string list = before;
  list.append(48 * 1024 * 1024, 'a');
  list += '\n';
  list += ngram_model::list_maker(12).lines_of_size(100 * 1024);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + p.suffix;
  const std::string expected = ngram_model::filtered_file(before, p.words);
  ASSERT_GT(expected.size(), 0u);

  const std::string mark = folder_ / "reading the long line";
  run_options o = options();
  o.environment = preloading({"slow-reads.so"});
  o.environment.insert(
      o.environment.end(),
      {
          "NGRAM_SLOW_READS_FROM=" + std::to_string(before.size()),
          "NGRAM_SLOW_READS_MARK=" + mark,
          // The end's own write-out takes a while, as on a slow disk.
          "NGRAM_SLOW_WRITES_MS=300",
          // Every large buffer a mapping of its own, given back when freed,
          // so that a touch of a freed one faults at once, not some time
          // later.
          "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072",
      });
  running_program running({program_path(p.name), path}, o);
  ASSERT_NO_FATAL_FAILURE(lose_display_once_marked(mark, running));
  expect_output_taken(running.wait(), p, expected, output_path);
}

// The input on a share whose length query stalls: the filter waits inside
// its end test, which holds the input, while the lines it accepted wait in
// the output's buffer. The display goes meanwhile: the output is free and is
// written out, every line accepted before the stall. (Once a batch of lines
// held the output across the query, and the end left it, "still in use",
// with all of those lines.)
TEST_F(FilesInUse, AStalledLengthQueryKeepsNoLineFromTheOutput) {
  const program& p = test_programs::bigrams;
  const std::string list =
      ngram_model::list_maker(20261215).lines_of_size(2 * 1024 * 1024);
  const auto lines = ngram_model::cut_lines(list);
  // The open makes the first length query, the end test before line k the
  // (k + 1)th: the stalled one comes before line `stalled - 1`.
  constexpr std::size_t stalled = 20000;
  ASSERT_GT(lines.size(), stalled);
  const std::size_t accepted_end =
      static_cast<std::size_t>(lines[stalled - 2].data() - list.data());
  const std::string expected =
      ngram_model::filtered_file(list.substr(0, accepted_end), p.words);
  // All of it still in the buffer, none written out before the stall.
  ASSERT_GT(expected.size(), 0u);
  ASSERT_LT(expected.size(), host::output_buffer_size);

  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + p.suffix;
  const std::string mark = folder_ / "the length query stalls";
  run_options o = options();
  o.environment = preloading({"slow-reads.so"});
  o.environment.insert(
      o.environment.end(),
      {
          "NGRAM_STALLED_FILE=" + path,
          "NGRAM_STALLED_LENGTH_QUERY=" + std::to_string(stalled),
          // Far longer than the end waits for the filter.
          "NGRAM_STALL_MS=" + std::to_string(scaled(10s).count()),
          "NGRAM_STALL_MARK=" + mark,
      });
  running_program running({program_path(p.name), path}, o);
  ASSERT_NO_FATAL_FAILURE(lose_display_once_marked(mark, running));
  expect_output_taken(running.wait(), p, expected, output_path);
}

// A list whose filtered lines fill more than a pipe holds but less than the
// output's buffer: the whole output is written out by the orderly end, and
// into a pipe nobody reads, that write-out waits for good.
std::string list_for_an_unread_pipe() {
  return ngram_model::list_maker(20261216).lines_of_size(1600 * 1024);
}

class HeldOrderlyEnd : public FilesInUse,
                       public ::testing::WithParamInterface<cut_short> {};

TEST_P(HeldOrderlyEnd, EndsWithinTheBoundAndNamesTheOutput) {
  const cut_short way = GetParam();
  const program& p = test_programs::bigrams;
  const std::string list = list_for_an_unread_pipe();
  const std::string full = ngram_model::filtered_file(list, p.words);
  ASSERT_GT(full.size(), 128u * 1024);
  ASSERT_LT(full.size(), host::output_buffer_size);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + p.suffix;
  unread_pipe pipe(output_path);
  ASSERT_TRUE(pipe.opened());

  running_program running({program_path(p.name), path}, options());
  // The input is read to its end at once; the orderly end's write-out then
  // fills the pipe and waits.
  ASSERT_NO_FATAL_FAILURE(pipe.wait_until_full(running));

  ASSERT_NO_FATAL_FAILURE(cut(way, running));
  const auto cut_at = std::chrono::steady_clock::now();
  const run_result result = running.wait();
  const auto took = std::chrono::steady_clock::now() - cut_at;
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.error_output;
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  EXPECT_LT(took, 3s + scaled(3s));
  EXPECT_NE(result.error_output.find(p.name + ": " + way.message),
            std::string::npos)
      << result.error_output;
  expect_named_in_use(result, p, output_path);
  const std::string received = pipe.drained();
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), full.size());
  EXPECT_TRUE(output_checks::whole_line_prefix(full, received));
}

INSTANTIATE_TEST_SUITE_P(Ways, HeldOrderlyEnd,
                         ::testing::ValuesIn(ways_to_cut_short),
                         [](const auto& way) { return way.param.name; });

// The filter itself held in a write to a pipe nobody reads, the orderly end
// waiting for it: an end signal or the window's close ends the run within
// the bound, the output named as in use, and the pipe holds whole lines only.
class HeldFilter : public FilesInUse,
                   public ::testing::WithParamInterface<cut_short> {};

TEST_P(HeldFilter, EndsWithinTheBoundAndNamesTheOutput) {
  const cut_short way = GetParam();
  const program& p = test_programs::bigrams;
  const std::string list =
      ngram_model::list_maker(20261217).lines_of_size(12 * 1024 * 1024);
  const std::string full = ngram_model::filtered_file(list, p.words);
  ASSERT_GT(full.size(), 2 * host::output_buffer_size);
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  const std::string output_path = path + p.suffix;
  unread_pipe pipe(output_path);
  ASSERT_TRUE(pipe.opened());

  running_program running({program_path(p.name), path}, options());
  ASSERT_NO_FATAL_FAILURE(pipe.wait_until_full(running));

  ASSERT_NO_FATAL_FAILURE(cut(way, running));
  const auto cut_at = std::chrono::steady_clock::now();
  const run_result result = running.wait();
  const auto took = std::chrono::steady_clock::now() - cut_at;
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.error_output;
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  EXPECT_LT(took, 3s + scaled(3s));
  EXPECT_NE(result.error_output.find(p.name + ": " + way.message),
            std::string::npos)
      << result.error_output;
  expect_named_in_use(result, p, output_path);
  const std::string received = pipe.drained();
  EXPECT_GT(received.size(), 0u);
  EXPECT_TRUE(output_checks::whole_line_prefix(full, received));
}

INSTANTIATE_TEST_SUITE_P(Ways, HeldFilter,
                         ::testing::Values(ways_to_cut_short[1],
                                           ways_to_cut_short[3]),
                         [](const auto& way) { return way.param.name; });

}  // namespace
