// The three programs run for real under a virtual display, on files in a
// temporary folder, with a fake dialog tool answering their error boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/virtual_display.h"

namespace {

using test_programs::bigrams;
using test_programs::program;
using test_programs::programs;
using test_programs::prompt_message;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::run_to_end;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::write_file;

// Each test gets a fresh virtual display and temporary folder. The display is built first, since
// members are constructed in declaration order.
class FilterPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion here stops the test before its body runs, so no program is started without a
    // display.
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }

  // Builds run options that name the virtual display and point the run at this dialog's folder, so
  // the fake tool answers its boxes.
  run_options options(const fake_dialog& dialog) const {
    run_options o;
    o.display = display_.name();
    o.path_prefix = dialog.folder();
    return o;
  }

  // A copy of the program in a folder of its own, so that what it creates
  // beside itself stays in the test's folder.
  std::string copy_of(const program& p) {
    const std::string copy = folder_ / p.name;
    std::filesystem::copy_file(program_path(p.name), copy);
    return copy;
  }

  virtual_display display_;
  temp_folder folder_;
};

// The expected outputs are indexed in step with `programs`, so both lists must keep the same
// order. The input mixes \n, \r\n, \r and \n\r endings, yet every kept line comes out ending in
// \r\n. In these expectations the prefix gives each word's letter count as a letter from A for 1:
// The_cat_sat_down has 3, 3, 3 and 4 letters, which gives CCCD.
TEST_F(FilterPrograms, EachProgramKeepsItsOwnLines) {
  const std::string input =
      "The_cat_sat_down\n"
      "I_am_so_happy\r\n"
      "New_York_City\r"
      "NEW_york_CiTy\n\r"
      "hello_world\n"
      "abcdefghijklmnopqrstuvwxyz_ok\n"
      "a_bb_ccc_dddd\n"
      "route_number_66\n"
      "it's_fine\n"
      "one_two_three_four_five\n"
      "Zzzz_top_hat";
  const std::vector<std::string> expected = {
      "CCCD:The_cat_sat_down\r\nABBE:I_am_so_happy\r\n",
      "CDD:New_York_City\r\nCDD:NEW_york_CiTy\r\n",
      "EE:hello_world\r\nZB:abcdefghijklmnopqrstuvwxyz_ok\r\n",
  };
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(programs[i].name);
    // The same input path is written again for each program; the outputs differ only in each
    // program's suffix.
    const std::string path = folder_ / "words.txt";
    write_file(path, input);
    fake_dialog dialog;
    const run_result result =
        run_to_end({program_path(programs[i].name), path}, options(dialog));
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    EXPECT_EQ(read_file(path + programs[i].suffix), expected[i]);
    // A run with a readable input and a writable output shows no error box.
    EXPECT_TRUE(dialog.boxes().empty());
  }
}

// The output already holds text, so an empty file afterwards shows that it was emptied and not
// merely left alone.
TEST_F(FilterPrograms, EmptiesAnExistingOutputEvenForAnEmptyInput) {
  const std::string path = folder_ / "empty.txt";
  write_file(path, "");
  write_file(path + bigrams.suffix, "old contents\r\n");
  fake_dialog dialog;
  const run_result result =
      run_to_end({program_path(bigrams.name), path}, options(dialog));
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_TRUE(file_exists(path + bigrams.suffix));
  EXPECT_EQ(read_file(path + bigrams.suffix), "");
}

