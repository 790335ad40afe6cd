#include "host/start_up.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "host/errors/run_time_error.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized_allocator = true;
#else
constexpr bool sanitized_allocator = false;
#endif

// The blocks use_up_memory takes, each holding the address of the one
// taken before it: kept where the compiler must assume they are used.
void* taken_blocks = nullptr;

// Caps the address space a little above what is mapped now and takes every
// block malloc can still hand out, so that the next allocation fails.
void use_up_memory() {
  std::size_t mapped_pages = 0;
  std::ifstream("/proc/self/statm") >> mapped_pages;
  const rlim_t cap =
      mapped_pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16 << 20);
  const rlimit limit = {cap, cap};
  setrlimit(RLIMIT_AS, &limit);
  for (std::size_t size = 1 << 20; size >= 16; size /= 2) {
    while (void* block = std::malloc(size)) {
      *static_cast<void**>(block) = taken_blocks;
      taken_blocks = block;
    }
  }
}

TEST(StartDirectory, WithoutMemoryForItIsError7AndNotACriticalEnd) {
  if (sanitized_allocator)
    GTEST_SKIP() << "a sanitizer's allocator ends the process when memory "
                    "runs out";
  EXPECT_EXIT(
      {
        // Stands in for the critical end that the new-handler makes of a
        // failed allocation.
        std::set_new_handler([] { std::_Exit(100); });
        use_up_memory();
        host::read_start_directory();
        std::_Exit(static_cast<int>(host::pending_error));
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(CommandString, JoinsTheArgumentsAfterTheNameBySingleBlanks) {
  struct join_case {
    std::vector<const char*> argv;
    std::string joined;
  };
  const std::vector<join_case> cases = {
      {{"prog"}, ""},
      {{}, ""},
      {{"prog", "my", "list.txt"}, "my list.txt"},
      {{"prog", "my  list.txt"}, "my  list.txt"},
      {{"prog", "a", "", "b"}, "a  b"},
      {{"prog", ""}, ""},
      {{"prog", " x ", "\xff\x80"}, " x  \xff\x80"},
      {{"prog", "-iconic", "list.txt"}, "-iconic list.txt"},
  };
  for (const join_case& c : cases) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(host::join_arguments(static_cast<int>(c.argv.size()),
                                   c.argv.data()),
              c.joined);
  }
}

TEST(DirectoryPart, FollowsTheDirnameRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/ngrams/filter-bigrams", "/opt/ngrams"},
      {"/filter-bigrams", "/"},
      {"/", "/"},
      {"//", "/"},
      {"filter-bigrams", "."},
      {"", "."},
      {"a/b/", "a"},
      {"a//b", "a"},
      {"/usr/", "/"},
      {"dir/sub//file", "dir/sub"},
  };
  for (const auto& [path, directory] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(host::directory_part(path), directory);
  }
}

}  // namespace
