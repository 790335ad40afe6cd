// The line files: opening, and the table of open files that the reading
// (read_line.cpp), the writing (write_line.cpp), the reading in place
// (buffered_lines.h) and the closing (close_files.cpp) share.
//
// The input is read with pread() at a position we keep ourselves, never
// through the descriptor's offset; that leaves lseek(SEEK_END) free to take
// the file's length at every end_of_file, the cheapest way to ask for it.
#include "host/files/line_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/files/buffered_lines.h"
#include "host/files/entry_locks.h"
#include "host/errors/error_numbers.h"
#include "host/errors/run_time_error.h"
#include "host/files/file_table.h"
#include "host/files/line_stops.h"

namespace host {
namespace {

// Every read of an input goes through this; only tests replace it.
read_function active_read = ::pread;

// Zeroed once, so that the slack holds no bytes that were never written.
std::unique_ptr<char[]> make_buffer(file_mode mode) {
  return std::make_unique<char[]>(
      (mode == file_mode::input ? input_buffer_size : output_buffer_size) +
      buffer_slack);
}

// Binds `entry` under `file_number`. The table's storage, when it must
// grow, is taken before the mutex, so that nothing is asked of memory while
// it is held.
void bind_entry(std::int32_t file_number, std::unique_ptr<file_entry> entry) {
  const auto slot = static_cast<std::size_t>(file_number);
  std::vector<std::unique_ptr<file_entry>> grown;
  if (file_table.size() <= slot) grown.reserve(slot + 1);
  // Released before `grown` (the old storage once swapped) goes.
  const std::lock_guard<std::timed_mutex> table(file_table_mutex);
  if (file_table.size() <= slot) {
    for (std::unique_ptr<file_entry>& bound : file_table)
      grown.push_back(std::move(bound));
    grown.resize(slot + 1);
    file_table.swap(grown);
  }
  file_table[slot] = std::move(entry);
}

// Whether an open output is one that a reader may take in pieces (a pipe,
// a socket, a device) rather than a regular file.
bool not_a_regular_file(int descriptor) {
  struct stat status;
  return ::fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode);
}

// Everything that may take long (the length query, the first byte) is done
// before the entry is bound, so that no lock is needed for it: a road that
// ends the process meanwhile finds no entry to wait for.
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
  std::int32_t error = 0;
  bool first_byte_ends_data = false;
  // A length that cannot be found (a pipe) leaves the first byte's read to
  // decide. One byte only: the buffer is first filled by the first
  // read_line, so that it sees the file as it is then.
  if (::lseek(descriptor, 0, SEEK_END) != 0) {
    unsigned char first_byte = 0;
    ssize_t result;
    do {
      result = read_input(descriptor, &first_byte, 1, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
      error = permission_denied;
    } else if (result == 0) {
      error = path_file_access_error;
    } else {
      first_byte_ends_data = first_byte == end_of_data_byte;
    }
  }
  auto entry = std::make_unique<file_entry>(
      file_mode::input, descriptor, std::move(system_path), false);
  entry->past_end = first_byte_ends_data;
  bind_entry(file_number, std::move(entry));
  // Either failure leaves the file open under its number.
  if (error != 0) raise_error(error);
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
  const bool whole_lines_only = not_a_regular_file(descriptor);
  bind_entry(file_number, std::make_unique<file_entry>(
                              file_mode::output, descriptor,
                              std::move(system_path), whole_lines_only));
}

}  // namespace

file_entry::file_entry(file_mode opened_mode, int opened_descriptor,
                       std::string opened_path, bool opened_whole_lines_only)
    : mode(opened_mode),
      descriptor(opened_descriptor),
      path(std::move(opened_path)),
      whole_lines_only(opened_whole_lines_only),
      buffer(make_buffer(opened_mode)) {
  if (mode == file_mode::input) set_buffered_input(*this, 0, 0);
}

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

void set_buffered_input(file_entry& entry, std::int64_t start,
                        std::size_t length) {
  entry.buffer_start = start;
  entry.buffer_length = length;
  entry.buffer[length] = static_cast<char>(line_feed);
}

ssize_t read_input(int descriptor, void* buffer, std::size_t count,
                   off_t offset) {
  return active_read(descriptor, buffer, count, offset);
}

read_function install_read_function(read_function replacement) {
  const read_function previous = active_read;
  active_read = replacement;
  return previous;
}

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

}  // namespace host
