// Reading an input: the end test, which takes the file's length afresh, and
// read_line, which finds a line's end through as many buffer fills as the
// line takes before it copies anything, so that a line of any length is
// held once, in the destination.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/errors/error_numbers.h"
#include "host/errors/run_time_error.h"
#include "host/files/entry_locks.h"
#include "host/files/file_table.h"
#include "host/files/line_files.h"
#include "host/files/line_stops.h"

namespace host {
namespace {

enum class fill_result { ready, end, failed };

// Fills the buffer with the file's bytes from `offset` on. A failed read
// may have left anything in the buffer, so it then holds nothing.
fill_result fill_from(file_entry& entry, std::int64_t offset) {
  ssize_t result;
  do {
    result = read_input(entry.descriptor, entry.buffer.get(), input_buffer_size,
                        static_cast<off_t>(offset));
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    set_buffered_input(entry, offset, 0);
    return fill_result::failed;
  }
  set_buffered_input(entry, offset, static_cast<std::size_t>(result));
  return result == 0 ? fill_result::end : fill_result::ready;
}

// Makes the byte at `offset` available in the buffer, reading from the file
// when it is not there. `end`: the file holds no byte there.
inline fill_result fill_at(file_entry& entry, std::int64_t offset) {
  const std::int64_t in_buffer = offset - entry.buffer_start;
  if (in_buffer >= 0 &&
      in_buffer < static_cast<std::int64_t>(entry.buffer_length)) [[likely]] {
    return fill_result::ready;
  }
  return fill_from(entry, offset);
}

constexpr int peek_end = -1;
constexpr int peek_failed = -2;

// The byte at the entry's position without consuming it, peek_end at the
// end of the data (setting past_end), or peek_failed.
int peek_byte(file_entry& entry) {
  switch (fill_at(entry, entry.position)) {
    case fill_result::failed:
      return peek_failed;
    case fill_result::end:
      entry.past_end = true;
      return peek_end;
    case fill_result::ready:
      break;
  }
  const auto byte =
      static_cast<unsigned char>(entry.buffer[static_cast<std::size_t>(
          entry.position - entry.buffer_start)]);
  if (byte == end_of_data_byte) {
    entry.past_end = true;
    return peek_end;
  }
  return byte;
}

enum class line_stop { line_end, end_of_data, failed_read };

struct line_extent {
  // The offset of the byte that stops the line, or of the failed read.
  std::int64_t end;
  line_stop stop;
  // For line_end: the CR or LF that begins it.
  unsigned char line_end_byte;
};

// The first pass of a read: from the reader's position to the byte that
// stops the line, through as many fills as the line takes. Nothing is
// copied, and the position stays where it is.
line_extent find_line(file_entry& entry) {
  std::int64_t at = entry.position;
  for (;;) {
    switch (fill_at(entry, at)) {
      case fill_result::failed:
        return {at, line_stop::failed_read, 0};
      case fill_result::end:
        return {at, line_stop::end_of_data, 0};
      case fill_result::ready:
        break;
    }
    const char* const data = entry.buffer.get();
    const auto begin = static_cast<std::size_t>(at - entry.buffer_start);
    const std::size_t stop = find_line_stop(data, begin, entry.buffer_length);
    at += static_cast<std::int64_t>(stop - begin);
    if (stop == entry.buffer_length) continue;
    const auto byte = static_cast<unsigned char>(data[stop]);
    if (byte == end_of_data_byte) return {at, line_stop::end_of_data, 0};
    return {at, line_stop::line_end, byte};
  }
}

// Reads `count` bytes of the file at `offset` into `out`. False when a read
// fails or the file no longer holds them.
bool read_exactly(const file_entry& entry, char* out, std::size_t count,
                  std::int64_t offset) {
  while (count > 0) {
    const ssize_t result =
        read_input(entry.descriptor, out, count, static_cast<off_t>(offset));
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return false;
    const auto got = static_cast<std::size_t>(result);
    out += got;
    count -= got;
    offset += result;
  }
  return true;
}

// The second pass: the line's bytes [start, end) into *destination. What
// is still in the buffer is copied from there; what earlier fills held is
// read again from the file, straight into the destination. When that read
// fails the destination keeps its old value, a copy of which is held
// meanwhile (in the filter: the last line's first field, or nothing).
bool deliver_line(const file_entry& entry, std::int64_t start, std::int64_t end,
                  std::string* destination) {
  const auto length = static_cast<std::size_t>(end - start);
  const std::int64_t buffered_from = std::max(start, entry.buffer_start);
  const char* const buffered =
      entry.buffer.get() + (buffered_from - entry.buffer_start);
  const auto earlier = static_cast<std::size_t>(buffered_from - start);
  if (earlier == 0) {
    destination->assign(buffered, length);
    return true;
  }
  const std::string old_value = *destination;
  if (destination->capacity() < length) {
    // Given up before the larger storage is taken, so that two copies of a
    // long line never exist at once.
    std::string().swap(*destination);
  }
  destination->resize(length);
  if (!read_exactly(entry, destination->data(), earlier, start)) {
    *destination = old_value;
    return false;
  }
  if (length > earlier) {
    std::memcpy(destination->data() + earlier, buffered, length - earlier);
  }
  return true;
}

// A read failed before the line end: the bytes found so far are dropped,
// and the position stays after them.
void fail_before_line_end(file_entry& entry, std::int64_t end) {
  if (end != entry.position) entry.past_end = false;
  entry.position = end;
  raise_error(permission_denied);
}

// The line end that began with `first` (CR or LF): the next byte belongs to
// it when it is the other one of the two. The byte after the line end is
// peeked at so that past_end tells whether data follows.
void take_line_end(file_entry& entry, unsigned char first) {
  const unsigned char partner = line_end_partner(first);
  entry.position += 1;
  entry.past_end = false;
  int next = peek_byte(entry);
  if (next == partner) {
    entry.position += 1;
    next = peek_byte(entry);
  }
  if (next == peek_failed) raise_error(permission_denied);
}

}  // namespace

bool end_of_file(std::int32_t file_number) {
  file_entry* const entry = find_entry(file_number);
  if (entry == nullptr) {
    raise_error(bad_file_name_or_number);
    return false;
  }
  const entry_hold hold(entry);
  if (entry->mode == file_mode::output) return entry->past_end;
  return input_at_end(*entry);
}

void read_line(std::int32_t file_number, std::string* destination) {
  if (pending_error != 0) return;
  file_entry* const found =
      entry_for_transfer(file_number, file_mode::input, path_file_access_error);
  if (found == nullptr) return;
  const entry_hold hold(found);
  file_entry& entry = *found;
  const std::int64_t start = entry.position;
  const line_extent line = find_line(entry);
  if (line.stop == line_stop::failed_read) {
    fail_before_line_end(entry, line.end);
    return;
  }
  if (line.stop == line_stop::end_of_data && line.end == start) {
    // The 26 stays unread, so every later read meets it again.
    entry.past_end = true;
    destination->clear();
    raise_error(input_past_end_of_file);
    return;
  }
  // Delivered before the line end is looked at: a failure there keeps the
  // line, and a fill there would replace bytes still to be copied.
  if (!deliver_line(entry, start, line.end, destination)) {
    fail_before_line_end(entry, line.end);
    return;
  }
  entry.position = line.end;
  if (line.stop == line_stop::end_of_data) {
    entry.past_end = true;
    return;
  }
  take_line_end(entry, line.line_end_byte);
}

}  // namespace host
