/*
 * Checks host::message_box, which asks a question through whichever dialog tool it can find:
 * zenity first, xmessage when zenity is absent or cannot be started, and the terminal when neither
 * runs. Each test gets a fake_dialogs folder as its whole PATH and /dev/null as stdin. It installs
 * fake tools that record their arguments and input, then compares those records and the returned
 * answer, which is 1 for Yes or OK and 0 otherwise. show_boxes_on_display and show_boxes_on_window
 * set state that later boxes use, so the tests that change it set it back at their end.
 */
#include "host/errors/message_box.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/host/errors/fake_dialog.h"

namespace {

using host_test::holds;
using host_test::value_after;

// Same as fake_dialogs' private read: the whole file as raw bytes, or an empty string when the
// file does not exist.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test builds a new fake_dialogs, so no real dialog tool can answer. A test that installs no
// tool makes the box fall past both tools.
class MessageBox : public ::testing::Test {
 protected:
  // A title that runs two commands in any shell that sees it, each leaving
  // a file behind.
  std::string hostile_title() const {
    // Uses both the $(...) and the backtick form of command substitution, each writing a marker
    // file into the folder. shell_ran_title then reports whether any shell expanded the title on
    // its way to the tool.
    return "$(echo > " + dialogs_.folder() + "/dollar) `echo > " +
           dialogs_.folder() + "/backtick`; filter-bigrams";
  }
  bool shell_ran_title() const {
    return std::filesystem::exists(dialogs_.folder() + "/dollar") ||
           std::filesystem::exists(dialogs_.folder() + "/backtick");
  }

  // Text that goes wrong if it is split on blanks or newlines, unquoted or expanded: lines that
  // look like options (-bg, --title=, -title), doubled blanks, both quote marks, a variable and
  // backslashes. The tests expect it to reach the tool byte for byte.
  const std::string message_ =
      "-bg red\n  two  blanks \"double\" 'single' $HOME \\back\\slash\n"
      "--title=forged\n-title forged";
  // Its destructor puts PATH and stdin back and removes the folder, together with every fake tool
  // and record in it.
  host_test::fake_dialogs dialogs_;
};

// zenity's exit status 0 means Yes, so the answer is 1. "yesno" becomes --question and "error"
// becomes --icon-name=dialog-error.
TEST_F(MessageBox, ZenityGetsTitleAndMessageIntact) {
  dialogs_.install("zenity", "exit 0");
  const std::string title = hostile_title();

  EXPECT_EQ(
      host::message_box(title.c_str(), message_.c_str(), "yesno", "error", 1),
      1);

  const auto arguments = dialogs_.arguments("zenity");
  EXPECT_TRUE(holds(arguments, "--question"));
  // holds matches whole entries only, so passing means the title and the text each arrived as one
  // argument, with nothing split off or expanded.
  EXPECT_TRUE(holds(arguments, "--title=" + title));
  EXPECT_TRUE(holds(arguments, "--text=" + message_));
  EXPECT_TRUE(holds(arguments, "--no-markup"));
  EXPECT_TRUE(holds(arguments, "--icon-name=dialog-error"));
  // Yes stays preselected.
  EXPECT_FALSE(holds(arguments, "--default-cancel"));
  // "--title=forged" is a line inside message_ and must stay inside the --text= argument rather
  // than become an argument of its own.
  EXPECT_FALSE(holds(arguments, "--title=forged"));
  EXPECT_FALSE(shell_ran_title());
}

// An "ok" box uses zenity's --error form instead of --question, and the '#' in the title passes
// through unchanged.
TEST_F(MessageBox, OkBoxIsAnErrorDialog) {
  dialogs_.install("zenity", "exit 0");

  EXPECT_EQ(
      host::message_box("Critical Error #2", "Out of memory", "ok", "error", 1),
      1);

  const auto arguments = dialogs_.arguments("zenity");
  EXPECT_TRUE(holds(arguments, "--error"));
  EXPECT_FALSE(holds(arguments, "--question"));
  EXPECT_TRUE(holds(arguments, "--title=Critical Error #2"));
  EXPECT_TRUE(holds(arguments, "--text=Out of memory"));
}

// Only exit status 0 counts as Yes. Every other status, and death by signal, gives 0. `kill -KILL
// $$` makes the fake script kill its own shell, so zenity ends with no exit status at all.
TEST_F(MessageBox, MapsHowZenityEndedToTheAnswer) {
  const struct {
    const char* ending;
    int answer;
  } cases[] = {
      {"exit 0", 1},         // Yes
      {"exit 1", 0},         // No, closed, or no display
      {"exit 5", 0},         // timed out
      {"exit 255", 0},       // zenity's own failure
      {"kill -KILL $$", 0},  // crashed
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.ending);
    // install deletes the previous case's records, so ran proves that this very call reached
    // zenity.
    dialogs_.install("zenity", one.ending);
    EXPECT_EQ(host::message_box("T", "M", "yesno", "error", 1), one.answer);
    EXPECT_TRUE(dialogs_.ran("zenity"));
  }
}

