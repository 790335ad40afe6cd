/*
 * Starts programs under test, watches them and keeps what they leave behind. temp_folder makes a
 * unique folder under /tmp and removes it with all its contents on destruction. fake_dialog writes
 * a shell script named zenity that logs each call to files, which boxes, arguments, displays and
 * processes read back, and exits with answers taken from a list. running_program spawns a program
 * with its environment rebuilt from the test's own, then wait polls it every 5 ms until it ends or
 * its deadline passes; preloading builds the LD_PRELOAD and ASAN_OPTIONS entries for
 * run_options.environment.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The test's own environment, copied into each child's.
extern char** environ;

namespace test_support {

temp_folder::temp_folder() {
  // mkdtemp fills in the six X's in place; if it fails, path_ stays empty and the destructor
  // removes nothing.
  char pattern[] = "/tmp/ngram-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  path_ = made != nullptr ? made : "";
}

temp_folder::~temp_folder() {
  // Errors from remove_all go to ignored, so the destructor does not throw.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) {
  struct stat info;
  // lstat, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

fake_dialog::fake_dialog(const std::vector<int>& answers) {
  std::string list;
  // The nth counted call of the script exits with the nth answer; a call past the end of the list
  // exits 1, and a --help-general query is not counted.
  for (int answer : answers) list += std::to_string(answer) + "\n";
  write_file(folder_ / "answers", list);
  const std::string script = R"script(#!/bin/sh
dir=$(dirname "$0")
# Asked which options it offers, it offers --attach as the installed zenity
# does; that is no box.
if [ "$1" = --help-general ]; then
  echo '  --attach=WINDOW    Set the parent window to attach to'
  exit 0
fi
for argument in "$@"; do printf '%s\037' "$argument"; done >> "$dir/arguments"
printf '\036' >> "$dir/arguments"
title=
text=
for argument in "$@"; do
  case "$argument" in
    --title=*) title=${argument#--title=} ;;
    --text=*) text=${argument#--text=} ;;
  esac
done
# Its process, and the signals it started with ignored, before the box is
# seen: a test that sees the box may look for the process.
printf '%s %s\n' "$$" "$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)" \
  >> "$dir/processes"
printf '%s\n%s\n\036\n' "$title" "$text" >> "$dir/boxes"
printf '%s\n' "${DISPLAY-}" >> "$dir/displays"
[ -f "$dir/delay" ] && sleep "$(cat "$dir/delay")"
while [ -f "$dir/hold" ]; do sleep 0.05; done
count=$(cat "$dir/count" 2>/dev/null || echo 0)
count=$((count + 1))
echo "$count" > "$dir/count"
answer=$(sed -n "${count}p" "$dir/answers")
exit "${answer:-1}"
)script";
  write_file(folder_ / "zenity", script);
  chmod((folder_ / "zenity").c_str(), 0755);
}

std::vector<fake_dialog::box> fake_dialog::boxes() const {
  std::vector<box> result;
  const std::string log = read_file(folder_ / "boxes");
  // The script ends each record as title, newline, text, newline, \036, newline, so
  // "T\nhello\n\036\n" gives title T and text hello; a last record without its separator is not
  // returned.
  const std::string separator = "\n\036\n";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = log.find(separator, start);
    if (end == std::string::npos) break;
    const std::string record = log.substr(start, end - start);
    const std::size_t newline = record.find('\n');
    // A record with no newline becomes a title with empty text.
    result.push_back({record.substr(0, newline),
                      newline == std::string::npos
                          ? std::string()
                          : record.substr(newline + 1)});
    start = end + separator.size();
  }
  return result;
}

std::vector<std::vector<std::string>> fake_dialog::arguments() const {
  std::vector<std::vector<std::string>> result;
  std::istringstream log(read_file(folder_ / "arguments"));
  std::string record;
  // Calls end with \036 and each argument with \037, so a call with no arguments gives an empty
  // vector.
  while (std::getline(log, record, '\036')) {
    std::vector<std::string> one_box;
    std::istringstream entries(record);
    std::string argument;
    while (std::getline(entries, argument, '\037')) one_box.push_back(argument);
    result.push_back(one_box);
  }
  return result;
}

std::vector<std::string> fake_dialog::displays() const {
  std::vector<std::string> result;
  std::istringstream log(read_file(folder_ / "displays"));
  std::string display;
  while (std::getline(log, display)) result.push_back(display);
  return result;
}

std::vector<fake_dialog::process> fake_dialog::processes() const {
  std::vector<process> result;
  std::istringstream log(read_file(folder_ / "processes"));
  std::string ignored;
  process one;
  // Each line holds a pid and that process's SigIgn mask, which /proc shows in hexadecimal.
  while (log >> one.pid >> ignored) {
    one.ignored_signals = std::stoull(ignored, nullptr, 16);
    result.push_back(one);
  }
  return result;
}

// The script sleeps this many seconds before it answers.
void fake_dialog::answer_after(double seconds) const {
  write_file(folder_ / "delay", std::to_string(seconds));
}

// While this file exists, every call waits in 50 ms steps; release removes it.
void fake_dialog::hold() const { write_file(folder_ / "hold", ""); }

void fake_dialog::release() const { unlink((folder_ / "hold").c_str()); }

running_program::running_program(const std::vector<std::string>& argv,
                                 const run_options& options) {
  char pattern[] = "/tmp/ngram-stderr-XXXXXX";
  const int error_fd = mkstemp(pattern);
  error_file_ = pattern;

  std::vector<std::string> environment;
  // An inherited variable is dropped when options.environment names the same variable; the name is
  // compared together with its '=', so FOO= does not drop FOOBAR=.
  const auto replaced = [&](const std::string& text) {
    for (const std::string& given : options.environment) {
      const std::size_t name_end = given.find('=') + 1;
      if (text.compare(0, name_end, given, 0, name_end) == 0) return true;
    }
    return false;
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // DISPLAY and PATH are always rebuilt below, so the inherited ones are dropped even when no
    // option is given.
    if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("PATH=", 0) == 0 ||
        replaced(text))
      continue;
    environment.push_back(text);
  }
  for (const std::string& given : options.environment)
    environment.push_back(given);
  if (!options.display.empty())
    environment.push_back("DISPLAY=" + options.display);
  const char* path = getenv("PATH");
  std::string full_path = path != nullptr ? path : "/usr/bin:/bin";
  // The prefix comes first, so the fake zenity in the dialog folder is found before any installed
  // one.
  if (!options.path_prefix.empty())
    full_path = options.path_prefix + ":" + full_path;
  environment.push_back("PATH=" + full_path);

  // The strings are copied so that data() gives the writable char* that posix_spawn takes; both
  // pointer vectors point into words and environment, which outlive the call.
  std::vector<std::string> words = argv;
  std::vector<char*> argument_vector;
  for (auto& w : words) argument_vector.push_back(w.data());
  argument_vector.push_back(nullptr);
  std::vector<char*> environment_vector;
  for (auto& e : environment) environment_vector.push_back(e.data());
  environment_vector.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null and standard error goes to the temporary file; standard
  // output is inherited.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
  if (!options.working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions,
                                         options.working_directory.c_str());
  // posix_spawn does not search PATH, so argv[0] must be a path. If the spawn fails, pid_ is -1
  // and ended_ is set, so wait returns the default result.
  if (posix_spawn(&pid_, words[0].c_str(), &actions, nullptr,
                  argument_vector.data(), environment_vector.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy of the descriptor through dup2.
  close(error_fd);
  deadline_ = std::chrono::steady_clock::now() + options.time_limit;
  if (pid_ < 0) ended_ = true;
}

running_program::~running_program() {
  if (!ended_) {
    // A run still going when the object dies is killed and reaped, and its error file is removed.
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  unlink(error_file_.c_str());
}

bool running_program::still_running() {
  if (ended_) return false;
  int status;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  // waitpid returns 0 while the child is alive; that, and an error, both count as still running
  // until the deadline.
  if (done != pid_) return true;
  ended_ = true;
  // Only the field that matches how the child ended is set; the other keeps its default.
  if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return false;
}

run_result running_program::wait() {
  while (still_running()) {
    if (std::chrono::steady_clock::now() > deadline_) {
      // A run past its deadline is killed and reaped; timed_out is set, while exit_status and
      // signal keep their defaults.
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      ended_ = true;
      result_.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read only after the child has ended, so it holds everything the child wrote.
  result_.error_output = read_file(error_file_);
  return result_;
}

run_result run_to_end(const std::vector<std::string>& argv,
                      const run_options& options) {
  running_program program(argv, options);
  return program.wait();
}

std::string program_path(const std::string& name) {
  return std::string(PROGRAM_DIR) + "/" + name;
}

std::string launcher_path(const std::string& name) {
  return std::string(LAUNCHER_DIR) + "/" + name;
}

std::vector<std::string> preloading(const std::vector<std::string>& shims,
                                    const std::string& more_asan_options) {
  std::string preload = "LD_PRELOAD=";
  for (const std::string& shim : shims) {
    // Entries are separated by spaces; the address comparison still separates a shim whose name
    // repeats the first one.
    if (&shim != &shims.front()) preload += ' ';
    preload += launcher_path(shim);
  }
  std::string asan = "ASAN_OPTIONS=";
  // An ASAN_OPTIONS already set is kept and extended: given "detect_leaks=0" and more "x=1", the
  // entry becomes "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0:x=1".
  if (const char* given = std::getenv("ASAN_OPTIONS");
      given != nullptr && *given != '\0') {
    asan += given;
    asan += ':';
  }
  asan += "verify_asan_link_order=0";
  if (!more_asan_options.empty()) asan += ":" + more_asan_options;
  return {preload, asan};
}

}  // namespace test_support
