/*
 * Tests the host's numbered line files: opening a path as input or output under a number, reading
 * lines cut at CR, LF and their pairs up to a byte 26, writing texts with CR LF added, and closing
 * every file at once. Every call reports through the global host::pending_error, and the tests
 * show that most calls do nothing while it is set, so the fixtures clear it and close all files
 * both before and after each test. ReadFaults swaps the host's read function for one that fails at
 * a chosen file offset. LineFileErrors opens input 1 and output 2 first and checks afterwards that
 * failing calls left both alone.
 */
#include "host/files/line_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/errors/run_time_error.h"
#include "host/errors/statement_check.h"

namespace {

using std::string_view_literals::operator""sv;

// The numbers the tests open; 0 is always refused with 52, and 3, 4, 7 and 1000 serve as numbers
// that are not open.
constexpr std::int32_t input_number = 1;
constexpr std::int32_t output_number = 2;

// Lines are shown by length and their ends, so that a failure on a line of
// megabytes stays readable.
std::string summary(const std::vector<std::string>& lines) {
  // A 20-byte line "abcdefghijklmnopqrst" shows as "[20 bytes: abcdefgh...mnopqrst] ", a line of
  // at most 8 bytes shows whole, and an empty line as "[0 bytes] ".
  std::ostringstream out;
  for (const std::string& line : lines) {
    out << "[" << line.size() << " bytes";
    if (!line.empty()) {
      out << ": " << line.substr(0, 8);
      if (line.size() > 8) out << "..." << line.substr(line.size() - 8);
    }
    out << "] ";
  }
  return out.str();
}

std::string repeated(char byte, std::size_t count) {
  return std::string(count, byte);
}

// Each test gets a folder of its own and starts and ends with no error
// pending and no file open.
class LineFiles : public ::testing::Test {
 protected:
  // The file table and the pending error are globals shared by all tests, so a test that stopped
  // early could leave files open or an error set; clearing both here keeps each test independent
  // of the one before.
  void SetUp() override {
    std::string ignored;
    host::close_all_files(&ignored);
    host::pending_error = 0;
    host::event_pending = false;
    // mkdtemp rewrites the XXXXXX in place, so the pattern must sit in a writable buffer, which
    // std::string::data() gives; on failure the ASSERT ends the test before it uses an empty
    // folder.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "line_files_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    folder_ = pattern;
  }

  // The close result is ignored here because tests that expect a failing close have already
  // checked it; the folder is removed only after the files in it are closed.
  void TearDown() override {
    std::string failure;
    host::close_all_files(&failure);
    host::pending_error = 0;
    host::event_pending = false;
    std::filesystem::remove_all(folder_);
  }

  std::string path(std::string_view name) const {
    return folder_ + "/" + std::string(name);
  }

