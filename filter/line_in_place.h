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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "filter/build_parameters.h"
#include "filter/decide_line.h"
#include "filter/line_filter.h"
#include "host/buffered_lines.h"
#include "host/errors/statement_check.h"
#include "host/line_files.h"
#include "host/line_stops.h"

namespace filter {

namespace detail {

// The keyed line of a line that passes, with its CR LF, into `out`. A line
// that passes is its words joined by "_" already, so the keyed line is the
// key, ":" and the line as it stands. The line is copied sixteen bytes at a
// time; both buffers have the slack for the bytes past its end.
inline void put_keyed_line(const line_decision& line, int words_per_line,
                           const char* bytes, char* out) {
  // All four key letters at once; those past the key are overwritten next.
  std::uint32_t lengths;
  std::memcpy(&lengths, line.word_length.data(), sizeof lengths);
  const std::uint32_t key = lengths + 0x40404040;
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

// Reads, decides and (when it passes) writes the next line of the input to
// the output, followed by the write statement's check, and returns true;
// returns false having done nothing when the line does not lie whole in
// the input's buffer with its line end, so that read_line must read it.
// REQUIRES: nothing pending; the end test has just found the input not at
// its end.
// Inline, as it runs for every line.
inline bool filter_line_in_place(const build_parameters& parameters,
                                 host::lines_in_place* files,
                                 std::int32_t output_file) {
  const int n = parameters.words_per_line;
  const std::string_view bytes = files->input();
  const line_decision line = decide_line(bytes, n);
  // No line end in the buffer, or the end of the data: read_line's business.
  if (line.length == bytes.size() ||
      static_cast<unsigned char>(bytes[line.length]) == host::end_of_data_byte)
    return false;
  if (!files->take_line(bytes, line.length)) return false;
  if (!line.passes) return true;

  const std::size_t size = static_cast<std::size_t>(n) + 1 + line.length + 2;
  if (char* const out = files->output_room(size)) {
    detail::put_keyed_line(line, n, bytes.data(), out);
    files->add_output(size);
  } else {
    // The buffer must be written out first, or the write fails: write_line
    // does either as for any line.
    char key[max_words_per_line + 1];
    for (int i = 0; i < n; ++i)
      key[i] =
          static_cast<char>(64 + line.word_length[static_cast<std::size_t>(i)]);
    key[n] = key_separator;
    host::write_line(output_file,
                     std::string_view(key, static_cast<std::size_t>(n) + 1),
                     bytes.substr(0, line.length));
  }
  host::check(parameters.numbers.write);
  return true;
}

}  // namespace filter
