// Who may touch an open file's entry: the thread that holds its lock.
//
// filter_thread holds an entry for each operation on it (a read, an end
// test, a write, a write-out), and its input for a whole batch of lines
// read in place (the output only while it adds a line there); an operation
// called inside such a batch finds the input held already and takes
// nothing. Each thread keeps its own
// record of the entries it holds, so that the statement check can give them
// back before a box that may hold filter_thread for ever, and filter_thread
// can give them back for good as it stops. A road that ends the process
// takes an entry's lock before it writes out or closes it, and never frees
// it (line_files.h says which road does what).
//
// Thread: any; each record is the calling thread's own.
#pragma once

#include <cstddef>

#include "host/files/file_table.h"

namespace host {

// More entries than a thread ever holds at once: an input and an output.
constexpr std::size_t most_held_entries = 4;

// Whether the calling thread holds `entry`'s lock through an entry_hold.
bool held_by_this_thread(const file_entry& entry);

// Takes `entry`'s lock unless the calling thread holds it already (or
// `entry` is null), and gives back at its end what it took, unless it was
// given back meanwhile (release_held_entries).
class entry_hold {
 public:
  explicit entry_hold(file_entry* entry);
  ~entry_hold();
  entry_hold(const entry_hold&) = delete;
  entry_hold& operator=(const entry_hold&) = delete;

 private:
  file_entry* taken_ = nullptr;
};

// Gives back every entry lock the calling thread holds. For filter_thread
// as it stops for good: it never touches a file again.
void release_held_entries();

// Gives back every entry lock the calling thread holds, and takes the same
// ones back at its end: around a box that may hold the thread for as long
// as nobody answers, so that a road that ends the process meanwhile finds
// the files free. Taking them back blocks for good when such a road has
// taken them, which is right: the process is ending.
class held_entries_set_aside {
 public:
  held_entries_set_aside();
  ~held_entries_set_aside();
  held_entries_set_aside(const held_entries_set_aside&) = delete;
  held_entries_set_aside& operator=(const held_entries_set_aside&) = delete;

 private:
  file_entry* set_aside_[most_held_entries] = {};
  std::size_t count_ = 0;
};

}  // namespace host