  // Written in binary so CR, LF, NUL and 26 reach the file as given; the stream is closed when the
  // function returns, so the bytes are on disk before the caller opens the path.
  std::string make_file(std::string_view name, std::string_view bytes) const {
    const std::string file_path = path(name);
    std::ofstream out(file_path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file_path;
  }

  static std::string contents(const std::string& file_path) {
    std::ifstream in(file_path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Returns whether the close succeeded and also records a failed close, with its message, as a
  // test failure.
  static bool close_all() {
    std::string failure;
    const bool closed = host::close_all_files(&failure);
    EXPECT_TRUE(closed) << failure;
    return closed;
  }

  // Reads lines as the filter does, one destination reused, while the end
  // test says no; stops early on an error or a line loop that never ends.
  static std::vector<std::string> read_all(std::int32_t number) {
    std::vector<std::string> lines;
    std::string line;
    // The 100-pass cap keeps a reader that never reaches the end from hanging the test; a file of
    // more than 100 lines needs its own loop.
    for (int pass = 0; pass < 100 && !host::end_of_file(number); ++pass) {
      host::read_line(number, &line);
      // A line read with an error is not kept, so the result holds only lines delivered cleanly.
      if (host::pending_error != 0) break;
      lines.push_back(line);
    }
    return lines;
  }

  // An exhausted input: the end test stays yes, and every further read
  // gives the empty string with 62.
  static void expect_exhausted(std::int32_t number) {
    // Two rounds show that a past-end read changes nothing for the next one; the error is cleared
    // after each read because the calls do nothing while an error is pending.
    for (int read = 0; read < 2; ++read) {
      EXPECT_TRUE(host::end_of_file(number));
      std::string line = "old";
      host::read_line(number, &line);
      EXPECT_EQ(line, "");
      EXPECT_EQ(host::pending_error, 62u);
      host::pending_error = 0;
    }
  }

  // Reads a file of `bytes` to its end: exactly `lines`, no error, then
  // exhausted.
  void expect_lines(std::string_view bytes,
                    const std::vector<std::string>& lines) {
    // Always the same file name and input number, so each case overwrites the last file; the close
    // at the end frees the number for the next case.
    const std::string file_path = make_file("in.txt", bytes);
    host::open_file(file_path, host::file_mode::input, input_number);
    ASSERT_EQ(host::pending_error, 0u);
    const std::vector<std::string> read = read_all(input_number);
    EXPECT_EQ(host::pending_error, 0u);
    EXPECT_TRUE(read == lines)
        << "got " << summary(read) << "\nwant " << summary(lines);
    expect_exhausted(input_number);
    close_all();
  }

  std::string folder_;
};

// A string_view with the sv literal keeps the embedded NUL of its case, which a plain const char*
// would end at.
struct lines_case {
  const char* name;
  std::string_view bytes;
  std::vector<std::string> lines;
};

TEST_F(LineFiles, CutsSmallFilesIntoLines) {
  // The rules these cases pin down: CR LF and LF CR each end one line, a second CR or LF starts a
  // new empty line, a line end at the file's end adds no empty line, and byte 26 ends the file at
  // once, even inside a line or between CR and LF.
  const lines_case cases[] = {
      {"empty file", ""sv, {}},
      {"one LF", "\n"sv, {""}},
      {"LF", "a\nb"sv, {"a", "b"}},
      {"CR", "a\rb"sv, {"a", "b"}},
      {"CR LF", "a\r\nb\r\n"sv, {"a", "b"}},
      {"LF CR", "a\n\rb"sv, {"a", "b"}},
      {"LF LF", "a\n\nb"sv, {"a", "", "b"}},
      {"CR CR", "a\r\rb"sv, {"a", "", "b"}},
      {"LF CR LF", "a\n\r\nb"sv, {"a", "", "b"}},
      {"CR LF CR LF", "a\r\n\r\nb"sv, {"a", "", "b"}},
      {"LF CR LF CR", "a\n\r\n\rb"sv, {"a", "", "b"}},
      {"LF CR at the end", "a\n\r"sv, {"a"}},
      {"CR CR at the end", "a\r\r"sv, {"a", ""}},
      {"only line ends", "\r\n\r\n"sv, {"", ""}},
      {"no final line end", "abc"sv, {"abc"}},
      {"26 first", "\032abc\n"sv, {}},
      {"26 inside a line", "ab\032cd\n"sv, {"ab"}},
      {"26 after CR LF", "a\r\n\032b\n"sv, {"a"}},
      {"26 after LF", "a\n\032\n"sv, {"a"}},
      {"26 between CR and LF", "a\r\032\n"sv, {"a"}},
      {"NUL and high bytes",
       "a\0b\x80\xff\n"sv,
       {std::string("a\0b\x80\xff", 5)}},
      {"byte-order mark", "\xef\xbb\xbfword\r\n"sv, {"\xef\xbb\xbfword"}},
  };
  for (const lines_case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_lines(c.bytes, c.lines);
  }
}

// Every byte value but LF (10), CR (13) and 26, twice over: 253 values, giving a line of 506
// bytes.
TEST_F(LineFiles, KeepsEveryOtherByteValueInALine) {
  std::string line;
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 256; ++value) {
      if (value != 10 && value != 13 && value != 26) {
        line += static_cast<char>(value);
      }
    }
  }
  // The second line has no line end, so the last line must be delivered at the file's end alone.
  host::open_file(make_file("in.txt", line + "\r\n" + line),
                  host::file_mode::input, input_number);
  const std::vector<std::string> lines = read_all(input_number);
  EXPECT_EQ(host::pending_error, 0u);
  EXPECT_TRUE(lines == (std::vector<std::string>{line, line}))
      << summary(lines);
}

// CR, LF and 26 placed at the end of the first buffer fill and the start of
// the next, with lines that run across it.
TEST_F(LineFiles, CutsLinesAcrossTheBufferBoundary) {
  // before_last puts a line end's first byte as the fill's last byte, so its pairing byte comes
  // from the next fill; before_pair ends the fill with CR LF exactly; whole fills it so that 26 is
  // the next fill's first byte.
  constexpr std::size_t size = host::input_buffer_size;
  const std::string before_last = repeated('a', size - 1);
  const std::string before_pair = repeated('a', size - 2);
  const std::string whole = repeated('a', size);
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF across", before_last + "\r\nb", {before_last, "b"}},
      {"LF CR across", before_last + "\n\rb", {before_last, "b"}},
      {"CR then a line across", before_last + "\rb", {before_last, "b"}},
      {"CR CR across", before_last + "\r\rb", {before_last, "", "b"}},
      {"CR LF ends the fill", before_pair + "\r\nb", {before_pair, "b"}},
      {"CR LF ends the fill and the file", before_pair + "\r\n", {before_pair}},
      {"CR ends the fill and the file", before_last + "\r", {before_last}},
      {"line across", before_last + "bc\nd", {before_last + "bc", "d"}},
      {"26 starts the next fill", whole + "\032zz", {whole}},
      {"26 after a line end across", before_last + "\n\032", {before_last}},
  };
  // Each case reuses input 1, which expect_lines closes at its end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_lines(c.bytes, c.lines);
  }
}

