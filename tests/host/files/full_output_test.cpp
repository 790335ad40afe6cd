// An output whose disk fills up: a write-out that fails partway leaves the
// file ending at its last whole line, never inside one, and a later
// write-out goes on from there with every line not refused, each once.
//
// The process's file-size limit stands in for the full disk: a write that
// would pass it writes up to it and the next one fails, as on a full disk
// (EFBIG in place of ENOSPC).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/errors/run_time_error.h"
#include "host/files/line_files.h"
#include "programs/output_checks.h"

namespace {

constexpr std::int32_t output_number = 2;

// For its lifetime no file grows past `bytes`; a write that would pass it
// fails instead of raising SIGXFSZ.
class file_size_limit {
 public:
  explicit file_size_limit(std::size_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previous_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
  }
  ~file_size_limit() {
    lift();
    ::signal(SIGXFSZ, previous_signal_);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

  // Room made on the disk.
  void lift() { ::setrlimit(RLIMIT_FSIZE, &previous_); }

 private:
  rlimit previous_{};
  sighandler_t previous_signal_ = SIG_DFL;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string joined(const std::vector<std::string>& texts) {
  std::string file;
  for (const std::string& text : texts) file += text + "\r\n";
  return file;
}

// The file after a failure at `limit`: its lines that end by then.
std::string whole_lines_by(const std::string& file, std::size_t limit) {
  const std::size_t last_end = file.rfind('\n', limit - 1);
  return last_end == std::string::npos ? "" : file.substr(0, last_end + 1);
}

// Short lines, more than the output's buffer holds twice.
std::vector<std::string> short_lines() {
  std::vector<std::string> texts;
  for (std::size_t size = 0, i = 0; size < 2 * host::output_buffer_size; ++i) {
    texts.push_back("CC:line_" + std::to_string(i));
    size += texts.back().size() + 2;
  }
  return texts;
}

// A few short lines, then a text too large for the buffer, then more.
std::vector<std::string> a_large_text_among_short_lines() {
  std::vector<std::string> texts;
  for (int i = 0; i < 10; ++i)
    texts.push_back("DD:before_" + std::to_string(i));
  texts.push_back(std::string(host::output_buffer_size + 1000, 'x'));
  for (int i = 0; i < 10; ++i) texts.push_back("DD:after_" + std::to_string(i));
  return texts;
}

// Where the first text of at least `min_size` bytes starts in `file`.
std::size_t start_of_large_text(const std::vector<std::string>& texts,
                                std::size_t min_size) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    if (text.size() >= min_size) return at;
    at += text.size() + 2;
  }
  return at;
}

struct full_case {
  const char* name;
  std::vector<std::string> texts;
  // Where the disk is full, in the file as it should be written.
  std::size_t limit;
};

std::vector<full_case> full_cases() {
  const std::vector<std::string> lines = short_lines();
  const std::string file = joined(lines);
  // A line end some way into the first buffer's write-out.
  const std::size_t end = file.find('\n', 100000) + 1;
  const std::vector<std::string> with_large = a_large_text_among_short_lines();
  const std::size_t large = start_of_large_text(with_large, 1000);
  const std::size_t large_size = with_large[10].size();
  return {
      {"inside a line", lines, end + 3},
      {"at a line end", lines, end},
      {"between CR and LF", lines, end - 1},
      {"inside the first line", lines, 3},
      {"inside a text too large for the buffer", with_large,
       large + large_size / 2},
      {"between such a text and its line end", with_large, large + large_size},
  };
}

class FullOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    host::pending_error = 0;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "full_output_XXXXXX")
            .string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    folder_ = pattern;
  }
  void TearDown() override {
    std::string ignored;
    host::close_all_files(&ignored);
    host::pending_error = 0;
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
};

TEST_F(FullOutput, KeepsWholeLinesAndGoesOnFromTheLastLineEnd) {
  for (const full_case& one : full_cases()) {
    SCOPED_TRACE(one.name);
    const std::string path = folder_ + "/output.txt";
    const std::string file = joined(one.texts);
    host::open_file(path, host::file_mode::output, output_number);
    ASSERT_EQ(host::pending_error, 0u);

    file_size_limit full(one.limit);
    std::size_t refused = 0;
    while (refused < one.texts.size() && host::pending_error == 0)
      host::write_line(output_number, one.texts[refused++]);
    ASSERT_EQ(host::pending_error, 70u) << "the disk never filled";
    --refused;
    EXPECT_TRUE(output_checks::same_bytes(whole_lines_by(file, one.limit),
                                          contents(path)));

    // Room made, and Yes at the box: every line after the refused one
    // follows the lines before it, each once, with no hole between.
    full.lift();
    host::pending_error = 0;
    for (std::size_t next = refused + 1; next < one.texts.size(); ++next)
      host::write_line(output_number, one.texts[next]);
    std::string failure;
    EXPECT_TRUE(host::close_all_files(&failure)) << failure;
    std::vector<std::string> kept = one.texts;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(refused));
    EXPECT_TRUE(output_checks::same_bytes(joined(kept), contents(path)));
  }
}

TEST_F(FullOutput, TheLastWriteOutKeepsWholeLinesAndSaysWhy) {
  const std::string path = folder_ + "/output.txt";
  std::vector<std::string> texts;
  for (int i = 0; i < 100; ++i) texts.push_back("DD:line_" + std::to_string(i));
  const std::string file = joined(texts);
  host::open_file(path, host::file_mode::output, output_number);
  const file_size_limit full(file.size() / 2 + 5);
  for (const std::string& text : texts) host::write_line(output_number, text);
  EXPECT_EQ(host::pending_error, 0u);
  std::string failure;
  EXPECT_FALSE(host::close_all_files(&failure));
  EXPECT_EQ(failure, path + ": " + std::strerror(EFBIG));
  EXPECT_TRUE(output_checks::same_bytes(
      whole_lines_by(file, file.size() / 2 + 5), contents(path)));
}

}  // namespace
