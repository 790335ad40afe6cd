// Numbered line files: the input list read line by line and the output list
// written line by line, byte for byte.
//
// Thread: open_file, end_of_file, read_line and write_line on filter_thread
// only; close_all_files on the thread that ends the run, after filter_thread
// has stopped for good. No lock: those two never overlap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

enum class file_mode { input, output };

// Opens `path` (every "\" taken as "/") under `file_number`. Input: 53 when
// it cannot be opened, 70/75 when its first byte cannot be read. Output:
// created or emptied, 64 when that fails twice. 52 for number 0, 55 for a
// number already open. Does nothing while an error is pending.
void open_file(std::string_view path, file_mode mode, std::int32_t file_number);

// Whether the input under `file_number` is exhausted; takes the file's
// length afresh. 52 (and "no") for a number that is not open. Runs whether
// or not an error is pending.
bool end_of_file(std::int32_t file_number);

// Puts the next line, without its line end, into *destination. Line ends:
// LF, CR, CR LF, LF CR; byte 26 ends the data. Does nothing while an error
// is pending.
void read_line(std::int32_t file_number, std::string* destination);

// Appends `text` and CR LF to the output's buffer. Never flushes by itself.
// Does nothing while an error is pending.
void write_line(std::int32_t file_number, std::string_view text);

// Writes out and closes every open file, lowest number first; a second call
// does nothing. Returns false when buffered bytes could not be written out
// or a file could not be closed, with the path and the system's reason in
// *failure.
bool close_all_files(std::string* failure);

}  // namespace host