TEST_F(LineFiles, DeliversALineOfMegabytesWhole) {
  // 5 MiB plus 17 bytes, 5242897 in all, of letters cycling a to z, so a piece joined twice or out
  // of order would change the content and fail the comparison.
  std::string long_line(5 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < long_line.size(); ++i) {
    long_line[i] = static_cast<char>('a' + i % 26);
  }
  const std::string file_path =
      make_file("in.txt", "first\n" + long_line + "\r\nlast");
  host::open_file(file_path, host::file_mode::input, input_number);
  const std::vector<std::string> lines = read_all(input_number);
  const std::vector<std::string> expected = {"first", long_line, "last"};
  EXPECT_EQ(host::pending_error, 0u);
  EXPECT_TRUE(lines == expected)
      << "got " << summary(lines) << "\nwant " << summary(expected);
}

TEST_F(LineFiles, ReadsManyShortLinesInOrder) {
  // Enough lines for several buffer fills, each of a different length so
  // that line ends fall at every offset of a fill.
  std::string bytes;
  std::vector<std::string> expected;
  // The next line always starts with a digit, so a lone CR ending line i is never followed by an
  // LF that could pair with it.
  for (int i = 0; bytes.size() < 3 * host::input_buffer_size; ++i) {
    std::string line = std::to_string(i) + repeated('x', i % 23);
    // The line ends rotate: i = 0 gets CR LF, i = 1 LF, i = 2 CR, then again.
    bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    expected.push_back(std::move(line));
  }
  host::open_file(make_file("in.txt", bytes), host::file_mode::input,
                  input_number);
  std::vector<std::string> lines;
  std::string line;
  // A line read with an error is still pushed and ends the loop; the error check and the size
  // ASSERT below then catch it.
  while (!host::end_of_file(input_number) && host::pending_error == 0) {
    host::read_line(input_number, &line);
    lines.push_back(line);
  }
  EXPECT_EQ(host::pending_error, 0u);
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_TRUE(lines == expected);
}

// Every '/' becomes '\\', and open_file must still find the same file.
TEST_F(LineFiles, ReadsTheSameFileThroughABackslashPath) {
  const std::string file_path = make_file("in.txt", "a\nb\n");
  std::string backslashed = file_path;
  for (char& byte : backslashed) {
    if (byte == '/') byte = '\\';
  }
  host::open_file(backslashed, host::file_mode::input, input_number);
  EXPECT_EQ(host::pending_error, 0u);
  EXPECT_EQ(read_all(input_number), (std::vector<std::string>{"a", "b"}));
}

