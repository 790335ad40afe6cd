// The programs on the roads where the world around them fails: an input
// that is no readable file, an input removed or cut short while it is read,
// and no dialog tool to ask the user with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

using test_programs::bigrams;
using test_programs::program;
using test_programs::programs;
using test_programs::prompt_message;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::launcher_path;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::run_to_end;
using test_support::running_program;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;

std::string prompt_title(int error, const program& p) {
  return "Unhandled Error #" + std::to_string(error) + " - " + p.name;
}

// About 8 MB: a second or more of filtering, so that the file can be
// changed under a running program.
std::string large_list() {
  return ngram_model::list_maker(99).lines_of_size(8 * 1024 * 1024);
}

// Where `text` has a line start near its middle: just after an LF that no
// CR follows and no CR precedes, so that no line end is cut in two there.
std::size_t line_start_near_middle(const std::string& text) {
  for (std::size_t at = text.size() / 2; at + 1 < text.size(); ++at) {
    if (text[at] == '\n' && text[at - 1] != '\r' && text[at + 1] != '\r' &&
        text[at + 1] != '\n')
      return at + 1;
  }
  return text.size();
}

class FaultRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }

  run_options options(const fake_dialog& dialog) const {
    run_options o;
    o.display = display_.name();
    o.path_prefix = dialog.folder();
    return o;
  }

  // Waits until the program has written out its first buffer of output,
  // which it does only once it is well into the input, or has ended.
  static void wait_until_under_way(running_program& running,
                                   const std::string& output) {
    const auto under_way_by =
        std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
    for (;;) {
      std::error_code no_file_yet;
      const auto size = std::filesystem::file_size(output, no_file_yet);
      if (!running.still_running() || (!no_file_yet && size > 0)) return;
      ASSERT_TRUE(std::chrono::steady_clock::now() < under_way_by)
          << "no output yet";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  virtual_display display_;
  temp_folder folder_;
};

TEST_F(FaultRoads, AFolderAsInputIsNotFound) {
  const std::string path = folder_ / "a-folder.txt";
  std::filesystem::create_directory(path);
  for (const program& p : programs) {
    SCOPED_TRACE(p.name);
    fake_dialog dialog({1});
    const run_result result =
        run_to_end({program_path(p.name), path}, options(dialog));
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    const auto boxes = dialog.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, prompt_title(53, p));
    EXPECT_EQ(boxes[0].message, prompt_message("21", "File not found"));
    EXPECT_FALSE(file_exists(path + p.suffix));
  }
}

TEST_F(FaultRoads, AnInputWithoutReadPermissionIsNotFound) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = folder_ / "locked.txt";
  write_file(path, "left_right\n");
  chmod(path.c_str(), 0);
  fake_dialog dialog({1});
  const run_result result =
      run_to_end({program_path(bigrams.name), path}, options(dialog));
  EXPECT_EQ(result.exit_status, 0);
  const auto boxes = dialog.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, prompt_message("21", "File not found"));
  EXPECT_FALSE(file_exists(path + bigrams.suffix));
}

TEST_F(FaultRoads, AnInputRemovedDuringTheRunIsReadToTheEnd) {
  const std::string input = large_list();
  const std::string path = folder_ / "removed.txt";
  write_file(path, input);
  fake_dialog dialog;
  running_program running({program_path(bigrams.name), path}, options(dialog));
  ASSERT_NO_FATAL_FAILURE(
      wait_until_under_way(running, path + bigrams.suffix));
  // The open file outlives its name.
  ASSERT_EQ(unlink(path.c_str()), 0);
  const run_result result = running.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_TRUE(dialog.boxes().empty());
  EXPECT_TRUE(output_checks::same_bytes(
      ngram_model::filtered_file(input, bigrams.words),
      read_file(path + bigrams.suffix)));
}

TEST_F(FaultRoads, AnInputCutShortDuringTheRunEndsInOrder) {
  const std::string input = large_list();
  const std::string path = folder_ / "cut.txt";
  write_file(path, input);
  const std::size_t cut = line_start_near_middle(input);
  ASSERT_LT(cut, input.size());
  // Whatever the reader had reached when the file shrank, it may end at the
  // new end, or meet it between its end test and its read (62 at statement
  // 24, answered No): either way in order, with whole lines.
  fake_dialog dialog;
  running_program running({program_path(bigrams.name), path}, options(dialog));
  ASSERT_NO_FATAL_FAILURE(
      wait_until_under_way(running, path + bigrams.suffix));
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);
  const run_result result = running.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  for (const auto& box : dialog.boxes()) {
    EXPECT_EQ(box.title, prompt_title(62, bigrams));
    EXPECT_EQ(box.message, prompt_message("24", "Input past end of file"));
  }
  EXPECT_TRUE(output_checks::whole_line_prefix(
      ngram_model::filtered_file(input, bigrams.words),
      read_file(path + bigrams.suffix)));
}

TEST_F(FaultRoads, YesCountsWhenTheLauncherIgnoresChildSignals) {
  // A launcher that ignores SIGCHLD hands that on to the program, and with
  // it the dialog tool's answer could be lost.
  const std::string path = folder_ / "missing.txt";
  fake_dialog dialog({0});  // Yes, then No
  const run_result result =
      run_to_end({launcher_path("with-child-signal-ignored"),
                  program_path(bigrams.name), path},
                 options(dialog));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  const auto boxes = dialog.boxes();
  // Yes at the input's open: the output is opened next, and the end test
  // on the input that is not open asks again.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, prompt_title(53, bigrams));
  EXPECT_EQ(boxes[0].message, prompt_message("21", "File not found"));
  EXPECT_EQ(boxes[1].title, prompt_title(52, bigrams));
  EXPECT_EQ(boxes[1].message, prompt_message("23", "Bad file name or number"));
  EXPECT_TRUE(file_exists(path + bigrams.suffix));
}

TEST_F(FaultRoads, WithoutADialogToolTheBoxGoesToStderrAndAnswersNo) {
  // Neither zenity nor xmessage on PATH, and neither stdin nor stderr a
  // terminal: nobody can be asked.
  temp_folder no_tools;
  const std::string path = folder_ / "missing.txt";
  run_options o;
  o.display = display_.name();
  const run_result result =
      run_to_end({"/bin/sh", "-c", "PATH=\"$0\" exec \"$1\" \"$2\"",
                  no_tools.path(), program_path(bigrams.name), path},
                 o);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_NE(result.error_output.find(prompt_title(53, bigrams) + "\n" +
                                     prompt_message("21", "File not found")),
            std::string::npos)
      << result.error_output;
  // No is the answer: the run ends at once and creates no output.
  EXPECT_FALSE(file_exists(path + bigrams.suffix));
}

}  // namespace