// The input path is relative and the working folder is elsewhere. The output must appear beside
// the program file, and nothing may be created under the working folder.
TEST_F(FilterPrograms, RelativePathsResolveInTheProgramsFolder) {
  const std::string copy = copy_of(bigrams);
  std::filesystem::create_directory(folder_ / "lists");
  write_file(folder_ / "lists/a.txt", "left_right\n");
  temp_folder elsewhere;
  // Started directly, and through a link in another folder: both work in
  // the folder of the program file itself.
  for (const std::string& started_as :
       {copy, elsewhere / "linked-filter"}) {
    SCOPED_TRACE(started_as);
    // The link is made only on the second pass; the first pass starts the copy itself.
    if (started_as != copy) symlink(copy.c_str(), started_as.c_str());
    // Removes the previous pass's output so that each pass must create its own; a missing file is
    // not an error here.
    std::filesystem::remove(folder_ / "lists/a.txt" + bigrams.suffix);
    fake_dialog dialog;
    run_options o = options(dialog);
    o.working_directory = elsewhere.path();
    const run_result result = run_to_end({started_as, "lists/a.txt"}, o);
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    EXPECT_EQ(read_file(folder_ / "lists/a.txt" + bigrams.suffix),
              "DE:left_right\r\n");
    EXPECT_FALSE(file_exists(elsewhere / "lists"));
  }
}

// The arguments after the program are joined with one blank each and nothing is trimmed. For
// example, {"a", "", "b"} becomes "a" + " " + "" + " " + "b", which is "a  b".
TEST_F(FilterPrograms, ArgumentsAreJoinedBySingleBlanks) {
  const std::string copy = copy_of(bigrams);
  struct join_case {
    std::vector<std::string> arguments;
    std::string input_name;
  };
  const std::vector<join_case> cases = {
      {{"my", "list.txt"}, "my list.txt"},
      {{"my  list.txt"}, "my  list.txt"},
      {{"a", "", "b"}, "a  b"},
      {{" lead", "trail "}, " lead trail "},
  };
  for (const join_case& c : cases) {
    SCOPED_TRACE(c.input_name);
    // The input exists only under the joined name, so the run passes only if the name is rebuilt
    // exactly.
    write_file(folder_ / c.input_name, "up_down\n");
    std::vector<std::string> argv = {copy};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    fake_dialog dialog;
    const run_result result = run_to_end(argv, options(dialog));
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    EXPECT_EQ(read_file(folder_ / c.input_name + bigrams.suffix),
              "BD:up_down\r\n");
  }
}

// Options such as -iconic, -geometry and -display stay in the joined name. The input file is named
// by all the arguments together, for example "-iconic x.txt".
TEST_F(FilterPrograms, WindowLibraryOptionsStayInTheCommandString) {
  const std::string copy = copy_of(bigrams);
  struct option_case {
    std::vector<std::string> arguments;
    bool display_in_environment;  // else only "-display" names it
  };
  const std::vector<option_case> cases = {
      {{"-iconic", "x.txt"}, true},
      {{"-geometry", "300x200+10+20", "x.txt"}, true},
      {{"-display", display_.name(), "x.txt"}, false},
  };
  for (const option_case& c : cases) {
    std::string input_name;
    for (const std::string& argument : c.arguments)
      input_name += (input_name.empty() ? "" : " ") + argument;
    SCOPED_TRACE(input_name);
    write_file(folder_ / input_name, "up_down\n");
    std::vector<std::string> argv = {copy};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    fake_dialog dialog;
    run_options o = options(dialog);
    // With DISPLAY cleared, the run can reach the virtual display only through the -display
    // argument.
    if (!c.display_in_environment) o.display.clear();
    const run_result result = run_to_end(argv, o);
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    EXPECT_TRUE(dialog.boxes().empty());
    EXPECT_EQ(read_file(folder_ / input_name + bigrams.suffix),
              "BD:up_down\r\n");
  }
}

TEST_F(FilterPrograms, TheBoxIsShownOnTheDisplayThatDashDisplayNames) {
  const std::string copy = copy_of(bigrams);
  // The single answer is No, so the run ends after the first box.
  fake_dialog dialog({1});
  run_options o = options(dialog);
  o.display.clear();  // only the argument names the display
  const run_result result =
      run_to_end({copy, "-display", display_.name(), "missing.txt"}, o);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  ASSERT_EQ(dialog.boxes().size(), 1u);
  EXPECT_EQ(dialog.boxes()[0].message, prompt_message("21", "File not found"));
  // The fake tool records the display each box was shown on; there must be exactly one, the one
  // named by -display.
  EXPECT_EQ(dialog.displays(), std::vector<std::string>{display_.name()});
}