// A zenity that ran and answered No is final: message_box returns 0 without trying xmessage, whose
// Yes would have made the answer 1.
TEST_F(MessageBox, ZenityThatRanGivesTheAnswerWithoutFallingBack) {
  dialogs_.install("zenity", "exit 1");
  dialogs_.install("xmessage", "exit 0");

  EXPECT_EQ(host::message_box("T", "M", "yesno", "error", 1), 0);
  EXPECT_FALSE(dialogs_.ran("xmessage"));
}

// With no zenity on PATH the box goes to xmessage. Yes maps to exit status 0 and No to 1, and
// -file - makes xmessage read the message from standard input. That is why the fake's recorded
// input must equal message_ exactly.
TEST_F(MessageBox, FallsBackToXmessageWithTheMessageOnItsInput) {
  dialogs_.install("xmessage", "exit 0");
  const std::string title = hostile_title();

  EXPECT_EQ(
      host::message_box(title.c_str(), message_.c_str(), "yesno", "error", 1),
      1);

  const auto arguments = dialogs_.arguments("xmessage");
  EXPECT_EQ(value_after(arguments, "-title"), title);
  EXPECT_EQ(value_after(arguments, "-buttons"), "Yes:0,No:1");
  EXPECT_EQ(value_after(arguments, "-default"), "Yes");
  EXPECT_EQ(value_after(arguments, "-file"), "-");
  // Every line of the message arrives on the input and none as an option.
  EXPECT_EQ(dialogs_.input("xmessage"), message_);
  // No argument may carry any part of the message, so its option-like lines never reach xmessage's
  // command line.
  for (const auto& argument : arguments) {
    EXPECT_EQ(argument.find("forged"), std::string::npos) << argument;
    EXPECT_EQ(argument.find("-bg"), std::string::npos) << argument;
  }
  EXPECT_FALSE(shell_ran_title());
}

// An "ok" box has a single OK button with exit status 0, so pressing it gives 1.
TEST_F(MessageBox, XmessageOkBoxHasOneButton) {
  dialogs_.install("xmessage", "exit 0");

  EXPECT_EQ(host::message_box("Alert", "M", "ok", "error", 1), 1);

  const auto arguments = dialogs_.arguments("xmessage");
  EXPECT_EQ(value_after(arguments, "-buttons"), "OK:0");
  EXPECT_EQ(value_after(arguments, "-default"), "OK");
}

// As with zenity, only exit status 0 answers Yes. Status 101 and a killed tool both give 0.
TEST_F(MessageBox, MapsHowXmessageEndedToTheAnswer) {
  const struct {
    const char* ending;
    int answer;
  } cases[] = {
      {"exit 0", 1},    // Yes
      {"exit 1", 0},    // No, or the window closed
      {"exit 101", 0},  // a button without its own code
      {"kill -KILL $$", 0},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.ending);
    dialogs_.install("xmessage", one.ending);
    EXPECT_EQ(host::message_box("T", "M", "yesno", "error", 1), one.answer);
  }
}

TEST_F(MessageBox, ToolThatCannotBeStartedCountsAsMissing) {
  // Found on PATH but not executable: the box moves on to xmessage.
  dialogs_.install("zenity", "exit 0");
  // Clearing every execute bit leaves zenity on PATH but unable to start, so the answer 1 must
  // come from xmessage.
  chmod((dialogs_.folder() + "/zenity").c_str(), 0644);
  dialogs_.install("xmessage", "exit 0");

  EXPECT_EQ(host::message_box("T", "M", "yesno", "error", 1), 1);
  EXPECT_TRUE(dialogs_.ran("xmessage"));
}