// The end test said no, then the file is cut to zero bytes; the read must still give the empty
// string with 62, as past the end, rather than a line that is not there.
TEST_F(LineFiles, GivesPastEndWhenTheInputShrinksAfterTheEndTest) {
  const std::string file_path = make_file("in.txt", "a\nb\n");
  host::open_file(file_path, host::file_mode::input, input_number);
  ASSERT_FALSE(host::end_of_file(input_number));
  ASSERT_EQ(::truncate(file_path.c_str(), 0), 0);
  std::string line = "old";
  host::read_line(input_number, &line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(host::pending_error, 62u);
}

// The system read with a fault at one offset of the file, as a disk with a
// bad block gives it: a read that starts there fails (or, for `end`, finds
// the file's end there although its length says otherwise), and a read
// that would run across it stops short before it.
struct read_fault {
  // -1 means no fault; end turns the failing read into one that returns 0 bytes.
  std::int64_t offset = -1;
  bool end = false;
};
read_fault injected_fault;

// Has pread's signature so the host can call it in place of the system read; reads that start
// after the fault pass through unchanged.
ssize_t read_with_fault(int descriptor, void* buffer, std::size_t count,
                        off_t offset) {
  const std::int64_t fault = injected_fault.offset;
  if (fault >= 0 && offset <= fault) {
    if (offset == fault) {
      if (injected_fault.end) return 0;
      errno = EIO;
      return -1;
    }
    // For a fault at 9, a read from 0 for a whole buffer returns just 9 bytes, and the next read,
    // starting at 9, fails.
    count = std::min(count, static_cast<std::size_t>(fault - offset));
  }
  return ::pread(descriptor, buffer, count, offset);
}

// install_read_function returns the function it replaces, which TearDown puts back; the fault is
// cleared before the swap so that no stale fault from an earlier test applies.
class ReadFaults : public LineFiles {
 protected:
  void SetUp() override {
    LineFiles::SetUp();
    injected_fault = {};
    previous_read_ = host::install_read_function(read_with_fault);
  }
  void TearDown() override {
    host::install_read_function(previous_read_);
    injected_fault = {};
    LineFiles::TearDown();
  }

 private:
  host::read_function previous_read_ = nullptr;
};

// A failed read before the line end leaves the destination as it was and
// drops the bytes found so far; one inside the line end (the byte that may
// pair with the CR or LF, or the byte after the line end) delivers the line.
TEST_F(ReadFaults, FailedReadsKeepOrDeliverTheLineByWhereTheyFail) {
  // Two buffers and 100 bytes more, so the line spans three fills.
  const std::string long_line(2 * host::input_buffer_size + 100, 'a');
  const struct {
    const char* name;
    std::string bytes;
    read_fault fault;
    // Lines read whole before the read that fails.
    std::vector<std::string> lines_before;
    // The destination after the failed read, which starts as "old".
    std::string delivered;
    // What the next read gives once the fault is gone.
    std::string next_line;
  } cases[] = {
      {"before the line end", "first\nsecond\nthird\n", {9}, {"first"},
       "old", "ond"},
      {"before the end of a line across fills",
       "x\n" + long_line + "\nnext\n",
       {2 + static_cast<std::int64_t>(host::input_buffer_size) + 7},
       {"x"},
       "old",
       long_line.substr(host::input_buffer_size + 7)},
      {"at the second byte of CR LF", "first\r\nsecond\n", {6}, {}, "first",
       ""},
      {"at the byte after the line end", "first\nsecond\n", {6}, {}, "first",
       "second"},
      {"at the byte after a line across fills", long_line + "\nnext\n",
       {static_cast<std::int64_t>(long_line.size()) + 1},
       {},
       long_line,
       "next"},
  };
  // In the first case, a fault at 9 in "first\nsecond\nthird\n" lets "first" through; the next
  // read gets "sec", then fails at offset 9, so "sec" is dropped and "old" kept, and once the
  // fault is gone reading resumes at offset 9 with "ond".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For "first\r\nsecond\n" with a fault at 6, the CR is offset 5 and the read of offset 6,
    // needed to see whether an LF pairs with it, fails; "first" is delivered, and the LF read
    // later ends an empty line.
    injected_fault = c.fault;
    host::open_file(make_file("in.txt", c.bytes), host::file_mode::input,
                    input_number);
    ASSERT_EQ(host::pending_error, 0u);
    std::string line;
    for (const std::string& expected : c.lines_before) {
      host::read_line(input_number, &line);
      EXPECT_EQ(line, expected);
    }
    ASSERT_EQ(host::pending_error, 0u);
    line = "old";
    host::read_line(input_number, &line);
    EXPECT_EQ(host::pending_error, 70u);
    EXPECT_TRUE(line == c.delivered) << summary({line});

    host::pending_error = 0;
    injected_fault = {};
    // After a failed read the input stays open at the fault offset, so the end test answers no
    // without an error.
    EXPECT_FALSE(host::end_of_file(input_number));
    host::read_line(input_number, &line);
    EXPECT_EQ(host::pending_error, 0u);
    EXPECT_TRUE(line == c.next_line) << summary({line});
    close_all();
  }
}

