// Fake dialog tools for tests: a temporary folder that stands in for PATH,
// holding shell scripts named like the real tools that record what they
// were given and answer with a chosen ending.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace host_test {

// For its lifetime PATH holds only its own folder (so no real dialog tool
// can be found) and stdin reads from /dev/null (so no box can turn into a
// question on the terminal and wait). Both are put back afterwards.
class fake_dialogs {
 public:
  fake_dialogs() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fake_dialogs_XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
    }
    folder_ = pattern;
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", folder_.c_str(), 1);
    saved_stdin_ = dup(STDIN_FILENO);
    const int null_device = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null_device, STDIN_FILENO);
    close(null_device);
  }

  ~fake_dialogs() {
    if (saved_path_) {
      setenv("PATH", saved_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    std::error_code ignored;  // a leftover temporary folder harms no test
    std::filesystem::remove_all(folder_, ignored);
  }

  fake_dialogs(const fake_dialogs&) = delete;
  fake_dialogs& operator=(const fake_dialogs&) = delete;

  // Puts an executable `tool` into the folder (replacing an earlier one and
  // its records). It writes its arguments, each ended by a NUL byte, and
  // its standard input to files, then runs `ending`, e.g. "exit 5".
  void install(const std::string& tool, const std::string& ending) {
    std::filesystem::remove(record(tool, "arguments"));
    std::filesystem::remove(record(tool, "input"));
    const std::string script = folder_ + "/" + tool;
    std::ofstream out(script, std::ios::trunc);
    out << "#!/bin/sh\n"
        << "PATH=/usr/bin:/bin\n"
        << "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > '"
        << record(tool, "arguments") << "'\n"
        << "cat > '" << record(tool, "input") << "'\n"
        << ending << "\n";
    out.close();
    chmod(script.c_str(), 0755);
  }

  bool ran(const std::string& tool) const {
    return std::filesystem::exists(record(tool, "arguments"));
  }

  // The arguments that `tool` was given, its name not included.
  std::vector<std::string> arguments(const std::string& tool) const {
    std::vector<std::string> result;
    std::istringstream in(read(record(tool, "arguments")));
    std::string argument;
    while (std::getline(in, argument, '\0')) result.push_back(argument);
    return result;
  }

  std::string input(const std::string& tool) const {
    return read(record(tool, "input"));
  }

  const std::string& folder() const { return folder_; }

 private:
  std::string record(const std::string& tool, const char* what) const {
    return folder_ + "/" + tool + "." + what;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string folder_;
  std::optional<std::string> saved_path_;
  int saved_stdin_ = -1;
};

// Whether `arguments` holds `wanted` as one whole entry.
inline bool holds(const std::vector<std::string>& arguments,
                  const std::string& wanted) {
  for (const std::string& argument : arguments)
    if (argument == wanted) return true;
  return false;
}

// The entry that follows `option`, or "" when there is none.
inline std::string value_after(const std::vector<std::string>& arguments,
                               const std::string& option) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == option) return arguments[i + 1];
  return "";
}

}  // namespace host_test