// A display given to show_boxes_on_display wins over DISPLAY in the environment. With none given,
// the tool inherits DISPLAY, and with neither it sees DISPLAY unset. Each case installs a tool
// that writes ${DISPLAY-unset} into a file.
TEST_F(MessageBox, EveryToolShowsTheBoxOnTheWindowsDisplay) {
  // fake_dialogs puts back only PATH and stdin, so DISPLAY is saved here and restored after the
  // loop.
  const char* const environment_display = std::getenv("DISPLAY");
  const std::optional<std::string> saved_display =
      environment_display == nullptr
          ? std::nullopt
          : std::optional<std::string>(environment_display);
  const std::string seen = dialogs_.folder() + "/display-seen";
  const struct {
    const char* tool;
    const char* window_display;       // null: none recorded
    const char* environment_display;  // null: unset
    const char* expected;             // "unset" when the tool had none
  } cases[] = {
      {"zenity", ":42.0", nullptr, ":42.0"},
      {"zenity", ":42.0", ":7", ":42.0"},
      {"xmessage", ":42.0", nullptr, ":42.0"},
      {"xmessage", ":42.0", ":7", ":42.0"},
      {"zenity", nullptr, ":7", ":7"},
      {"zenity", nullptr, nullptr, "unset"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(std::string(one.tool) + " " +
                 (one.window_display ? one.window_display : "-") + " " +
                 (one.environment_display ? one.environment_display : "-"));
    if (one.environment_display == nullptr) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", one.environment_display, 1);
    }
    host::show_boxes_on_display(one.window_display);
    // Both tools are removed so that only one.tool can be found. A zenity left from an earlier
    // case would otherwise take an xmessage case.
    std::filesystem::remove(dialogs_.folder() + "/zenity");
    std::filesystem::remove(dialogs_.folder() + "/xmessage");
    dialogs_.install(
        one.tool, "printf '%s' \"${DISPLAY-unset}\" > '" + seen + "'; exit 0");

    EXPECT_EQ(host::message_box("T", "M", "yesno", "error", 1), 1);
    EXPECT_EQ(read_whole(seen), one.expected);
  }
  // Clears the window's display so that later boxes in this process use DISPLAY again.
  host::show_boxes_on_display(nullptr);
  if (saved_display) {
    setenv("DISPLAY", saved_display->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

// Each title needs a --width of at least 9 pixels per character plus 100; for example, 36
// characters need 9*36+100 = 424. The last title has 30 characters but more bytes, because each of
// its four umlaut letters takes two bytes in UTF-8.
TEST_F(MessageBox, ZenityBoxIsWideEnoughForItsWholeTitle) {
  dialogs_.install("zenity", "exit 0");
  const struct {
    const char* title;
    int characters;
  } cases[] = {
      {"Alert", 5},
      {"Unhandled Error #53 - filter-bigrams", 36},
      {"Unhandled Error #53 - a-program-file-name-of-some-sixty-characters-x",
       68},
      // Counted in characters, not bytes.
      {"Unhandled Error #53 - \u00fcber-\u00e4\u00f6\u00fc", 30},
  };
  // A large starting value, replaced by the 36-character case's width. That case comes before the
  // 30-character one in cases, so the later comparison requires the 30-character box to be
  // strictly narrower.
  int narrowest_wide_title = 1 << 30;
  for (const auto& one : cases) {
    SCOPED_TRACE(one.title);
    EXPECT_EQ(host::message_box(one.title, "M", "yesno", "error", 1), 1);
    const auto arguments = dialogs_.arguments("zenity");
    int width = 0;
    // The last --width= entry wins. With none, width stays 0 and fails the bound.
    for (const auto& argument : arguments)
      if (argument.starts_with("--width=")) width = std::stoi(argument.substr(8));
    // A bold title font takes some 9 pixels a character; the window
    // manager's buttons beside it some 100 more.
    EXPECT_GE(width, 9 * one.characters + 100);
    if (one.characters == 30) {
      EXPECT_LT(width, narrowest_wide_title);
    }
    if (one.characters == 36) narrowest_wide_title = width;
  }
}

// The fake zenity prints a help line that names --attach, or one that does not, when its first
// argument is --help-general; otherwise it ends with status 0. --attach=<window> is expected only
// when the help offers it and show_boxes_on_window was given a window other than 0.
TEST_F(MessageBox, ZenityBoxIsTiedToTheWindowWhereZenityOffersIt) {
  const std::string offers =
      "[ \"$1\" = --help-general ] && "
      "echo '  --attach=WINDOW   Set the parent window to attach to'; exit 0";
  const std::string lacks =
      "[ \"$1\" = --help-general ] && "
      "echo '  --modal           Set the modal hint'; exit 0";
  const struct {
    const char* name;
    const std::string& tool;
    unsigned long window;
    const char* expected;  // null: no --attach at all
  } cases[] = {
      {"offered", offers, 4194306, "--attach=4194306"},
      {"not offered", lacks, 4194306, nullptr},
      {"no window yet", offers, 0, nullptr},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    host::show_boxes_on_window(one.window);
    dialogs_.install("zenity", one.tool);
    // The second box too: what zenity offers is asked once, not forgotten.
    for (int box = 0; box < 2; ++box) {
      EXPECT_EQ(host::message_box("T", "M", "yesno", "error", 1), 1);
      const auto arguments = dialogs_.arguments("zenity");
      EXPECT_TRUE(holds(arguments, "--question"));
      bool attached = false;
      for (const auto& argument : arguments)
        attached = attached || argument.starts_with("--attach");
      if (one.expected == nullptr) {
        EXPECT_FALSE(attached);
      } else {
        EXPECT_TRUE(holds(arguments, one.expected));
      }
    }
  }
  // Back to no window, so that later boxes carry no --attach.
  host::show_boxes_on_window(0);
}

// With no tool on PATH and stdin on /dev/null, message_box answers 0 without waiting. The title
// and message still reach stderr, which is captured here.
TEST_F(MessageBox, WithoutToolOrTerminalAnswersNoAtOnce) {
  ::testing::internal::CaptureStderr();
  const int answer =
      host::message_box("Unhandled Error #53 - filter-bigrams",
                        "Line: 21 (in main module)", "yesno", "error", 1);
  const std::string shown = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(answer, 0);
  EXPECT_NE(shown.find("Unhandled Error #53 - filter-bigrams"),
            std::string::npos);
  EXPECT_NE(shown.find("Line: 21 (in main module)"), std::string::npos);
}

// Puts a pseudo-terminal in place of stdin and stderr for its lifetime.
class pseudo_terminal {
 public:
  // If any step fails, usable_ stays false and stdin and stderr are left untouched. The destructor
  // then closes only the controller.
  pseudo_terminal() {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller_ < 0 || grantpt(controller_) != 0 ||
        unlockpt(controller_) != 0)
      return;
    // O_NOCTTY keeps the terminal side from becoming the process's controlling terminal.
    const int terminal = open(ptsname(controller_), O_RDWR | O_NOCTTY);
    if (terminal < 0) return;
    saved_stdin_ = dup(STDIN_FILENO);
    saved_stderr_ = dup(STDERR_FILENO);
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDERR_FILENO);
    close(terminal);
    usable_ = true;
  }
  ~pseudo_terminal() {
    if (usable_) {
      dup2(saved_stdin_, STDIN_FILENO);
      dup2(saved_stderr_, STDERR_FILENO);
      close(saved_stdin_);
      close(saved_stderr_);
    }
    if (controller_ >= 0) close(controller_);
  }
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  bool usable() const { return usable_; }

  // Bytes written to the controller side arrive as typed input on the terminal side, where
  // message_box reads them through stdin.
  void type(const std::string& keys) {
    ASSERT_EQ(write(controller_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // Everything written to the terminal so far (the typed keys echoed too).
  std::string shown() {
    // Non-blocking, so the loop ends when read finds nothing left instead of waiting for more
    // output. F_SETFL replaces the descriptor's other status flags.
    fcntl(controller_, F_SETFL, O_NONBLOCK);
    std::string text;
    char chunk[512];
    ssize_t got = 0;
    while ((got = read(controller_, chunk, sizeof chunk)) > 0)
      text.append(chunk, static_cast<std::size_t>(got));
    return text;
  }

 private:
  int controller_ = -1;
  int saved_stdin_ = -1;
  int saved_stderr_ = -1;
  bool usable_ = false;
};

// Each case types its keys before the call, and the terminal holds them until message_box reads
// them. y or YES answer 1, n or No answer 0, and an empty line takes the default Yes. An unclear
// line is asked again, and end of input gives 0.
TEST_F(MessageBox, WithoutToolAsksOnTheTerminal) {
  const struct {
    const char* dialog_type;
    const char* keys;
    int answer;
  } cases[] = {
      {"yesno", "y\n", 1},
      {"yesno", "YES\n", 1},
      {"yesno", "n\n", 0},
      {"yesno", "\n", 1},           // Yes is the default
      {"yesno", "maybe\nNo\n", 0},  // asked again until it is clear
      {"yesno", "\x04", 0},         // end of input: no answer
      {"ok", "\n", 1},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.keys);
    // A new terminal for each case, so keys or output left over from one case never reach the
    // next. Leaving the loop body puts the original stdin and stderr back.
    pseudo_terminal terminal;
    if (!terminal.usable()) GTEST_SKIP() << "no pseudo-terminal here";
    terminal.type(one.keys);
    EXPECT_EQ(host::message_box("Unhandled Error #53 - f", "File not found",
                                one.dialog_type, "error", 1),
              one.answer);
    // The title and message must have appeared on the terminal among the echoed keys.
    const std::string shown = terminal.shown();
    EXPECT_NE(shown.find("Unhandled Error #53 - f"), std::string::npos);
    EXPECT_NE(shown.find("File not found"), std::string::npos);
  }
}

}  // namespace
