// One pass of the line loop done where the line lies in the input's
// buffer, for a pass that starts with nothing pending.
//
// With nothing pending, every statement check of the pass is one test that
// finds nothing, and nothing can become pending on this thread before the
// write: only the read and the write can raise an error, and a read taken
// from the buffer makes no system call. Another thread may raise
// event_pending meanwhile (the orderly end), and the first check after the
// write then sees it; stopping there instead of at a check inside the pass
// leaves the output as it would be had the end come a moment later, every
// line in it whole. So the pass decides the line in one walk over its bytes
// and writes the keyed line straight from them, with none of the splitting,
// copies and checks in between, and the output is the same. Whatever it
// cannot take from the buffer it leaves untouched, for the checked pass.
// Thread: filter_thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "filter/build_parameters.h"
#include "filter/decide_line.h"
#include "filter/line_filter.h"
#include "host/files/buffered_lines.h"
#include "host/errors/statement_check.h"
#include "host/files/line_files.h"
#include "host/files/line_stops.h"

namespace filter {

namespace detail {

static_assert(std::endian::native == std::endian::little,
              "word 1's key letter is the lowest byte of the key");

// The keyed line of a line that passes, with its CR LF, into `out`. A line
// that passes is its words joined by "_" already, so the keyed line is the
// key, ":" and the line as it stands. The line is copied sixteen bytes at a
// time; both buffers have the slack for the bytes past its end.
inline void put_keyed_line(const line_decision& line, int words_per_line,
                           const char* bytes, char* out) {
  // All four key letters at once; those past the key are overwritten next.
  const std::uint32_t key = line.word_lengths + 0x40404040;
  std::memcpy(out, &key, sizeof key);
  const auto n = static_cast<std::size_t>(words_per_line);
  out[n] = key_separator;
  char* const words = out + n + 1;
  std::memcpy(words, bytes, 16);
  for (std::size_t done = 16; done < line.length; done += 16)
    std::memcpy(words + done, bytes + done, 16);
  words[line.length] = static_cast<char>(host::carriage_return);
  words[line.length + 1] = static_cast<char>(host::line_feed);
}

}  // namespace detail

// How a line was taken in place, if it was.
enum class line_taken {
  // Not taken: the line must go through read_line and the statements.
  no,
  // Taken, and its keyed line (if any) put straight into the output's buffer.
  yes,
  // Taken, and its keyed line handed to write_line, which may have raised
  // an error; the input's view must be taken afresh.
  yes_through_write_line,
};

// Reads, decides and (when it passes) writes the line at the start of
// *bytes to the output, followed by the write statement's check, and
// leaves in *bytes the input's bytes after it; does nothing and returns
// line_taken::no when the line does not lie whole in the input's buffer
// with its line end, so that read_line must read it.
// REQUIRES: nothing pending; the output open; the end test has just found
// the input not at its end; *bytes is what files->input() gives; n is
// parameters.words_per_line.
// Inline, as it runs for every line; n is fixed at compile time so that the
// walk over the words unrolls.
template <int n>
inline line_taken filter_line_in_place(const build_parameters& parameters,
                                       host::lines_in_place* files,
                                       std::string_view* bytes,
                                       std::int32_t output_file) {
  const line_decision line = decide_line(*bytes, n);
  // No line end in the buffer, or the end of the data: read_line's business.
  if (line.length == bytes->size() ||
      static_cast<unsigned char>((*bytes)[line.length]) ==
          host::end_of_data_byte)
    return line_taken::no;
  const char* const line_bytes = bytes->data();
  if (!files->take_line(bytes, line.length)) return line_taken::no;
  if (!line.passes) return line_taken::yes;

  const std::size_t size = static_cast<std::size_t>(n) + 1 + line.length + 2;
  line_taken taken = line_taken::yes;
  if (char* const out = files->output_room(size)) {
    detail::put_keyed_line(line, n, line_bytes, out);
    files->add_output(size);
  } else {
    // The buffer must be written out first, or the write fails: write_line
    // does either as for any line.
    char key[max_words_per_line + 1];
    for (int i = 0; i < n; ++i)
      key[i] = static_cast<char>(64 + line.word_length(i));
    key[n] = key_separator;
    host::write_line(output_file,
                     std::string_view(key, static_cast<std::size_t>(n) + 1),
                     std::string_view(line_bytes, line.length));
    taken = line_taken::yes_through_write_line;
  }
  host::check(parameters.numbers.write);
  return taken;
}

// The passes of the line loop that can be done in place, one after the
// other, each from its end test on: a pass that finds nothing pending and
// its line whole in the input's buffer filters it there
// (filter_line_in_place). Returns false when an end test found the input
// exhausted; true when the pass must take the checked statements, its end
// test made (the input not at its end, or an error that its check will
// report). Sets *took_lines when it filtered any line.
// The view of the input is carried from line to line rather than taken
// afresh: only this reads the input meanwhile, and only write_line can
// raise an error.
template <int n>
inline bool filter_lines_in_place(const build_parameters& parameters,
                                  host::lines_in_place* files,
                                  std::int32_t output_file, bool* took_lines) {
  // The input held for the batch, the output only while a line is added to
  // it; a check inside the batch that stops the thread or shows a box gives
  // the input back (statement_check).
  const host::lines_in_place::batch_hold hold(*files);
  // Without an output every line takes the statements, whose write reports
  // it.
  if (!files->output_open()) return !files->end_of_input();
  std::string_view bytes = files->input();
  while (!files->end_of_input()) {
    if (host::event_pending.load(std::memory_order_acquire)) return true;
    switch (filter_line_in_place<n>(parameters, files, &bytes, output_file)) {
      case line_taken::no:
        return true;
      case line_taken::yes:
        break;
      case line_taken::yes_through_write_line:
        bytes = files->input();
        break;
    }
    *took_lines = true;
  }
  return false;
}

// The same for the program's own number of words, 2, 3 or 4.
inline bool filter_lines_in_place(const build_parameters& parameters,
                                  host::lines_in_place* files,
                                  std::int32_t output_file, bool* took_lines) {
  switch (parameters.words_per_line) {
    case 2:
      return filter_lines_in_place<2>(parameters, files, output_file,
                                      took_lines);
    case 3:
      return filter_lines_in_place<3>(parameters, files, output_file,
                                      took_lines);
    default:
      return filter_lines_in_place<4>(parameters, files, output_file,
                                      took_lines);
  }
}

}  // namespace filter
