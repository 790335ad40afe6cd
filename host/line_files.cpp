// The line files: `file_table` maps each file_number to its `file_entry`,
// which owns the system file and our own buffer for it.
//
// The input is read with pread() at a position we keep ourselves, never
// through the descriptor's offset; that leaves lseek(SEEK_END) free to take
// the file's length at every end_of_file, the cheapest way to ask for it.
#include "host/line_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "host/errors/run_time_error.h"

namespace host {
namespace {

constexpr std::int32_t bad_file_name_or_number = 52;
constexpr std::int32_t file_not_found = 53;
constexpr std::int32_t bad_file_mode = 54;
constexpr std::int32_t file_already_open = 55;
constexpr std::int32_t input_past_end_of_file = 62;
constexpr std::int32_t bad_file_name = 64;
constexpr std::int32_t permission_denied = 70;
constexpr std::int32_t path_file_access_error = 75;

constexpr unsigned char line_feed = 10;
constexpr unsigned char carriage_return = 13;
constexpr unsigned char end_of_data_byte = 26;

// The bytes at which the scan of a line stops.
constexpr std::array<bool, 256> stops_line = [] {
  std::array<bool, 256> table{};
  table[line_feed] = true;
  table[carriage_return] = true;
  table[end_of_data_byte] = true;
  return table;
}();

struct file_entry {
  file_entry(file_mode opened_mode, int opened_descriptor,
             std::string opened_path, std::size_t buffer_size)
      : mode(opened_mode),
        descriptor(opened_descriptor),
        path(std::move(opened_path)),
        buffer(std::make_unique_for_overwrite<char[]>(buffer_size)) {}
  file_entry(const file_entry&) = delete;
  file_entry& operator=(const file_entry&) = delete;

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
  const std::unique_ptr<char[]> buffer;
  // Input: buffer holds the file's bytes from buffer_start on.
  std::int64_t buffer_start = 0;
  // Input: how many bytes of buffer are valid. Output: how many wait to be
  // written out.
  std::size_t buffer_length = 0;
  // Input: the line being collected; swapped into the caller's destination
  // so that neither side allocates again once both have grown.
  std::string line;
};

// Indexed by file_number; slot 0 never holds an entry.
std::vector<std::unique_ptr<file_entry>> file_table;

file_entry* find_entry(std::int32_t file_number) {
  if (file_number <= 0 ||
      static_cast<std::size_t>(file_number) >= file_table.size()) {
    return nullptr;
  }
  return file_table[static_cast<std::size_t>(file_number)].get();
}

// The entry a read or a write works on: 52 when the number is not open, and
// `wrong_mode_error` when it is open the other way; null after either.
file_entry* entry_for_transfer(std::int32_t file_number, file_mode mode,
                               std::int32_t wrong_mode_error) {
  file_entry* const entry = find_entry(file_number);
  if (entry == nullptr) {
    raise_error(bad_file_name_or_number);
    return nullptr;
  }
  if (entry->mode != mode) {
    raise_error(wrong_mode_error);
    return nullptr;
  }
  return entry;
}

file_entry& bind_entry(std::int32_t file_number,
                       std::unique_ptr<file_entry> entry) {
  const auto slot = static_cast<std::size_t>(file_number);
  if (file_table.size() <= slot) file_table.resize(slot + 1);
  file_table[slot] = std::move(entry);
  return *file_table[slot];
}

// Writes all `size` bytes, retrying short writes and interruptions. Returns
// how many were written; fewer than `size` means failure, reason in errno.
std::size_t write_all(int descriptor, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t result = ::write(descriptor, data + written, size - written);
    if (result < 0) {
      if (errno == EINTR) continue;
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

// Writes out an output's buffered bytes. On failure the bytes not written
// stay buffered, so a later attempt (or close_all_files) can still deliver
// them; reason in errno.
bool write_out(file_entry& entry) {
  char* const data = entry.buffer.get();
  const std::size_t written =
      write_all(entry.descriptor, data, entry.buffer_length);
  if (written == entry.buffer_length) {
    entry.buffer_length = 0;
    return true;
  }
  const int reason = errno;
  std::memmove(data, data + written, entry.buffer_length - written);
  entry.buffer_length -= written;
  errno = reason;
  return false;
}

// The offset of the first CR, LF or 26 in data[from, length), or length.
// Lines are short and many, so eight bytes are tested at a time.
std::size_t find_line_stop(const char* data, std::size_t from,
                           std::size_t length) {
  std::size_t at = from;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    while (length - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      // The high bit of each byte below 27; a borrow can add false flags
      // only above a true one, so the lowest flag is exact.
      const std::uint64_t below_27 = (word - ones * 27) & ~word & high_bits;
      if (below_27 == 0) {
        at += 8;
        continue;
      }
      at += static_cast<std::size_t>(std::countr_zero(below_27)) / 8;
      if (stops_line[static_cast<unsigned char>(data[at])]) return at;
      ++at;
    }
  }
  while (at < length && !stops_line[static_cast<unsigned char>(data[at])]) {
    ++at;
  }
  return at;
}

enum class fill_result { ready, end, failed };

// Reads from the file into the buffer, starting at the entry's position.
fill_result refill(file_entry& entry) {
  ssize_t result;
  do {
    result = ::pread(entry.descriptor, entry.buffer.get(), input_buffer_size,
                     static_cast<off_t>(entry.position));
  } while (result < 0 && errno == EINTR);
  if (result < 0) return fill_result::failed;
  entry.buffer_start = entry.position;
  entry.buffer_length = static_cast<std::size_t>(result);
  return result == 0 ? fill_result::end : fill_result::ready;
}

// Makes the byte at the entry's position available in its buffer, reading
// from the file when it is not there. `end`: the file holds no byte there.
inline fill_result fill_at_position(file_entry& entry) {
  const std::int64_t offset = entry.position - entry.buffer_start;
  if (offset >= 0 && offset < static_cast<std::int64_t>(entry.buffer_length))
      [[likely]] {
    return fill_result::ready;
  }
  return refill(entry);
}

constexpr int peek_end = -1;
constexpr int peek_failed = -2;

// The byte at the entry's position without consuming it, peek_end at the
// end of the data (setting past_end), or peek_failed.
inline int peek_byte(file_entry& entry) {
  switch (fill_at_position(entry)) {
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

void open_input(std::string system_path, std::int32_t file_number) {
  const int descriptor = ::open(system_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    raise_error(file_not_found);
    return;
  }
  // Linux lets a folder be opened for reading, but it holds no data to read.
  struct stat status;
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    raise_error(file_not_found);
    return;
  }
  file_entry& entry = bind_entry(
      file_number,
      std::make_unique<file_entry>(file_mode::input, descriptor,
                                   std::move(system_path), input_buffer_size));
  // A length that cannot be found (a pipe) leaves the first byte's read to
  // decide.
  if (::lseek(descriptor, 0, SEEK_END) == 0) return;
  // One byte only: the buffer is first filled by the first read_line, so
  // that it sees the file as it is then.
  unsigned char first_byte = 0;
  ssize_t result;
  do {
    result = ::pread(descriptor, &first_byte, 1, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    raise_error(permission_denied);
    return;
  }
  if (result == 0) {
    raise_error(path_file_access_error);
    return;
  }
  if (first_byte == end_of_data_byte) entry.past_end = true;
}

void open_output(std::string system_path, std::int32_t file_number) {
  constexpr int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  constexpr mode_t everybody_reads_and_writes = 0666;
  int descriptor =
      ::open(system_path.c_str(), flags, everybody_reads_and_writes);
  if (descriptor < 0) {
    const int created =
        ::creat(system_path.c_str(), everybody_reads_and_writes);
    if (created >= 0) ::close(created);
    descriptor = ::open(system_path.c_str(), flags, everybody_reads_and_writes);
  }
  if (descriptor < 0) {
    raise_error(bad_file_name);
    return;
  }
  bind_entry(file_number, std::make_unique<file_entry>(
                              file_mode::output, descriptor,
                              std::move(system_path), output_buffer_size));
}

}  // namespace

void open_file(std::string_view path, file_mode mode,
               std::int32_t file_number) {
  if (pending_error != 0) return;
  if (file_number <= 0) {
    raise_error(bad_file_name_or_number);
    return;
  }
  if (find_entry(file_number) != nullptr) {
    raise_error(file_already_open);
    return;
  }
  std::string system_path(path);
  std::replace(system_path.begin(), system_path.end(), '\\', '/');
  // The system would read such a path only up to its NUL and open a
  // different file than the one named.
  if (system_path.find('\0') != std::string::npos) {
    raise_error(mode == file_mode::input ? file_not_found : bad_file_name);
    return;
  }
  if (mode == file_mode::input) {
    open_input(std::move(system_path), file_number);
  } else {
    open_output(std::move(system_path), file_number);
  }
}

bool end_of_file(std::int32_t file_number) {
  const file_entry* const entry = find_entry(file_number);
  if (entry == nullptr) {
    raise_error(bad_file_name_or_number);
    return false;
  }
  if (entry->past_end || entry->mode == file_mode::output) {
    return entry->past_end;
  }
  const off_t length = ::lseek(entry->descriptor, 0, SEEK_END);
  // A length that cannot be found (a pipe) leaves the answer to the read.
  if (length < 0) return false;
  return entry->position >= static_cast<std::int64_t>(length);
}

void read_line(std::int32_t file_number, std::string* destination) {
  if (pending_error != 0) return;
  file_entry* const found = entry_for_transfer(file_number, file_mode::input,
                                               path_file_access_error);
  if (found == nullptr) return;
  file_entry& entry = *found;
  // Bytes are gathered in entry.line only when a line runs past the end of
  // the buffer; a line that lies whole in it is copied straight across.
  std::string& line = entry.line;
  bool collecting = false;
  bool consumed_any = false;
  for (;;) {
    const fill_result filled = fill_at_position(entry);
    if (filled == fill_result::failed) {
      // The bytes collected so far are dropped; the position stays after
      // them.
      if (consumed_any) entry.past_end = false;
      raise_error(permission_denied);
      return;
    }
    const char* const data = entry.buffer.get();
    const auto begin =
        static_cast<std::size_t>(entry.position - entry.buffer_start);
    const std::size_t stop = find_line_stop(data, begin, entry.buffer_length);
    const std::size_t piece = stop - begin;
    entry.position += static_cast<std::int64_t>(piece);
    consumed_any = consumed_any || piece != 0;
    if (filled == fill_result::ready && stop == entry.buffer_length) {
      if (!collecting) {
        line.clear();
        collecting = true;
      }
      line.append(data + begin, piece);
      continue;
    }

    // The 26 stays unread, so every later read meets it again.
    const bool at_end_of_data =
        filled == fill_result::end ||
        static_cast<unsigned char>(data[stop]) == end_of_data_byte;
    if (at_end_of_data && !consumed_any) {
      entry.past_end = true;
      destination->clear();
      raise_error(input_past_end_of_file);
      return;
    }
    // Delivered before the line end is looked at: a failure there keeps the
    // line, and a refill there would overwrite `data`.
    if (collecting) {
      line.append(data + begin, piece);
      destination->swap(line);
    } else {
      destination->assign(data + begin, piece);
    }
    if (at_end_of_data) {
      entry.past_end = true;
      return;
    }

    // A line end: CR or LF, with the next byte when it is the other one.
    const auto first = static_cast<unsigned char>(data[stop]);
    const unsigned char partner =
        first == carriage_return ? line_feed : carriage_return;
    entry.position += 1;
    entry.past_end = false;
    int next = peek_byte(entry);
    if (next == partner) {
      entry.position += 1;
      // Peeked only so that past_end tells whether data follows.
      next = peek_byte(entry);
    }
    if (next == peek_failed) raise_error(permission_denied);
    return;
  }
}

void write_line(std::int32_t file_number, std::string_view text) {
  if (pending_error != 0) return;
  file_entry* const found =
      entry_for_transfer(file_number, file_mode::output, bad_file_mode);
  if (found == nullptr) return;
  file_entry& entry = *found;
  // Text and line end are placed together, so a failure never leaves a
  // text in the file without its CR LF.
  const std::size_t needed = text.size() + 2;
  if (needed > output_buffer_size - entry.buffer_length && !write_out(entry)) {
    raise_error(permission_denied);
    return;
  }
  char* const data = entry.buffer.get();
  if (needed > output_buffer_size) {
    if (write_all(entry.descriptor, text.data(), text.size()) != text.size()) {
      raise_error(permission_denied);
      return;
    }
  } else {
    std::memcpy(data + entry.buffer_length, text.data(), text.size());
    entry.buffer_length += text.size();
  }
  data[entry.buffer_length] = static_cast<char>(carriage_return);
  data[entry.buffer_length + 1] = static_cast<char>(line_feed);
  entry.buffer_length += 2;
}

bool close_all_files(std::string* failure) {
  bool succeeded = true;
  const auto note_failure = [&](const file_entry& entry, int reason) {
    if (!succeeded) return;
    succeeded = false;
    if (failure != nullptr) {
      *failure = entry.path + ": " + std::strerror(reason);
    }
  };
  for (std::size_t slot = 1; slot < file_table.size(); ++slot) {
    const std::unique_ptr<file_entry> entry = std::move(file_table[slot]);
    if (entry == nullptr) continue;
    if (entry->mode == file_mode::output && !write_out(*entry)) {
      note_failure(*entry, errno);
    }
    // Not retried on EINTR: Linux has released the descriptor by then.
    if (::close(entry->descriptor) != 0) note_failure(*entry, errno);
  }
  file_table.clear();
  return succeeded;
}

}  // namespace host
