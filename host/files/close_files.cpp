// Closing the line files at the end of a run: in order (close_all_files),
// or on a road that ends the process whatever filter_thread does
// (close_files_for_good).
//
// The two may meet: a road may come while the orderly end waits inside a
// write-out that does not finish (a pipe nobody reads, a share that hangs).
// The orderly end therefore holds the table's mutex only to find an entry
// and to take it out, never while it writes a file out, and marks an entry
// closed before it lets go of it; a road then finds the files the orderly
// end has not reached yet and takes them, leaves the ones it has closed,
// and names the one it is inside.
//
// Nothing here asks for memory until the caller's report is filled in at
// the very end: running out of it while a file is held would send the
// critical-error road after files that this thread holds itself.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "host/files/entry_locks.h"
#include "host/files/file_table.h"
#include "host/files/line_files.h"

namespace host {
namespace {

constexpr std::size_t report_size = 4096;

// The first failure of every close of the process, whichever road made it:
// a road that comes after the orderly end must not report a success that
// the orderly end did not have. Never destroyed: a road may read it while
// the process exits on another thread.
struct failure_record {
  std::mutex mutex;
  bool failed = false;           // guarded by mutex
  char reason[report_size] = {};  // guarded by mutex
};
failure_record& first_failure = *new failure_record;

// The first failure of one close, for its caller.
class close_report {
 public:
  bool succeeded() const { return succeeded_; }

  void note(const file_entry& entry, const char* reason,
            const char* more = "") {
    if (!succeeded_) return;
    succeeded_ = false;
    std::snprintf(reason_, sizeof reason_, "%s: %s%s", entry.path.c_str(),
                  reason, more);
    const std::lock_guard<std::mutex> record(first_failure.mutex);
    if (first_failure.failed) return;
    first_failure.failed = true;
    std::memcpy(first_failure.reason, reason_, sizeof reason_);
  }

  void note_as_a_whole(const char* reason) {
    succeeded_ = false;
    std::snprintf(reason_, sizeof reason_, "%s", reason);
  }

  // Fills in the caller's report; the one place that asks for memory.
  bool give(std::string* failure) const {
    if (!succeeded_ && failure != nullptr) *failure = reason_;
    return succeeded_;
  }

 private:
  bool succeeded_ = true;
  char reason_[report_size] = {};
};

// Writes out an output and closes the file; with a `deadline`, a pipe's
// reader is waited for only until then. REQUIRES: its lock held.
void write_out_and_close(
    file_entry& entry, close_report* report,
    const std::chrono::steady_clock::time_point* deadline = nullptr) {
  if (entry.mode == file_mode::output &&
      !(deadline == nullptr ? write_out(entry)
                            : write_out_by(entry, *deadline))) {
    if (errno == ETIMEDOUT) {
      report->note(entry,
                   "its reader took no more within the time left; lines not "
                   "yet written out are lost");
    } else {
      report->note(entry, std::strerror(errno));
    }
  }
  // Not retried on EINTR: Linux has released the descriptor by then.
  if (::close(entry.descriptor) != 0) report->note(entry, std::strerror(errno));
  entry.closed = true;
}

}  // namespace

bool close_all_files(std::string* failure) {
  close_report report;
  for (std::size_t slot = 1;; ++slot) {
    file_entry* entry = nullptr;
    {
      const std::lock_guard<std::timed_mutex> table(file_table_mutex);
      if (slot >= file_table.size()) break;
      entry = file_table[slot].get();
    }
    if (entry == nullptr) continue;
    {
      // Nobody else holds it but a road that ends the process, which keeps
      // it until the process has ended.
      const std::lock_guard<entry_lock> hold(entry->lock);
      write_out_and_close(*entry, &report);
    }
    // Freed once out of the table, where a road could still find it.
    std::unique_ptr<file_entry> closed;
    const std::lock_guard<std::timed_mutex> table(file_table_mutex);
    closed = std::move(file_table[slot]);
  }
  {
    const std::lock_guard<std::timed_mutex> table(file_table_mutex);
    file_table.clear();
  }
  return report.give(failure);
}

bool close_files_for_good(std::chrono::steady_clock::time_point since,
                          std::chrono::milliseconds limit,
                          std::string* failure) {
  close_report report;
  const auto deadline = since + limit;
  char still_in_use[64];
  std::snprintf(still_in_use, sizeof still_in_use, "still in use after %g s",
                std::chrono::duration<double>(limit).count());
  const auto left_alone = [&](const file_entry& entry, const char* why) {
    // An input left alone loses nothing. An output that is a pipe gets its
    // lines in whole pieces; a regular file may be inside a write that the
    // system holds (a share, a slow disk), cut short where it stands.
    if (entry.mode == file_mode::output)
      report.note(entry, why,
                  entry.whole_lines_only
                      ? "; lines not yet written out are lost"
                      : "; lines not yet written out are lost, and its last "
                        "line may be cut");
  };
  // Kept for good, like every entry lock taken below: the process ends
  // right after, and nobody may change the table or touch these files
  // meanwhile.
  if (!file_table_mutex.try_lock_until(deadline)) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "the open files: %s", still_in_use);
    report.note_as_a_whole(reason);
    return report.give(failure);
  }
  for (std::size_t slot = 1; slot < file_table.size(); ++slot) {
    file_entry* const entry = file_table[slot].get();
    if (entry == nullptr) continue;
    // Held by the very operation that failed on this thread: its fields may
    // be half changed.
    if (held_by_this_thread(*entry)) {
      left_alone(*entry, "in use by the operation that failed");
      continue;
    }
    // The orderly end may be inside its write-out: that file is named here.
    if (!entry->lock.try_lock_until(deadline)) {
      left_alone(*entry, still_in_use);
      continue;
    }
    // The orderly end was done with it.
    if (entry->closed) continue;
    // A bound of its own for the write-out, which may have to wait for a
    // pipe's reader.
    const auto written_by = deadline + limit;
    write_out_and_close(*entry, &report, &written_by);
  }
  return report.give(failure);
}

bool earlier_close_failure(std::string* failure) {
  char reason[report_size];
  {
    const std::lock_guard<std::mutex> record(first_failure.mutex);
    if (!first_failure.failed) return false;
    std::memcpy(reason, first_failure.reason, sizeof reason);
  }
  if (failure != nullptr) *failure = reason;
  return true;
}

}  // namespace host
