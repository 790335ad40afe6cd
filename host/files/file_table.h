// The table of open line files that the parts of the line files share:
// `file_table` maps each file_number to its `file_entry`, which owns the
// system file and our own buffer for it. Internal to the line files
// (line_files.cpp, read_line.cpp, write_line.cpp, and the reading and
// writing in place of buffered_lines.h).
//
// Thread: nobody touches an entry's fields without holding its `lock`
// (entry_locks.h): filter_thread for each operation, a road that ends the
// process before it writes out and closes. `file_table` itself grows only
// on filter_thread, under `file_table_mutex`; filter_thread reads it
// without the mutex (no other thread writes it while filter_thread runs),
// every other thread under it. Only close_all_files frees entries, once
// filter_thread has stopped for good (see line_files.h).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/files/entry_lock.h"
#include "host/files/line_files.h"

namespace host {

// How many bytes after an input's valid bytes, and after an output's
// room, may be read or overwritten (buffered_lines.h): the first of them
// is a line end of our own, and the rest lets a scan or a copy work in
// whole words.
constexpr std::size_t buffer_slack = 32;

struct file_entry {
  file_entry(file_mode opened_mode, int opened_descriptor,
             std::string opened_path, bool opened_whole_lines_only);
  file_entry(const file_entry&) = delete;
  file_entry& operator=(const file_entry&) = delete;

  // Held by whoever reads or changes the fields below (entry_locks.h).
  entry_lock lock;

  const file_mode mode;
  // Input: the offset of the next byte to read. Stepping back over a peeked
  // byte is simply not advancing past it.
  std::int64_t position = 0;
  // Input: the last read met the end of the data (the file's end, or byte
  // 26, on which `position` then rests).
  bool past_end = false;
  const int descriptor;
  // The path as handed to the system, for close_all_files' report.
  const std::string path;
  // Output: not a regular file (a pipe, a socket, a device), so written
  // out in pieces of at most PIPE_BUF bytes that each end at a line end: a
  // pipe takes such a piece whole or not at all, so a reader never gets a
  // line cut in two, wherever the process ends.
  const bool whole_lines_only;
  // Input: input_buffer_size bytes, then buffer_slack more; the first byte
  // after the valid ones is always a line end (see buffered_input).
  // Output: output_buffer_size bytes, then buffer_slack more.
  const std::unique_ptr<char[]> buffer;
  // Input: buffer holds the file's bytes from buffer_start on.
  std::int64_t buffer_start = 0;
  // Input: how many bytes of buffer are valid. Output: how many wait to be
  // written out.
  std::size_t buffer_length = 0;
  // Output, a regular file: how many bytes of whole lines have reached the
  // file, which is where the descriptor's offset stands after a write-out.
  // A write-out that fails partway (a full disk) cuts the file back to here
  // and keeps the cut line buffered from its start (write_line.cpp), so the
  // file never ends inside a line, and a later write-out goes on from here.
  std::int64_t whole_lines_written = 0;
  // Written out and closed by the orderly end, which then takes the entry
  // out of the table; a road that finds it so meanwhile leaves it.
  bool closed = false;
};

// Indexed by file_number; slot 0 never holds an entry.
inline std::vector<std::unique_ptr<file_entry>> file_table;
// Guards file_table's slots and storage against the one thread that
// changes them. Held only briefly, and never while memory is asked for, so
// that a critical error raised while it is held cannot wait for itself.
inline std::timed_mutex file_table_mutex;

// The entry open under `file_number`, or null. REQUIRES: filter_thread,
// or file_table_mutex held.
inline file_entry* find_entry(std::int32_t file_number) {
  if (file_number <= 0 ||
      static_cast<std::size_t>(file_number) >= file_table.size()) {
    return nullptr;
  }
  return file_table[static_cast<std::size_t>(file_number)].get();
}

// The end test on an input that is open (its lock held): yes when the last read met the
// end of the data, else whether the position is at or past the file's
// length, taken afresh by a length query (the one system call a line).
// Inline, so that the line loop's test on the input it already holds makes
// that call and little else.
inline bool input_at_end(const file_entry& entry) {
  if (entry.past_end) return true;
  const off_t length = ::lseek(entry.descriptor, 0, SEEK_END);
  // A length that cannot be found (a pipe) leaves the answer to the read.
  if (length < 0) return false;
  return entry.position >= static_cast<std::int64_t>(length);
}

// The entry a read or a write works on: 52 when the number is not open, and
// `wrong_mode_error` when it is open the other way; null after either.
file_entry* entry_for_transfer(std::int32_t file_number, file_mode mode,
                               std::int32_t wrong_mode_error);

// Puts an input's valid bytes at [start, start + length) of the file and
// the line end after them.
void set_buffered_input(file_entry& entry, std::int64_t start,
                        std::size_t length);

// Writes out an output's buffered bytes (its lock held). On failure the bytes not written
// stay buffered, so a later attempt (or close_all_files) can still deliver
// them; reason in errno.
bool write_out(file_entry& entry);

// write_out for a road that ends the process by `deadline`: an output that
// is not a regular file is written without blocking and waited for only
// until then (ETIMEDOUT in errno when it ran out); each piece still reaches
// the reader whole or not at all.
bool write_out_by(file_entry& entry,
                  std::chrono::steady_clock::time_point deadline);

// The system read that every read of an input goes through.
ssize_t read_input(int descriptor, void* buffer, std::size_t count,
                   off_t offset);

}  // namespace host
