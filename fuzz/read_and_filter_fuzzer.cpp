// Arbitrary bytes as an input file: read back with the real line reader and
// filtered with the real line filter for two, three and four words, both
// held against the plain account in tests/model/ngram_model.h; then the
// real main routine run on the file twice for each word count, once with
// nothing pending (lines filtered where they lie in the reader's buffer)
// and once with every check made (every line through the checked
// statements), each output held against the model's. Any difference
// aborts, and so does any error raised on a file that nobody changes while
// it is read.
//
// Every input is read twice: as a file of its own, and behind a filler line
// that puts the edge of the reader's first buffer inside it, so that lines
// and line ends (CR | LF, a 26 as the first byte of a fill) cut by a refill
// are tried as often as lines that lie whole in one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "filter/line_filter.h"
#include "host/errors/run_time_error.h"
#include "host/errors/statement_check.h"
#include "host/files/line_files.h"
#include "model/ngram_model.h"
#include "support/filter_in_process.h"

namespace {

constexpr std::int32_t input_number = 1;
constexpr std::int32_t input_past_end_of_file = 62;

// The file the reader opens, by a path that stays valid although the file
// has no name: the reader must open it itself, as the programs do, and
// nothing is left behind in the temporary folder however the run ends.
int scratch_descriptor = -1;
std::string scratch_path;
// The main routine needs a path to which its output suffix can be added:
// a folder of our own, emptied at exit.
std::string run_folder;
std::string run_list;

void remove_run_files() {
  if (run_folder.empty()) return;
  unlink(run_list.c_str());
  for (int n = 2; n <= 4; ++n)
    unlink((run_list + "_filtered-" + std::to_string(n) + ".txt").c_str());
  rmdir(run_folder.c_str());
}

[[noreturn]] void differs(const char* what, std::size_t line_index,
                          std::string_view line) {
  remove_run_files();
  std::fprintf(stderr, "mismatch: %s (line %zu, %zu bytes)\n", what, line_index,
               line.size());
  std::abort();
}

// Nothing may reach a statement check here: the fuzzer raises no end, and
// an error would mean the reader failed on a file that stands still.
void unexpected_check(std::uint32_t statement_number) {
  std::fprintf(stderr, "a statement check ran (error %u, check %u)\n",
               static_cast<unsigned>(host::pending_error),
               static_cast<unsigned>(statement_number));
  std::abort();
}

void clear_error() {
  host::pending_error = 0;
  host::event_pending.store(false);
}

// Overwritten in place and then cut to size, so that the file's pages stay
// in the cache from one input to the next.
void put_scratch_file(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        pwrite(scratch_descriptor, bytes.data() + done, bytes.size() - done,
               static_cast<off_t>(done));
    if (written <= 0) std::abort();
    done += static_cast<std::size_t>(written);
  }
  if (ftruncate(scratch_descriptor, static_cast<off_t>(bytes.size())) != 0)
    std::abort();
}

// The real filter on one line against the model, for every word count.
void filter_line(std::string_view line, std::size_t line_index) {
  for (int n = 2; n <= 4; ++n) {
    const filter::line_fields fields = filter::split_line(line, n);
    const std::vector<std::string> expected = ngram_model::split(line, n);
    if (fields.count != n) differs("field count", line_index, line);
    for (int i = 0; i < n; ++i) {
      if (fields.field[i] != expected[static_cast<std::size_t>(i)])
        differs("field", line_index, line);
    }
    const std::string keyed = ngram_model::keyed_line(line, n);
    const bool passes = filter::check_words(fields);
    if (passes != !keyed.empty()) differs("word check", line_index, line);
    if (!passes) continue;
    if (filter::make_keyed_line(fields) != keyed)
      differs("keyed line", line_index, line);
    if (filter::make_length_key(fields) !=
        std::string_view(keyed).substr(0, static_cast<std::size_t>(n)))
      differs("length key", line_index, line);
  }
}

// Reads `file` back line by line; with `filter_lines`, also runs the filter
// on every line.
void read_and_filter(std::string_view file, bool filter_lines) {
  put_scratch_file(file);
  const std::vector<std::string_view> expected = ngram_model::cut_lines(file);

  clear_error();
  host::open_file(scratch_path, host::file_mode::input, input_number);
  if (host::pending_error != 0) differs("open", 0, file);

  // Kept from one input to the next, as the programs keep theirs from one
  // line to the next: a destination that already holds bytes is the usual
  // case, and a line of the filler's size costs no fresh pages each time.
  static std::string line;
  line = "stale";
  std::size_t count = 0;
  while (!host::end_of_file(input_number)) {
    host::read_line(input_number, &line);
    if (host::pending_error != 0) differs("read error", count, line);
    if (count >= expected.size()) differs("a line too many", count, line);
    if (line != expected[count]) differs("line", count, line);
    if (filter_lines) filter_line(line, count);
    ++count;
  }
  if (count != expected.size()) differs("too few lines", count, file);

  // Exhausted for good: every further read gives the empty line and 62.
  host::read_line(input_number, &line);
  if (host::pending_error != input_past_end_of_file || !line.empty())
    differs("read past the end", count, line);
  clear_error();

  std::string failure;
  if (!host::close_all_files(&failure)) differs("close", count, file);
}

// The main routine on `file` for every word count, in place and checked.
void run_main_routine(std::string_view file) {
  {
    std::ofstream out(run_list, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) std::abort();
  }
  for (int n = 2; n <= 4; ++n) {
    const std::string expected = ngram_model::filtered_file(file, n);
    if (test_support::run_filter_in_process(n, run_list, false) != expected)
      differs("main routine, lines in place", static_cast<std::size_t>(n),
              file);
    if (test_support::run_filter_in_process(n, run_list, true) != expected)
      differs("main routine, every check", static_cast<std::size_t>(n), file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = getenv("TMPDIR");
  std::string pattern =
      std::string(folder != nullptr ? folder : "/tmp") + "/ngram-fuzz-XXXXXX";
  scratch_descriptor = mkstemp(pattern.data());
  if (scratch_descriptor < 0) std::abort();
  unlink(pattern.c_str());
  scratch_path = "/proc/self/fd/" + std::to_string(scratch_descriptor);
  host::install_statement_check(unexpected_check);

  std::string folder_pattern =
      std::string(folder != nullptr ? folder : "/tmp") +
      "/ngram-fuzz-run-XXXXXX";
  if (mkdtemp(folder_pattern.data()) == nullptr) std::abort();
  run_folder = folder_pattern;
  run_list = run_folder + "/list.txt";
  atexit(remove_run_files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  read_and_filter(bytes, true);

  // The first buffer ends `inside` bytes into the input; the filler line
  // before it fills the rest of that buffer. Its LF may pair with a CR that
  // starts the input: the model reads the same bytes, so that is one more
  // case, not a false alarm.
  const std::size_t inside = size == 0 ? 0 : data[size - 1] % (size + 1);
  static std::string shifted;
  shifted.assign(host::input_buffer_size - inside - 1, '#');
  shifted += '\n';
  shifted += bytes;
  // Its lines were filtered above already; the filler is no n-gram.
  read_and_filter(shifted, false);

  // Both again through the main routine: lines that cross the edge of the
  // first fill are left by the in-place pass to the reader.
  run_main_routine(bytes);
  run_main_routine(shifted);

  // The filter's functions take any bytes, line ends included.
  filter_line(bytes, 0);
  return 0;
}
