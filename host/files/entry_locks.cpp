// The calling thread's record of the entry locks it holds.
#include "host/files/entry_locks.h"

#include <cstdlib>

namespace host {
namespace {

struct held_record {
  file_entry* entries[most_held_entries] = {};
  std::size_t count = 0;
};

thread_local held_record held;

void record(file_entry* entry) {
  // Never reached: a thread holds an input and an output at most.
  if (held.count == most_held_entries) std::abort();
  held.entries[held.count++] = entry;
}

// Takes `entry` off the record; false when it was not on it.
bool forget(const file_entry* entry) {
  for (std::size_t i = 0; i < held.count; ++i) {
    if (held.entries[i] != entry) continue;
    held.entries[i] = held.entries[--held.count];
    return true;
  }
  return false;
}

}  // namespace

bool held_by_this_thread(const file_entry& entry) {
  for (std::size_t i = 0; i < held.count; ++i)
    if (held.entries[i] == &entry) return true;
  return false;
}

entry_hold::entry_hold(file_entry* entry) {
  if (entry == nullptr || held_by_this_thread(*entry)) return;
  entry->lock.lock();
  record(entry);
  taken_ = entry;
}

entry_hold::~entry_hold() {
  if (taken_ != nullptr && forget(taken_)) taken_->lock.unlock();
}

void release_held_entries() {
  while (held.count > 0) {
    file_entry* const entry = held.entries[--held.count];
    entry->lock.unlock();
  }
}

held_entries_set_aside::held_entries_set_aside() {
  count_ = held.count;
  for (std::size_t i = 0; i < count_; ++i) set_aside_[i] = held.entries[i];
  release_held_entries();
}

held_entries_set_aside::~held_entries_set_aside() {
  for (std::size_t i = 0; i < count_; ++i) {
    set_aside_[i]->lock.lock();
    record(set_aside_[i]);
  }
}

}  // namespace host
