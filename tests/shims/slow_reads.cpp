// Preloaded into a program under test (LD_PRELOAD) to hold its reader
// inside one long read, or fail its reads, at a moment the test can see:
//   NGRAM_SLOW_READS_FROM=OFFSET  every pread at OFFSET or later waits 2 ms
//                                 and reads 32 KiB at most;
//   NGRAM_SLOW_READS_MARK=PATH    created at the first such pread;
//   NGRAM_SLOW_READS_HOLD=PATH    every such pread first waits while PATH
//                                 exists (a run held until the test has
//                                 done its part);
//   NGRAM_FAILED_READS_FROM=OFFSET  every pread at OFFSET or later fails
//                                 with EIO (a disk that has gone bad);
//   NGRAM_SLOW_WRITES_MS=N        once reads are slow, every write to a
//                                 descriptor other than 0 to 2 waits N ms
//                                 first (a disk that has become slow);
//   NGRAM_STALLED_FILE=PATH       the file whose length queries (lseek to
//                                 its end) are counted, from 1;
//   NGRAM_STALLED_LENGTH_QUERY=N  the Nth of them waits
//   NGRAM_STALL_MS=MS             MS milliseconds (5000 by default) before
//                                 it is made, as on a share that stalls;
//   NGRAM_STALL_MARK=PATH         created when that wait begins.
// Nothing else reads these variables. Built without sanitizers: a program
// built with AddressSanitizer then needs verify_asan_link_order=0.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

constexpr useconds_t read_wait_us = 2000;
constexpr std::size_t most_read = 32 * 1024;

long long number_from(const char* name, long long otherwise) {
  const char* const text = std::getenv(name);
  return text == nullptr ? otherwise : std::atoll(text);
}

std::atomic<bool> reads_slow{false};

using pread_function = ssize_t (*)(int, void*, std::size_t, off_t);
using lseek_function = off_t (*)(int, off_t, int);
using write_function = ssize_t (*)(int, const void*, std::size_t);

ssize_t slow_pread(const char* real_name, int descriptor, void* buffer,
                   std::size_t count, off_t offset) {
  static const long long slow_from = number_from("NGRAM_SLOW_READS_FROM", -1);
  const auto real =
      reinterpret_cast<pread_function>(dlsym(RTLD_NEXT, real_name));
  static const long long failed_from =
      number_from("NGRAM_FAILED_READS_FROM", -1);
  static const char* const hold = std::getenv("NGRAM_SLOW_READS_HOLD");
  if (failed_from >= 0 && offset >= failed_from) {
    errno = EIO;
    return -1;
  }
  if (slow_from >= 0 && offset >= slow_from) {
    if (!reads_slow.exchange(true)) {
      if (const char* mark = std::getenv("NGRAM_SLOW_READS_MARK")) {
        const int made = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made >= 0) ::close(made);
      }
    }
    while (hold != nullptr && ::access(hold, F_OK) == 0)
      ::usleep(read_wait_us);
    ::usleep(read_wait_us);
    if (count > most_read) count = most_read;
  }
  return real(descriptor, buffer, count, offset);
}

}  // namespace

extern "C" ssize_t pread(int descriptor, void* buffer, std::size_t count,
                         off_t offset) {
  return slow_pread("pread", descriptor, buffer, count, offset);
}

extern "C" ssize_t pread64(int descriptor, void* buffer, std::size_t count,
                           off_t offset) {
  return slow_pread("pread64", descriptor, buffer, count, offset);
}

extern "C" ssize_t write(int descriptor, const void* buffer,
                         std::size_t count) {
  static const long long wait_ms = number_from("NGRAM_SLOW_WRITES_MS", 0);
  static const auto real =
      reinterpret_cast<write_function>(dlsym(RTLD_NEXT, "write"));
  if (descriptor > 2 && wait_ms > 0 && reads_slow.load())
    ::usleep(static_cast<useconds_t>(wait_ms * 1000));
  return real(descriptor, buffer, count);
}

namespace {

std::atomic<long long> length_queries{0};
// The descriptor found open on NGRAM_STALLED_FILE, -1 before.
std::atomic<int> stalled_descriptor{-1};

bool on_stalled_file(int descriptor) {
  if (stalled_descriptor.load() >= 0) return descriptor == stalled_descriptor;
  struct stat named;
  struct stat opened;
  const char* const path = std::getenv("NGRAM_STALLED_FILE");
  if (path == nullptr || ::stat(path, &named) != 0 ||
      ::fstat(descriptor, &opened) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino)
    return false;
  stalled_descriptor.store(descriptor);
  return true;
}

off_t stalling_lseek(const char* real_name, int descriptor, off_t offset,
                     int whence) {
  static const long long stalled = number_from("NGRAM_STALLED_LENGTH_QUERY", 0);
  static const long long stall_ms = number_from("NGRAM_STALL_MS", 5000);
  const auto real =
      reinterpret_cast<lseek_function>(dlsym(RTLD_NEXT, real_name));
  if (whence == SEEK_END && stalled > 0 && on_stalled_file(descriptor) &&
      ++length_queries == stalled) {
    if (const char* mark = std::getenv("NGRAM_STALL_MARK")) {
      const int made = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (made >= 0) ::close(made);
    }
    // In steps, since a signal may cut a sleep short.
    for (long long slept = 0; slept < stall_ms; slept += 10) ::usleep(10000);
  }
  return real(descriptor, offset, whence);
}

}  // namespace

extern "C" off_t lseek(int descriptor, off_t offset, int whence) {
  return stalling_lseek("lseek", descriptor, offset, whence);
}

extern "C" off_t lseek64(int descriptor, off_t offset, int whence) {
  return stalling_lseek("lseek64", descriptor, offset, whence);
}
