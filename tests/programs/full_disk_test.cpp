// A disk that fills up under the output: whatever write-out fails (during
// the run, at the end), the output holds whole lines only, in order, none
// twice, and a run that lost lines says so. Each case runs on a small tmpfs
// where the test may mount one, with a preloaded library that makes writes
// past a size fail as a full disk does, and under a file-size limit, whose
// signal must not end the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using test_programs::bigrams;
using test_programs::prompt_message;
using test_support::fake_dialog;
using test_support::launcher_path;
using test_support::preloading;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;

enum class disk_kind { tmpfs, preloaded, size_limit };

// A folder with `room` bytes free for the output, and `spare` bytes more
// that make_room gives. Both whole pages, so that a tmpfs holds exactly
// that much. Under a file-size limit the folder is an ordinary one: the
// limit is the program's own, set by the command that starts it.
class small_disk {
 public:
  small_disk(disk_kind kind, const std::string& folder, std::size_t room,
             std::size_t spare)
      : kind_(kind), folder_(folder), room_(room) {
    std::filesystem::create_directory(folder_);
    if (kind_ == disk_kind::size_limit) {
      // make_room raises the limit to the hard one, past which only a
      // privileged test could go.
      struct rlimit limit;
      if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
          limit.rlim_max != RLIM_INFINITY && limit.rlim_max < room + spare)
        unavailable_ = "the hard file-size limit is too low: " +
                       std::to_string(limit.rlim_max);
      return;
    }
    if (kind_ == disk_kind::preloaded) {
      full_while_ = folder_ + " is full";
      write_file(full_while_, "");
      return;
    }
    const std::string size = "size=" + std::to_string(room + spare);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      unavailable_ = std::string("a tmpfs cannot be mounted here: ") +
                     std::strerror(errno);
      return;
    }
    mounted_ = true;
    filler_ = folder_ + "/filler";
    write_file(filler_, std::string(spare, 'f'));
  }
  ~small_disk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;

  // Empty when the disk is there, else why not.
  const std::string& unavailable() const { return unavailable_; }
  const std::string& folder() const { return folder_; }
  std::size_t room() const { return room_; }

  // `program` and its arguments, started on this disk.
  std::vector<std::string> command(
      const std::vector<std::string>& program) const {
    if (kind_ != disk_kind::size_limit) return program;
    std::vector<std::string> command = {launcher_path("with-file-size-limit"),
                                        std::to_string(room_)};
    command.insert(command.end(), program.begin(), program.end());
    return command;
  }

  std::vector<std::string> environment() const {
    if (kind_ != disk_kind::preloaded) return {};
    std::vector<std::string> environment = preloading({"full-disk.so"});
    environment.insert(environment.end(),
                       {
                           "NGRAM_FULL_DISK_ROOM=" + std::to_string(room_),
                           "NGRAM_FULL_DISK_WHILE=" + full_while_,
                       });
    return environment;
  }

  // What a write past the room fails with.
  int full_error() const {
    return kind_ == disk_kind::size_limit ? EFBIG : ENOSPC;
  }

  // For the running `program`, started by command().
  void make_room(pid_t program) const {
    if (kind_ != disk_kind::size_limit) {
      ::unlink((kind_ == disk_kind::tmpfs ? filler_ : full_while_).c_str());
      return;
    }
    struct rlimit limit;
    if (::prlimit(program, RLIMIT_FSIZE, nullptr, &limit) == 0) {
      limit.rlim_cur = limit.rlim_max;
      if (::prlimit(program, RLIMIT_FSIZE, &limit, nullptr) == 0) return;
    }
    const int error = errno;
    // A program that has already ended needs no room: how it ended is
    // checked after.
    if (error != ESRCH)
      ADD_FAILURE() << "the file-size limit was not raised: "
                    << std::strerror(error);
  }

 private:
  const disk_kind kind_;
  const std::string folder_;
  const std::size_t room_;
  std::string unavailable_;
  bool mounted_ = false;
  std::string filler_;
  std::string full_while_;
};

struct full_disk_case {
  const char* name;
  // The input's size: 4 MB gives an output (about 460 KB) that fills the
  // output's buffer (256 KB) more than once; 1.5 MB one (about 170 KB) that
  // fits in it, written out only at the end.
  std::size_t list_size;
  // To the boxes: 0 Yes, 1 No; No once they run out.
  std::vector<int> answers;
  // Room is made while the first box is shown.
  bool room_at_first_box;
  std::size_t boxes;
};

