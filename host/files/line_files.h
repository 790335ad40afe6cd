// Numbered line files: the input list read line by line and the output list
// written line by line, byte for byte. The table of open files (file_table,
// file_entry) lives in line_files.cpp.
//
// Thread: open_file, end_of_file, read_line and write_line on filter_thread
// only, each holding its file's lock while it works on the file
// (entry_locks.h). close_all_files on the thread that ends the run in order,
// after filter_thread has stopped for good; close_files_for_good on a road
// that ends the process whatever filter_thread does, the orderly end's
// close perhaps still under way. Both take each file's lock before they
// touch it (close_files.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace host {

enum class file_mode { input, output };

// An input is read through a buffer of this many bytes, filled with pread()
// at the reader's own position: the first fill of a file covers bytes
// [0, input_buffer_size), and each later fill starts where the previous
// one's bytes ran out. A line that runs past a fill is found to its end
// first and then read into the destination in one piece, so a line of any
// length is held once, in the destination alone.
constexpr std::size_t input_buffer_size = 256 * 1024;

// An output's bytes wait in a buffer of this many bytes and reach the file
// when the next line no longer fits and at close_all_files. A text larger
// than the buffer goes to the file directly.
constexpr std::size_t output_buffer_size = 256 * 1024;

// Opens `path` (every "\" taken as "/") under `file_number`. Input: 53 when
// it cannot be opened or names a folder, 70/75 when its first byte cannot be
// read. Output: created or emptied, 64 when that fails twice. 52 for number
// 0, 55 for a number already open. Does nothing while an error is pending.
void open_file(std::string_view path, file_mode mode, std::int32_t file_number);

// Whether the input under `file_number` is exhausted; takes the file's
// length afresh. 52 (and "no") for a number that is not open. Runs whether
// or not an error is pending.
bool end_of_file(std::int32_t file_number);

// Puts the next line, without its line end, into *destination. Line ends:
// LF, CR, CR LF, LF CR; byte 26 ends the data and is never consumed. 62
// (and the empty string) at the end of the data. 70 when a read fails:
// before the line end *destination keeps its old value and the bytes read
// so far are dropped; inside the line end the line is delivered. Does
// nothing while an error is pending.
void read_line(std::int32_t file_number, std::string* destination);

// Appends `text` and CR LF to the output's buffer. Never flushes by itself.
// 70 when buffered bytes cannot be written out; those bytes stay buffered
// and are tried again. Does nothing while an error is pending.
void write_line(std::int32_t file_number, std::string_view text);

// The same for the text `head` followed by `tail`, given in two pieces.
void write_line(std::int32_t file_number, std::string_view head,
                std::string_view tail);

// Writes out and closes every open file, lowest number first; a second call
// does nothing. Returns false when buffered bytes could not be written out
// or a file could not be closed, with the path and the system's reason of
// the first such failure in *failure; every file is closed and its number
// freed all the same. Raises no error, pending or not. Waits for each
// file's lock for as long as it takes, and for its write-out as long as
// that takes, holding only that file meanwhile: a road that ends the
// process then (close_files_for_good) takes the files not reached yet.
// REQUIRES: filter_thread will touch no file again (stopped for good, or
// not running).
bool close_all_files(std::string* failure);

// For a road that ends the process whatever filter_thread does: takes the
// table's and each open file's lock, all of them by `since` + `limit` at
// the latest; writes out and closes each file it takes (unless
// close_all_files has closed it) and keeps its lock for good, so that
// filter_thread or the orderly end, should either come back to the file,
// waits until the process has ended. A file it cannot take by then (held by
// filter_thread, or by close_all_files inside its write-out), and one that
// the calling thread holds itself (an operation that failed beneath this
// call), is left alone, neither written out nor closed. Frees nothing.
// An output that is not a regular file (a pipe) is waited for while it is
// written out only for `limit` more, a piece of whole lines at a time.
// Returns false when an output was left alone, or could not be written out
// or closed, with the path and the reason of the first such failure in
// *failure. Call it once; the process must end right after.
bool close_files_for_good(std::chrono::steady_clock::time_point since,
                          std::chrono::milliseconds limit,
                          std::string* failure);

// Whether any close of the process so far (close_all_files or
// close_files_for_good) failed to write a file out or to close it; the
// first such failure in *failure. For a road that comes after another:
// the process's outcome is the worse of the two.
bool earlier_close_failure(std::string* failure);

// The system read that every read of an input goes through: pread() unless
// a test replaced it (to make a read fail at a chosen offset). Returns the
// one it replaced; call it while no input is open.
using read_function = ssize_t (*)(int descriptor, void* buffer,
                                  std::size_t count, off_t offset);
read_function install_read_function(read_function replacement);

}  // namespace host
