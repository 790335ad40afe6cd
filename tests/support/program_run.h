// Running the built programs from tests: in the background or to the end,
// with a chosen display, a fake dialog tool and a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/time_scale.h"

namespace test_support {

// A temporary folder, removed with everything in it.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A "zenity" that records every box it is asked to show and answers from a
// list: 0 is Yes (or OK), 1 is No. When the list runs out it answers No.
class fake_dialog {
 public:
  explicit fake_dialog(const std::vector<int>& answers = {});
  // Put first on PATH.
  const std::string& folder() const { return folder_.path(); }
  struct box {
    std::string title;
    std::string message;
  };
  std::vector<box> boxes() const;
  // Each box's arguments, the tool's name not included. An argument that
  // holds the byte 036 or 037 comes out cut.
  std::vector<std::vector<std::string>> arguments() const;
  // The DISPLAY in each box's environment, "" when it was unset.
  std::vector<std::string> displays() const;
  // Each box's process: its pid, and the signals it started with ignored
  // (bit N-1 for signal N). Recorded before the box is.
  struct process {
    pid_t pid = 0;
    unsigned long long ignored_signals = 0;
  };
  std::vector<process> processes() const;
  // Every answer comes only after this many seconds: a pace for runs kept
  // going by boxes, not a wait. A box that must stay open until something
  // has happened is held (hold) and released once it has.
  void answer_after(double seconds) const;
  // No box is answered from hold() until release().
  void hold() const;
  void release() const;

 private:
  temp_folder folder_;
};

struct run_options {
  std::string display;          // DISPLAY for the program; empty: unset
  std::string path_prefix;      // put first on PATH (a fake dialog's folder)
  std::string working_directory;  // empty: the test's own
  // More "NAME=value" entries; each replaces the test's own of that name.
  std::vector<std::string> environment;
  // Long past the end of any run of the tests in an optimized build on a
  // quiet machine (a few seconds): it only stops a program that hangs.
  std::chrono::milliseconds time_limit = scaled(std::chrono::seconds(30));
};

struct run_result {
  int exit_status = -1;  // -1 when it was killed or ran out of time
  int signal = 0;
  bool timed_out = false;
  std::string error_output;
};

class running_program {
 public:
  running_program(const std::vector<std::string>& argv,
                  const run_options& options);
  ~running_program();  // kills it when it still runs
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;

  pid_t pid() const { return pid_; }
  bool still_running();
  // Waits until it ends or the time limit passes (then kills it).
  run_result wait();

 private:
  pid_t pid_ = -1;
  std::string error_file_;
  std::chrono::steady_clock::time_point deadline_;
  bool ended_ = false;
  run_result result_;
};

run_result run_to_end(const std::vector<std::string>& argv,
                      const run_options& options);

// The path of a built program ("filter-bigrams" ...).
std::string program_path(const std::string& name);

// The path of a built launcher ("with-child-signal-ignored"): its first
// argument is the program to run, the rest that program's arguments.
std::string launcher_path(const std::string& name);

// The environment entries that preload the test libraries `shims` (built
// beside the launchers: "slow-reads.so" and the like) into a program under
// test, with AddressSanitizer's leave to have them before its runtime and
// `more_asan_options` ("name=value:..."), if any. Further entries of the
// caller's follow.
std::vector<std::string> preloading(const std::vector<std::string>& shims,
                                    const std::string& more_asan_options = "");

}  // namespace test_support
