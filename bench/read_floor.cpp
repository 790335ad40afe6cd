// The floor under the filter: reading the list in the programs' own chunk
// size and finding each line end, plus the one length query per line that
// the programs' end-of-input test must make (lseek to the end). Nothing is
// filtered or written, so no filter can be faster than this on the same
// file.
//
//   read_floor [--no-length-query] /path/list.txt
//
// --no-length-query leaves out the lseek, to show what that query alone
// costs. Prints the lines and bytes seen.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/files/line_files.h"

int main(int argc, char** argv) {
  bool length_query = true;
  int path_index = 1;
  if (argc == 3 && std::string_view(argv[1]) == "--no-length-query") {
    length_query = false;
    path_index = 2;
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--no-length-query] LIST\n", argv[0]);
    return 2;
  }
  const int descriptor = ::open(argv[path_index], O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    std::perror(argv[path_index]);
    return 1;
  }
  const std::size_t chunk_size = host::input_buffer_size;
  const auto buffer = std::make_unique_for_overwrite<char[]>(chunk_size);
  off_t position = 0;
  unsigned long long lines = 0;
  for (;;) {
    const ssize_t got = ::pread(descriptor, buffer.get(), chunk_size, position);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::perror("pread");
      return 1;
    }
    if (got == 0) break;
    const char* cursor = buffer.get();
    const char* const end = cursor + got;
    while (const void* found = std::memchr(cursor, '\n', end - cursor)) {
      cursor = static_cast<const char*>(found) + 1;
      ++lines;
      if (length_query && ::lseek(descriptor, 0, SEEK_END) < 0) {
        std::perror("lseek");
        return 1;
      }
    }
    position += got;
  }
  ::close(descriptor);
  std::printf("%llu lines, %lld bytes\n", lines,
              static_cast<long long>(position));
  return 0;
}
