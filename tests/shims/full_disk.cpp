// Preloaded into a program under test (LD_PRELOAD) to give the regular files
// it writes a disk that fills up, where no small file system of its own can
// be mounted:
//   NGRAM_FULL_DISK_ROOM=N     a write to a regular file on a descriptor
//                              other than 0 to 2 that would take the file's
//                              offset past N bytes writes up to N, and one
//                              at N or beyond fails with ENOSPC, as the
//                              kernel does on a full disk;
//   NGRAM_FULL_DISK_WHILE=PATH the disk is full only while PATH exists, so
//                              that a test can make room.
// Nothing else reads these variables. Built without sanitizers: a program
// built with AddressSanitizer then needs verify_asan_link_order=0.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

using write_function = ssize_t (*)(int, const void*, std::size_t);

long long number_from(const char* name, long long otherwise) {
  const char* const text = std::getenv(name);
  return text == nullptr ? otherwise : std::atoll(text);
}

bool disk_full() {
  static const char* const while_path = std::getenv("NGRAM_FULL_DISK_WHILE");
  struct stat status;
  return while_path == nullptr || ::stat(while_path, &status) == 0;
}

bool regular_file(int descriptor) {
  struct stat status;
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* buffer,
                         std::size_t count) {
  static const long long room = number_from("NGRAM_FULL_DISK_ROOM", -1);
  static const auto real =
      reinterpret_cast<write_function>(dlsym(RTLD_NEXT, "write"));
  if (room >= 0 && descriptor > 2 && count > 0 && regular_file(descriptor) &&
      disk_full()) {
    const off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
    if (offset >= 0 && static_cast<unsigned long long>(offset) + count >
                           static_cast<unsigned long long>(room)) {
      if (offset >= room) {
        errno = ENOSPC;
        return -1;
      }
      count = static_cast<std::size_t>(room - offset);
    }
  }
  return real(descriptor, buffer, count);
}