// A fault at offset 0 already sets the error at open_file, so the open itself reads; 70 is a
// failing read, and 75 a read of 0 bytes from a file that has some.
TEST_F(ReadFaults, FailedFirstByteKeepsTheInputOpen) {
  const struct {
    const char* name;
    read_fault fault;
    std::uint32_t error;
  } cases[] = {
      {"the read fails", {0, false}, 70},
      {"no byte arrives", {0, true}, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    injected_fault = c.fault;
    host::open_file(make_file("in.txt", "first\n"), host::file_mode::input,
                    input_number);
    EXPECT_EQ(host::pending_error, c.error);
    host::pending_error = 0;
    // Answering no with no error shows the number stayed taken; a free number would raise 52.
    EXPECT_FALSE(host::end_of_file(input_number));
    EXPECT_EQ(host::pending_error, 0u) << "the number was left free";
    close_all();
  }
}

// The files that a failing call must leave alone: input 1 and output 2.
class LineFileErrors : public LineFiles {
 protected:
  // Input 1 and output 2 are opened before each test so that every failing call can be checked not
  // to touch them.
  void SetUp() override {
    LineFiles::SetUp();
    input_path_ = make_file("in.txt", "a\nb\n");
    output_path_ = path("out.txt");
    host::open_file(input_path_, host::file_mode::input, input_number);
    host::open_file(output_path_, host::file_mode::output, output_number);
    ASSERT_EQ(host::pending_error, 0u);
  }

  // Input 1 still at its first line, output 2 still empty.
  void expect_files_untouched() {
    std::string line;
    host::read_line(input_number, &line);
    EXPECT_EQ(line, "a");
    close_all();
    EXPECT_EQ(contents(output_path_), "");
  }

  std::string input_path_;
  std::string output_path_;
};

// The numbers: 52 for a number that is 0 or not open, 55 for a number already in use, 53 for an
// input that cannot be opened, 64 for an output that cannot be created, 54 for a write on an
// input.
TEST_F(LineFileErrors, RaisesTheNumberOfEachFailure) {
  std::filesystem::create_directory(path("folder"));
  const std::string folder = path("folder");
  const std::string missing = path("missing");
  const std::string in_missing_folder = path("missing/out.txt");
  const struct {
    const char* name;
    // A plain function pointer, which only lambdas with no captures convert to, so the paths come
    // in as arguments.
    void (*call)(const std::string& folder, const std::string& missing,
                 const std::string& in_missing_folder);
    std::uint32_t error;
    // A number that a failed open must leave free; 0 when none.
    std::int32_t stays_free;
  } cases[] = {
      {"open number 0",
       [](const std::string&, const std::string& m, const std::string&) {
         host::open_file(m, host::file_mode::output, 0);
       },
       52, 0},
      {"open the input's number again",
       [](const std::string&, const std::string& m, const std::string&) {
         host::open_file(m, host::file_mode::output, input_number);
       },
       55, 0},
      {"open the output's number again",
       [](const std::string&, const std::string& m, const std::string&) {
         host::open_file(m, host::file_mode::input, output_number);
       },
       55, 0},
      {"open a missing input",
       [](const std::string&, const std::string& m, const std::string&) {
         host::open_file(m, host::file_mode::input, 3);
       },
       53, 3},
      {"open the empty path as input",
       [](const std::string&, const std::string&, const std::string&) {
         host::open_file("", host::file_mode::input, 3);
       },
       53, 3},
      {"open a folder as input",
       [](const std::string& f, const std::string&, const std::string&) {
         host::open_file(f, host::file_mode::input, 3);
       },
       53, 3},
      {"open an output in a missing folder",
       [](const std::string&, const std::string&, const std::string& i) {
         host::open_file(i, host::file_mode::output, 3);
       },
       64, 3},
      {"open a folder as output",
       [](const std::string& f, const std::string&, const std::string&) {
         host::open_file(f, host::file_mode::output, 3);
       },
       64, 3},
      {"open the empty path as output",
       [](const std::string&, const std::string&, const std::string&) {
         host::open_file("", host::file_mode::output, 3);
       },
       64, 3},
      {"write on the input",
       [](const std::string&, const std::string&, const std::string&) {
         host::write_line(input_number, "x");
       },
       54, 0},
      {"write on number 0",
       [](const std::string&, const std::string&, const std::string&) {
         host::write_line(0, "x");
       },
       52, 0},
      {"write on a number never opened",
       [](const std::string&, const std::string&, const std::string&) {
         host::write_line(7, "x");
       },
       52, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::pending_error = 0;
    c.call(folder, missing, in_missing_folder);
    EXPECT_EQ(host::pending_error, c.error);
    // A failed open must make no entry, so the end test on that number must then raise 52.
    if (c.stays_free != 0) {
      host::pending_error = 0;
      EXPECT_FALSE(host::end_of_file(c.stays_free));
      EXPECT_EQ(host::pending_error, 52u);
    }
  }
  host::pending_error = 0;
  // The first cases name `missing` as an output under a bad or taken number; none may create the
  // file.
  EXPECT_FALSE(std::filesystem::exists(missing));
  expect_files_untouched();
}

TEST_F(LineFileErrors, ReadLeavesTheDestinationOnAWrongNumber) {
  const struct {
    std::int32_t number;
    std::uint32_t error;
  } cases[] = {{0, 52}, {7, 52}, {output_number, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    host::pending_error = 0;
    std::string line = "old";
    host::read_line(c.number, &line);
    EXPECT_EQ(line, "old");
    EXPECT_EQ(host::pending_error, c.error);
  }
  host::pending_error = 0;
  expect_files_untouched();
}

TEST_F(LineFileErrors, EndTestAnswersNoForNumbersNotOpen) {
  // Each number not open gives no and 52; the open output below gives no with no error.
  for (const std::int32_t number : {0, 3, 1000}) {
    SCOPED_TRACE(number);
    host::pending_error = 0;
    EXPECT_FALSE(host::end_of_file(number));
    EXPECT_EQ(host::pending_error, 52u);
  }
  host::pending_error = 0;
  EXPECT_FALSE(host::end_of_file(output_number));
  EXPECT_EQ(host::pending_error, 0u);
}

TEST_F(LineFileErrors, DoesNothingWhileAnErrorIsPendingButTheEndTest) {
  // With 99 pending, none of the opens, reads or writes below may change anything, and none may
  // replace the 99.
  host::pending_error = 99;
  const std::string other_output = path("other.txt");
  host::open_file(other_output, host::file_mode::output, 3);
  host::open_file(input_path_, host::file_mode::input, 4);
  host::open_file(input_path_, host::file_mode::input, 0);
  std::string line = "old";
  host::read_line(input_number, &line);
  host::read_line(0, &line);
  host::write_line(output_number, "x");
  host::write_line(input_number, "x");
  EXPECT_EQ(line, "old");
  EXPECT_FALSE(host::end_of_file(input_number));
  EXPECT_EQ(host::pending_error, 99u);
  EXPECT_FALSE(std::filesystem::exists(other_output));

  host::pending_error = 0;
  // Number 4 is still not open, so the open of the input under 4 was skipped, not merely silent.
  EXPECT_FALSE(host::end_of_file(4));
  EXPECT_EQ(host::pending_error, 52u);
  host::pending_error = 0;
  expect_files_untouched();
}

TEST_F(LineFileErrors, EndTestAnswersYesAtTheEndWhileAnErrorIsPending) {
  EXPECT_EQ(read_all(input_number), (std::vector<std::string>{"a", "b"}));
  host::pending_error = 99;
  // At the end of the input the end test answers yes even while an error is pending, and leaves
  // the error as it was.
  EXPECT_TRUE(host::end_of_file(input_number));
  EXPECT_EQ(host::pending_error, 99u);
}

TEST_F(LineFileErrors, KeepsTheFileOpenUnderANumberAskedForTwice) {
  // Asking for input 1 again with another file gives 55, and input 1 goes on reading its first
  // file.
  host::open_file(make_file("other.txt", "z\n"), host::file_mode::input,
                  input_number);
  EXPECT_EQ(host::pending_error, 55u);
  host::pending_error = 0;
  EXPECT_EQ(read_all(input_number), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LineFiles, WritesEachTextWithCrLf) {
  const std::string file_path = path("out.txt");
  host::open_file(file_path, host::file_mode::output, output_number);
  host::write_line(output_number, "abc");
  host::write_line(output_number, "");
  // CR, LF, NUL and 0xff inside a text are written as they are; only CR LF is added after each
  // text.
  host::write_line(output_number, "x\ry\nz\0\xff"sv);
  EXPECT_EQ(host::pending_error, 0u);
  // Three short texts fit in the buffer, so nothing is on disk until the close.
  EXPECT_EQ(contents(file_path), "") << "written before close_all_files";
  close_all();
  EXPECT_EQ(contents(file_path), "abc\r\n\r\nx\ry\nz\0\xff\r\n"sv);
}

TEST_F(LineFiles, EmptiesAnExistingOutputAtOpen) {
  const std::string file_path = make_file("out.txt", "earlier contents\r\n");
  host::open_file(file_path, host::file_mode::output, output_number);
  EXPECT_EQ(host::pending_error, 0u);
  // Opening as output cuts an existing file to zero bytes at once, not at close.
  EXPECT_EQ(contents(file_path), "");
  close_all();
  EXPECT_EQ(contents(file_path), "");
}

TEST_F(LineFiles, CreatesTheOutputUnderTheFileCreationMask) {
  // The mask is process-wide, so it is put back right after the open; with 027 set, 0640 is what
  // it leaves of read and write for owner, group and others.
  const ::mode_t previous = ::umask(027);
  const std::string file_path = path("out.txt");
  host::open_file(file_path, host::file_mode::output, output_number);
  ::umask(previous);
  struct stat status;
  ASSERT_EQ(::stat(file_path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(LineFiles, WritesTheSameFileThroughABackslashPath) {
  std::filesystem::create_directory(path("sub"));
  const std::string file_path = path("sub/out.txt");
  std::string backslashed = file_path;
  for (char& byte : backslashed) {
    if (byte == '/') byte = '\\';
  }
  host::open_file(backslashed, host::file_mode::output, output_number);
  host::write_line(output_number, "line");
  EXPECT_EQ(host::pending_error, 0u);
  close_all();
  EXPECT_EQ(contents(file_path), "line\r\n");
}

TEST_F(LineFiles, KeepsEveryLineOfAnOutputLargerThanItsBuffer) {
  constexpr std::size_t size = host::output_buffer_size;
  const std::string file_path = path("out.txt");
  host::open_file(file_path, host::file_mode::output, output_number);
  std::string expected;
  const auto write = [&](const std::string& text) {
    host::write_line(output_number, text);
    expected += text + "\r\n";
  };
  for (int i = 0; expected.size() < 2 * size; ++i) write(std::to_string(i));
  // size - 2 bytes plus CR LF is exactly size bytes.
  write(repeated('f', size - 2));  // fills the buffer exactly
  write("after a full buffer");
  // size - 1 bytes plus CR LF is size + 1 bytes, one more than the buffer holds.
  write(repeated('d', size - 1));  // too large for the buffer with CR LF
  write(repeated('e', 3 * size));
  write("after the large texts");
  EXPECT_EQ(host::pending_error, 0u);
  const std::string before_close = contents(file_path);
  EXPECT_FALSE(before_close.empty());
  // Before the close, the file holds a beginning of the expected bytes, as they were written out
  // buffer by buffer.
  EXPECT_EQ(before_close, expected.substr(0, before_close.size()));
  close_all();
  const std::string after_close = contents(file_path);
  EXPECT_EQ(after_close.size(), expected.size());
  EXPECT_TRUE(after_close == expected);
}

TEST_F(LineFiles, WritesEverythingOutAtCloseWithAnErrorPending) {
  const std::string input_path = make_file("in.txt", "a\n");
  const std::string output_path = path("out.txt");
  host::open_file(input_path, host::file_mode::input, input_number);
  host::open_file(output_path, host::file_mode::output, output_number);
  host::write_line(output_number, "one");
  host::write_line(output_number, "two");
  // The close must still write out the buffered lines and must leave the 70 as it was.
  host::pending_error = 70;
  close_all();
  EXPECT_EQ(contents(output_path), "one\r\ntwo\r\n");
  EXPECT_EQ(host::pending_error, 70u);
}

TEST_F(LineFiles, FreesEveryNumberAtCloseAndDoesNothingTheSecondTime) {
  host::open_file(make_file("in.txt", "a\n"), host::file_mode::input,
                  input_number);
  host::open_file(path("out.txt"), host::file_mode::output, output_number);
  EXPECT_TRUE(close_all());
  // A second close with nothing open succeeds, and input 1 is then free: the end test gives 52 and
  // a new open under 1 works.
  EXPECT_TRUE(close_all());
  EXPECT_FALSE(host::end_of_file(input_number));
  EXPECT_EQ(host::pending_error, 52u);
  host::pending_error = 0;
  host::open_file(make_file("in.txt", "b\n"), host::file_mode::input,
                  input_number);
  EXPECT_EQ(host::pending_error, 0u);
  EXPECT_EQ(read_all(input_number), std::vector<std::string>{"b"});
}

TEST_F(LineFiles, ReportsAFullDeviceAtALaterWrite) {
  // Every write to /dev/full fails with ENOSPC, so the first failure shows when the buffer is
  // first written out.
  host::open_file("/dev/full", host::file_mode::output, output_number);
  ASSERT_EQ(host::pending_error, 0u);
  const std::string text(1000, 'x');
  host::write_line(output_number, text);
  EXPECT_EQ(host::pending_error, 0u) << "a line was forced out at once";
  std::size_t written = 1;
  // The loop is bounded at twice a buffer of 1000-byte texts; reaching the bound with no error
  // means the buffer never went out.
  while (host::pending_error == 0 &&
         written < 2 * host::output_buffer_size / text.size()) {
    host::write_line(output_number, text);
    ++written;
  }
  EXPECT_EQ(host::pending_error, 70u);
  // More than a buffer's worth of 1002-byte lines was taken before the failure, so lines were
  // buffered and not forced out one by one.
  EXPECT_GT(written, host::output_buffer_size / (text.size() + 2));

  std::string failure;
  EXPECT_FALSE(host::close_all_files(&failure));
  EXPECT_EQ(failure, std::string("/dev/full: ") + std::strerror(ENOSPC));
  // The failed output is gone after the first close, so a second close finds nothing and succeeds.
  EXPECT_TRUE(host::close_all_files(&failure));
}

TEST_F(LineFiles, ReportsAFullDeviceAtClose) {
  const std::string link_path = path("full");
  // The failure message must name the path as opened, the link, not /dev/full.
  std::filesystem::create_symlink("/dev/full", link_path);
  host::open_file(link_path, host::file_mode::output, output_number);
  host::write_line(output_number, "line");
  EXPECT_EQ(host::pending_error, 0u);
  std::string failure;
  EXPECT_FALSE(host::close_all_files(&failure));
  EXPECT_EQ(failure, link_path + ": " + std::strerror(ENOSPC));
  // The one short line stays buffered until the close; the close reports the failure through its
  // message only and leaves the pending error at 0.
  EXPECT_EQ(host::pending_error, 0u);
}

}  // namespace