const full_disk_case cases[] = {
    {"No at the box", 4 << 20, {1}, false, 1},
    // Every write-out after the first fails too, and each refuses its line.
    {"Yes at the boxes, then No", 4 << 20, {0, 0, 0}, false, 4},
    {"the end with the disk full", 3 << 19, {}, false, 0},
    // Every line but the one refused, each once: the cut line's bytes went
    // again from its start, not from where the disk had stopped them.
    {"Yes once room is made", 4 << 20, {0}, true, 1},
};

constexpr std::size_t room = 100 << 10;

// Each kind as messages say it and as the test's name carries it, in the
// order of disk_kind.
struct disk_kind_names {
  const char* said;
  const char* name;
};
constexpr disk_kind_names kind_names[] = {
    {"a tmpfs", "Tmpfs"},
    {"a preloaded library", "Preloaded"},
    {"a file-size limit", "FileSizeLimit"},
};

void PrintTo(disk_kind kind, std::ostream* out) {
  *out << kind_names[static_cast<int>(kind)].said;
}

std::string name_of(const ::testing::TestParamInfo<disk_kind>& info) {
  return kind_names[static_cast<int>(info.param)].name;
}

class FullDisk : public ::testing::TestWithParam<disk_kind> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }

  virtual_display display_;
};

TEST_P(FullDisk, TheOutputKeepsWholeLinesOnly) {
  for (const full_disk_case& one : cases) {
    SCOPED_TRACE(one.name);
    temp_folder folder;
    // The output a link into the small disk, the input beside it on a disk
    // with room.
    small_disk disk(GetParam(), folder / "disk", room, 8 << 20);
    if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
    const std::string list =
        ngram_model::list_maker(20240611).lines_of_size(one.list_size);
    const std::string path = folder / "list.txt";
    write_file(path, list);
    const std::string output_path = path + bigrams.suffix;
    std::filesystem::create_symlink(disk.folder() + "/output.txt", output_path);
    const std::string full = ngram_model::filtered_file(list, bigrams.words);
    ASSERT_GT(full.size(), disk.room() + 1000);
    // The output's buffer holds 256 KB.
    if (one.boxes == 0) {
      ASSERT_LT(full.size(), 256u << 10);
    }

    fake_dialog dialog(one.answers);
    run_options o;
    o.display = display_.name();
    o.path_prefix = dialog.folder();
    o.environment = disk.environment();
    if (one.room_at_first_box) dialog.hold();
    running_program running(disk.command({program_path(bigrams.name), path}),
                            o);
    if (one.room_at_first_box) {
      const auto shown_by = std::chrono::steady_clock::now() + scaled(20s);
      while (dialog.boxes().empty() && running.still_running() &&
             std::chrono::steady_clock::now() < shown_by)
        std::this_thread::sleep_for(5ms);
      disk.make_room(running.pid());
      dialog.release();
    }
    const run_result result = running.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);

    const auto boxes = dialog.boxes();
    EXPECT_EQ(boxes.size(), one.boxes);
    for (const auto& box : boxes) {
      EXPECT_EQ(box.title, "Unhandled Error #70 - " + bigrams.name);
      EXPECT_EQ(box.message,
                prompt_message(bigrams.write_statement, "Permission denied"));
    }
    if (GetParam() == disk_kind::size_limit) {
      // The program ignores SIGXFSZ; a tool that kept that would not be
      // stopped by a limit as other programs are.
      const auto processes = dialog.processes();
      EXPECT_EQ(processes.size(), boxes.size());
      for (const auto& process : processes)
        EXPECT_EQ(process.ignored_signals & (1ull << (SIGXFSZ - 1)), 0u)
            << "the dialog tool " << process.pid
            << " started with SIGXFSZ ignored";
    }
    const std::string output = read_file(output_path);
    if (one.room_at_first_box) {
      EXPECT_EQ(result.exit_status, 0) << result.error_output;
      EXPECT_EQ(result.error_output.find("incomplete"), std::string::npos)
          << result.error_output;
      EXPECT_TRUE(output_checks::whole_lines_but(full, output, one.boxes));
    } else {
      // The lines that never reached the disk are lost, and the run says
      // so; what did reach it is whole lines.
      EXPECT_EQ(result.exit_status, 1) << result.error_output;
      EXPECT_NE(
          result.error_output.find("the output is incomplete: " + output_path +
                                   ": " + std::strerror(disk.full_error())),
          std::string::npos)
          << result.error_output;
      EXPECT_TRUE(output_checks::whole_line_prefix(full, output));
      EXPECT_GT(output.size(), 0u);
      EXPECT_LE(output.size(), disk.room());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk,
                         ::testing::Values(disk_kind::tmpfs,
                                           disk_kind::preloaded,
                                           disk_kind::size_limit),
                         name_of);

}  // namespace