// The four Yes answers are followed by a No. Each Yes sends the program on to the next failing
// statement, alternating between 23 and 24, until the No ends it.
TEST_F(FilterPrograms, NoArgumentPromptsUntilNo) {
  const std::string copy = copy_of(programs[0]);
  // Yes at 21, then the end test and the read fail in turn until No.
  fake_dialog dialog({0, 0, 0, 0, 1});
  const run_result result = run_to_end({copy}, options(dialog));
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  const auto boxes = dialog.boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].title, "Unhandled Error #53 - filter-tetragrams");
  EXPECT_EQ(boxes[0].message, prompt_message("21", "File not found"));
  const std::vector<std::string> next = {"23", "24", "23", "24"};
  for (std::size_t i = 0; i < next.size(); ++i) {
    EXPECT_EQ(boxes[i + 1].title, "Unhandled Error #52 - filter-tetragrams");
    EXPECT_EQ(boxes[i + 1].message,
              prompt_message(next[i], "Bad file name or number"));
  }
  // Without an argument, the output takes a fixed name in the program's own folder and is created
  // empty.
  EXPECT_TRUE(file_exists(folder_ / "_filtered-tetragrams.txt"));
  EXPECT_EQ(read_file(folder_ / "_filtered-tetragrams.txt"), "");
}

// Answering No at the failed open of statement 21 ends the run before any output file is made.
TEST_F(FilterPrograms, NoAtAMissingInputCreatesNoOutput) {
  fake_dialog dialog({1});
  const std::string path = folder_ / "missing.txt";
  const run_result result =
      run_to_end({program_path(bigrams.name), path}, options(dialog));
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  ASSERT_EQ(dialog.boxes().size(), 1u);
  EXPECT_EQ(dialog.boxes()[0].message, prompt_message("21", "File not found"));
  EXPECT_FALSE(file_exists(path + bigrams.suffix));
}

// Five Yes answers are offered, but only three boxes may appear; the leftover answers go unused.
TEST_F(FilterPrograms, AnOutputThatCannotBeCreatedPromptsAtEachWrite) {
  for (const program& p : programs) {
    SCOPED_TRACE(p.name);
    const std::string path = folder_ / ("in-" + p.name);
    write_file(path,
               "The_cat_sat_down\nNew_York_City\nhello_world\nbad\n"
               "a_b_c_d\nx_y_z\nxy_zz\n");
    // A folder where the output should be: it can be neither created nor
    // emptied.
    std::filesystem::create_directory(path + p.suffix);
    fake_dialog dialog({0, 0, 0, 0, 0});
    const run_result result =
        run_to_end({program_path(p.name), path}, options(dialog));
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    const auto boxes = dialog.boxes();
    // After each Yes, one box appears for each passing line's failed write at the program's own
    // write statement.
    ASSERT_EQ(boxes.size(), 3u);  // the open, then each of two passing lines
    EXPECT_EQ(boxes[0].message, prompt_message("22", "Bad file name"));
    for (std::size_t i = 1; i < boxes.size(); ++i)
      EXPECT_EQ(boxes[i].message,
                prompt_message(p.write_statement, "Bad file name or number"));
  }
}

