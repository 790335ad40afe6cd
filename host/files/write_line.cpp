// Writing an output: lines wait in the entry's buffer until the next one no
// longer fits, and the rest at close_all_files. Whatever write fails, the
// file holds whole lines only: a regular file is cut back to its last line
// end, a pipe is given pieces that end at line ends.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>  // memrchr
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/errors/error_numbers.h"
#include "host/errors/run_time_error.h"
#include "host/files/entry_locks.h"
#include "host/files/file_table.h"
#include "host/files/line_files.h"
#include "host/files/line_stops.h"

namespace host {
namespace {

using clock = std::chrono::steady_clock;

// Waits until `descriptor` takes more bytes or `deadline` has passed; false
// then, with ETIMEDOUT in errno.
bool wait_for_room(int descriptor, clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - clock::now());
    if (left.count() <= 0) break;
    pollfd room = {descriptor, POLLOUT, 0};
    const int ready = ::poll(&room, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  errno = ETIMEDOUT;
  return false;
}

// Writes all `size` bytes, retrying short writes and interruptions. Returns
// how many were written; fewer than `size` means failure, reason in errno.
// With a `deadline`, the descriptor does not block, and a full pipe is
// waited for only until then.
std::size_t write_all(int descriptor, const char* data, std::size_t size,
                      const clock::time_point* deadline = nullptr) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t result = ::write(descriptor, data + written, size - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && deadline != nullptr &&
          wait_for_room(descriptor, *deadline))
        continue;
      break;
    }
    if (result == 0) {
      // No progress and no reason given; looping would never end.
      errno = EIO;
      break;
    }
    written += static_cast<std::size_t>(result);
  }
  return written;
}

// write_all in pieces of at most PIPE_BUF bytes, each ending at a line
// end: a pipe takes each piece whole or not at all, so a process that ends
// while its write waits for a slow reader leaves no line cut in two. A line
// longer than that goes as one piece of its own.
std::size_t write_in_whole_lines(int descriptor, const char* data,
                                 std::size_t size,
                                 const clock::time_point* deadline) {
  std::size_t written = 0;
  while (written < size) {
    std::size_t piece = std::min<std::size_t>(size - written, PIPE_BUF);
    if (piece < size - written) {
      const void* const last_end =
          ::memrchr(data + written, line_feed, piece);
      if (last_end != nullptr) {
        piece = static_cast<std::size_t>(
                    static_cast<const char*>(last_end) - (data + written)) +
                1;
      } else {
        const void* const next_end = std::memchr(
            data + written + piece, line_feed, size - written - piece);
        piece = next_end == nullptr
                    ? size - written
                    : static_cast<std::size_t>(
                          static_cast<const char*>(next_end) -
                          (data + written)) +
                          1;
      }
    }
    const std::size_t done =
        write_all(descriptor, data + written, piece, deadline);
    written += done;
    if (done < piece) break;
  }
  return written;
}

// Cuts a regular file that a failed write left ending inside a line (a full
// disk, a quota, an I/O error) back to the end of its last whole line, and
// puts the descriptor's offset there, so that the next write goes on from
// that line end rather than after the cut bytes, or past a hole. The first
// reason stays in errno. Should the cut itself fail, the offset still goes
// back: the next write-out starts with the same line, at least as long as
// its cut bytes, and writes over them.
void cut_back_to_whole_lines(const file_entry& entry) {
  const int reason = errno;
  const auto line_end = static_cast<off_t>(entry.whole_lines_written);
  // Failures ignored: the write's own failure is the one reported.
  (void)::ftruncate(entry.descriptor, line_end);
  (void)::lseek(entry.descriptor, line_end, SEEK_SET);
  errno = reason;
}

