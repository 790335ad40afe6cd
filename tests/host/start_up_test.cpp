#include "host/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