// The input has 200000 lines of "left_right\n", and each kept line is written as the 15-byte
// "DE:left_right\r\n", about 3 MB in all. Writes to /dev/full fail, so the first write-out fails
// while most lines are still to come.
TEST_F(FilterPrograms, AWriteThatFailsIsReportedAndNotTakenForSuccess) {
  const std::string path = folder_ / "in.txt";
  std::string input;
  // Enough passing lines to fill the output buffer more than once.
  for (int i = 0; i < 200000; ++i) input += "left_right\n";
  write_file(path, input);
  // The output path is a link to /dev/full, so opening it works and only writing fails.
  symlink("/dev/full", (path + bigrams.suffix).c_str());
  fake_dialog dialog({1});
  const run_result result =
      run_to_end({program_path(bigrams.name), path}, options(dialog));
  const auto boxes = dialog.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Unhandled Error #70 - filter-bigrams");
  EXPECT_EQ(boxes[0].message, prompt_message("35", "Permission denied"));
  // What was still buffered could not be written either: lines are lost,
  // and the run says so.
  EXPECT_NE(result.exit_status, 0);
  EXPECT_NE(result.error_output.find("incomplete"), std::string::npos);
}

// A single short line stays in the buffer until the end. Only the final write-out fails, and no
// box is shown for it: the failure is reported on standard error with the output's path and ends
// with a nonzero status.
TEST_F(FilterPrograms, AFinalWriteOutThatFailsIsReported) {
  const std::string path = folder_ / "in.txt";
  write_file(path, "left_right\n");
  symlink("/dev/full", (path + bigrams.suffix).c_str());
  fake_dialog dialog;
  const run_result result =
      run_to_end({program_path(bigrams.name), path}, options(dialog));
  EXPECT_TRUE(dialog.boxes().empty());
  EXPECT_NE(result.exit_status, 0);
  EXPECT_NE(result.error_output.find(path + bigrams.suffix), std::string::npos)
      << result.error_output;
}

TEST_F(FilterPrograms, AStartDirectoryThatWasRemovedIsReportedAtStatement11) {
  const std::string path = folder_ / "in.txt";
  write_file(path, "left_right\n");
  temp_folder gone;
  const std::string start = gone / "start";
  std::filesystem::create_directory(start);
  fake_dialog dialog({0});
  run_options o = options(dialog);
  o.working_directory = start;
  // The program starts in the folder and the folder is removed before it
  // reads it: a shell removes it and then runs the program in its place.
  const run_result result = run_to_end(
      {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\" \"$1\"",
       program_path(bigrams.name), path},
      o);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  ASSERT_EQ(dialog.boxes().size(), 1u);
  // The Yes answer lets the run go on; the input path is absolute, so the output is still written.
  EXPECT_EQ(dialog.boxes()[0].message, prompt_message("11", "Internal error"));
  EXPECT_EQ(read_file(path + bigrams.suffix), "DE:left_right\r\n");
}

// A test without the fixture, so there is no virtual display and DISPLAY stays unset.
TEST(FilterProgramsWithoutDisplay, NoDisplayEndsWithAMessage) {
  temp_folder folder;
  const std::string path = folder / "in.txt";
  write_file(path, "left_right\n");
  run_options o;  // no DISPLAY
  const run_result result = run_to_end({program_path(bigrams.name), path}, o);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.error_output.find("display"), std::string::npos);
  // The run ends before any output is created.
  EXPECT_FALSE(file_exists(path + bigrams.suffix));
}

TEST(FilterProgramsWithoutDisplay,
     ADisplayWithoutOpenGLEndsWithStatus1Silently) {
  // The server is started with GLX turned off, so the display has no OpenGL.
  virtual_display display("1024x768x24", {"-extension", "GLX"});
  ASSERT_FALSE(display.name().empty());
  temp_folder folder;
  const std::string path = folder / "in.txt";
  write_file(path, "left_right\n");
  fake_dialog dialog;
  run_options o;
  o.display = display.name();
  o.path_prefix = dialog.folder();
  const run_result result = run_to_end({program_path(bigrams.name), path}, o);
  EXPECT_EQ(result.exit_status, 1);
  // Status 1 must come from the program's own exit, not from a signal such as a crash.
  EXPECT_EQ(result.signal, 0);
  // No suitable mode: no message, no box, no file.
  EXPECT_EQ(result.error_output, "");
  EXPECT_TRUE(dialog.boxes().empty());
  EXPECT_FALSE(file_exists(path + bigrams.suffix));
}

}  // namespace