// A text too large for the buffer goes to the file directly, with its line
// end, once the buffer has been written out: a failure never leaves the
// text in a regular file without its CR LF, nor part of it. False on
// failure, reason in errno.
bool write_directly(file_entry& entry, std::string_view head,
                    std::string_view tail) {
  static constexpr char line_end[] = {static_cast<char>(carriage_return),
                                      static_cast<char>(line_feed)};
  const std::string_view pieces[] = {head, tail, {line_end, 2}};
  std::size_t written = 0;
  for (const std::string_view piece : pieces) {
    const std::size_t done =
        write_all(entry.descriptor, piece.data(), piece.size());
    written += done;
    if (done == piece.size()) continue;
    if (!entry.whole_lines_only && written > 0) cut_back_to_whole_lines(entry);
    return false;
  }
  entry.whole_lines_written += static_cast<std::int64_t>(written);
  return true;
}

bool write_out(file_entry& entry, const clock::time_point* deadline) {
  char* const data = entry.buffer.get();
  const std::size_t written =
      entry.whole_lines_only
          ? write_in_whole_lines(entry.descriptor, data, entry.buffer_length,
                                 deadline)
          : write_all(entry.descriptor, data, entry.buffer_length);
  if (written == entry.buffer_length) {
    // The buffer holds whole lines only.
    entry.whole_lines_written += static_cast<std::int64_t>(written);
    entry.buffer_length = 0;
    return true;
  }
  const int reason = errno;
  // What a pipe took is gone for good (and ends at a line end but for a
  // line longer than PIPE_BUF). From a regular file the cut line's bytes
  // are taken back, and kept buffered from the line's start, so that they
  // reach the file once, whole, at a later write-out.
  std::size_t kept_from = written;
  if (!entry.whole_lines_only) {
    const void* const last_end = ::memrchr(data, line_feed, written);
    kept_from = last_end == nullptr
                    ? 0
                    : static_cast<std::size_t>(
                          static_cast<const char*>(last_end) - data) +
                          1;
    entry.whole_lines_written += static_cast<std::int64_t>(kept_from);
    if (kept_from < written) cut_back_to_whole_lines(entry);
  }
  std::memmove(data, data + kept_from, entry.buffer_length - kept_from);
  entry.buffer_length -= kept_from;
  errno = reason;
  return false;
}

}  // namespace

bool write_out(file_entry& entry) { return write_out(entry, nullptr); }

bool write_out_by(file_entry& entry, clock::time_point deadline) {
  // A pipe, a socket or a device may not take the bytes for as long as its
  // reader likes: such an output is no longer waited for once the deadline
  // has passed. Each piece still goes whole or not at all (at most PIPE_BUF
  // bytes). A regular file has no such wait to bound.
  if (entry.whole_lines_only) {
    const int flags = ::fcntl(entry.descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(entry.descriptor, F_SETFL, flags | O_NONBLOCK);
  }
  return write_out(entry, &deadline);
}

void write_line(std::int32_t file_number, std::string_view text) {
  write_line(file_number, text, std::string_view());
}

void write_line(std::int32_t file_number, std::string_view head,
                std::string_view tail) {
  if (pending_error != 0) return;
  file_entry* const found =
      entry_for_transfer(file_number, file_mode::output, bad_file_mode);
  if (found == nullptr) return;
  const entry_hold hold(found);
  file_entry& entry = *found;
  // Text and line end are placed together, so a failure never leaves a
  // text in the file without its CR LF.
  const std::size_t needed = head.size() + tail.size() + 2;
  if (needed > output_buffer_size - entry.buffer_length && !write_out(entry)) {
    raise_error(permission_denied);
    return;
  }
  if (needed > output_buffer_size) {
    if (!write_directly(entry, head, tail)) raise_error(permission_denied);
    return;
  }
  char* const data = entry.buffer.get();
  // Empty pieces may come with a null data pointer, which memcpy must not
  // be given even for no bytes.
  if (!head.empty()) {
    std::memcpy(data + entry.buffer_length, head.data(), head.size());
  }
  entry.buffer_length += head.size();
  if (!tail.empty()) {
    std::memcpy(data + entry.buffer_length, tail.data(), tail.size());
  }
  entry.buffer_length += tail.size();
  data[entry.buffer_length] = static_cast<char>(carriage_return);
  data[entry.buffer_length + 1] = static_cast<char>(line_feed);
  entry.buffer_length += 2;
}

}  // namespace host
