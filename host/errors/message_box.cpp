// Message boxes shown by a desktop dialog tool in a child process: zenity,
// else xmessage; without either, a question on the terminal, else a note on
// stderr and no answer.
//
// The tools are started from an argument vector, never through a shell: the
// title carries the program's file name, which comes from outside, and the
// message may carry a path. Any thread may show a box; it waits for the
// child and touches no state of this process besides stdin, stderr, the
// record of open boxes and what zenity was found to offer.
#include "host/errors/message_box.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/errors/open_boxes.h"

extern char** environ;

namespace host {
namespace {

// "DISPLAY=" and the window's display name, or empty to leave the
// environment's. Written on main_thread before any other thread exists (the
// threads' start publishes it), read by every box.
std::string display_entry;

// The program's window as zenity's --attach takes it (its X id in decimal),
// or empty before the window exists. Written on main_thread before any
// other thread exists, read by every box.
std::string window_id;

// Whether the installed zenity offers --attach (a build may lack it, as the
// GTK 4 builds lack --display), asked once per window by the first box that
// wants it. Without a lock: a box that finds another one asking goes without.
enum attach_offer : int {
  attach_unknown,
  attach_asking,
  attach_offered,
  attach_absent
};
std::atomic<int> zenity_attach_offer{attach_unknown};

// How many boxes are being shown now; raised and lowered by their own
// threads, read by end_watch_thread. Only the count itself is shared.
std::atomic<int> boxes_waiting{0};

class box_waiting {
 public:
  box_waiting() { boxes_waiting.fetch_add(1, std::memory_order_relaxed); }
  ~box_waiting() { boxes_waiting.fetch_sub(1, std::memory_order_relaxed); }
  box_waiting(const box_waiting&) = delete;
  box_waiting& operator=(const box_waiting&) = delete;
};

struct box_request {
  std::string_view title;
  std::string_view message;
  bool yes_no;       // Yes and No buttons, else a single OK
  bool yes_default;  // Yes (or OK) preselected
  std::string_view icon;
};

// Puts `input` into a new pipe and returns its read end, or -1. The whole
// input goes in before the child exists, while we still hold the read end,
// so the write can neither raise SIGPIPE nor wait for the child. A message
// beyond what the pipe can take is cut there: no box shows that much.
int pipe_holding(std::string_view input) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  constexpr std::size_t default_pipe_size = 65536;
  constexpr std::size_t largest_pipe_size = 1 << 20;
  if (input.size() > default_pipe_size) {
    // Best effort: a refusal leaves the default size, and the cut below.
    fcntl(ends[1], F_SETPIPE_SZ,
          static_cast<int>(std::min(input.size(), largest_pipe_size)));
  }
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  while (!input.empty()) {
    const ssize_t written = write(ends[1], input.data(), input.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    input.remove_prefix(static_cast<std::size_t>(written));
  }
  close(ends[1]);
  return ends[0];
}

// The tool's environment: ours, with DISPLAY naming the window's display.
// The entries point into `environ` and `display_entry`.
std::vector<char*> tool_environment() {
  std::vector<char*> entries;
  constexpr std::string_view display_prefix = "DISPLAY=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!display_entry.empty() &&
        std::string_view(*entry).starts_with(display_prefix))
      continue;
    entries.push_back(*entry);
  }
  if (!display_entry.empty()) entries.push_back(display_entry.data());
  entries.push_back(nullptr);
  return entries;
}

// Runs `arguments` (the first names the tool, found on PATH) and waits for
// it. With `input`, the tool reads it on its standard input; with `output`,
// what it writes on its standard output lands there (no more than a pipe
// holds: it is read once the tool has ended).
tool_outcome run_tool(const std::vector<std::string>& arguments,
                      const std::string_view* input,
                      std::string* output = nullptr) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int input_end = -1;
  if (input != nullptr) {
    input_end = pipe_holding(*input);
    if (input_end < 0) return {};
  }
  int output_ends[2] = {-1, -1};
  if (output != nullptr) {
    if (pipe2(output_ends, O_CLOEXEC) != 0) {
      if (input_end >= 0) close(input_end);
      return {};
    }
    // A tool that says more than the pipe holds loses the rest instead of
    // waiting for a reader that comes only after it has ended.
    fcntl(output_ends[1], F_SETFL, O_NONBLOCK);
  }
  std::vector<char*> environment = tool_environment();
  const tool_outcome outcome =
      run_box_tool(argv.data(), environment.data(), input_end, output_ends[1]);
  if (input_end >= 0) close(input_end);
  if (output != nullptr) {
    close(output_ends[1]);
    fcntl(output_ends[0], F_SETFL, O_NONBLOCK);
    char chunk[4096];
    for (;;) {
      const ssize_t got = read(output_ends[0], chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      output->append(chunk, static_cast<std::size_t>(got));
    }
    close(output_ends[0]);
  }
  return outcome;
}

std::string_view zenity_icon_name(std::string_view icon) {
  if (icon == "warning") return "dialog-warning";
  if (icon == "question") return "dialog-question";
  if (icon == "info") return "dialog-information";
  return "dialog-error";
}

// A box width, in pixels, that holds `title` in the title bar beside the
// window manager's buttons, with room for a wide title font.
int width_for_title(std::string_view title) {
  constexpr int pixels_per_character = 10;
  constexpr int title_bar_buttons = 160;
  int characters = 0;
  for (const char byte : title) {
    // UTF-8 continuation bytes belong to the character before them.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
  }
  return title_bar_buttons + pixels_per_character * characters;
}

bool zenity_offers_attach() {
  if (window_id.empty()) return false;
  int offer = attach_unknown;
  if (!zenity_attach_offer.compare_exchange_strong(offer, attach_asking))
    return offer == attach_offered;
  std::string help;
  const tool_outcome outcome =
      run_tool({"zenity", "--help-general"}, nullptr, &help);
  const bool offered = outcome.exited && outcome.status == 0 &&
                       help.find("--attach=") != std::string::npos;
  zenity_attach_offer.store(offered ? attach_offered : attach_absent);
  return offered;
}

// zenity exits 0 for Yes or OK; 1 for No, a closed box or no display; 5 on
// a time-out; -1 on its own failure.
tool_outcome ask_zenity(const box_request& box) {
  std::vector<std::string> arguments = {"zenity"};
  if (box.yes_no) {
    arguments.emplace_back("--question");
  } else if (box.icon == "warning") {
    arguments.emplace_back("--warning");
  } else if (box.icon == "info") {
    arguments.emplace_back("--info");
  } else {
    arguments.emplace_back("--error");
  }
  // Title and message each travel inside one "--name=value" entry, so no
  // part of them is ever read as an option; --no-markup shows them as they
  // are, without Pango markup or escapes.
  arguments.push_back("--title=" + std::string(box.title));
  arguments.push_back("--text=" + std::string(box.message));
  arguments.emplace_back("--no-markup");
  arguments.push_back("--icon-name=" + std::string(zenity_icon_name(box.icon)));
  if (box.yes_no && !box.yes_default)
    arguments.emplace_back("--default-cancel");
  // The window manager cuts a title wider than the box; the title names the
  // error.
  arguments.push_back("--width=" + std::to_string(width_for_title(box.title)));
  // Kept above the program's window, which may cover the whole screen.
  if (zenity_offers_attach()) arguments.push_back("--attach=" + window_id);
  return run_tool(arguments, nullptr);
}

// xmessage takes the words after its options as the message, and its
// toolkit reads any of them that looks like an option as one; the message
// therefore goes through its standard input. Exit status: the button's
// number (Yes or OK 0, No 1), 1 when the window is closed, non-zero when
// the display cannot be opened.
tool_outcome ask_xmessage(const box_request& box) {
  std::vector<std::string> arguments = {"xmessage", "-center", "-title",
                                        std::string(box.title)};
  if (box.yes_no) {
    arguments.insert(arguments.end(), {"-buttons", "Yes:0,No:1", "-default",
                                       box.yes_default ? "Yes" : "No"});
  } else {
    arguments.insert(arguments.end(), {"-buttons", "OK:0", "-default", "OK"});
  }
  arguments.insert(arguments.end(), {"-file", "-"});
  return run_tool(arguments, &box.message);
}

void write_to_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Nowhere left to report a failing stderr to.
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads one line from stdin without its line end; false at the end of the
// input, on a read error, or once boxes are refused (an end signal). A read
// that a signal interrupts is restarted: stdin is polled in short periods
// instead, so that the refusal is seen within one.
bool read_terminal_line(std::string* line) {
  constexpr int refusal_period_ms = 50;
  line->clear();
  for (;;) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, refusal_period_ms);
    if (boxes_refused()) return false;
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0) return false;
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (byte == '\n') return true;
    line->push_back(byte);
  }
}

unsigned char ascii_lower(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32)
                                    : byte;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(text[i])) !=
        static_cast<unsigned char>(lower[i]))
      return false;
  }
  return true;
}

void show_on_stderr(const box_request& box) {
  std::string text(box.title);
  text += '\n';
  text += box.message;
  text += '\n';
  write_to_stderr(text);
}

// The box as a question on the terminal. The end of the input, and an end
// signal, count as a box closed without an answer.
int ask_on_terminal(const box_request& box) {
  show_on_stderr(box);
  std::string line;
  if (!box.yes_no) {
    write_to_stderr("[press Enter] ");
    return read_terminal_line(&line) ? 1 : 0;
  }
  for (;;) {
    write_to_stderr(box.yes_default ? "[Y/n] " : "[y/N] ");
    if (!read_terminal_line(&line)) return 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return box.yes_default ? 1 : 0;
    if (equals_ignoring_case(line, "y") || equals_ignoring_case(line, "yes"))
      return 1;
    if (equals_ignoring_case(line, "n") || equals_ignoring_case(line, "no"))
      return 0;
  }
}

}  // namespace

int message_box(const char* title, const char* message, const char* dialog_type,
                const char* icon_type, int default_button) {
  const box_request box = {
      title == nullptr ? "" : title,
      message == nullptr ? "" : message,
      dialog_type != nullptr && std::string_view(dialog_type) == "yesno",
      default_button != 0,
      icon_type == nullptr ? "" : icon_type,
  };

  // After an end signal a box would only hold the end: none is shown, and
  // it counts as closed without an answer. A tool that the signal ended
  // gives that answer too.
  if (boxes_refused()) return 0;
  const box_waiting waiting;
  // A tool that started gives the answer, whatever it is; only a tool that
  // could not be started passes the box on.
  tool_outcome outcome = ask_zenity(box);
  if (!outcome.started) outcome = ask_xmessage(box);
  if (outcome.started) return outcome.exited && outcome.status == 0 ? 1 : 0;
  if (boxes_refused()) return 0;

  if (isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1)
    return ask_on_terminal(box);
  // Nobody to ask: the note stays in the log and the box counts as closed.
  show_on_stderr(box);
  return 0;
}

bool a_box_waits() {
  return boxes_waiting.load(std::memory_order_relaxed) > 0;
}

void show_boxes_on_display(const char* display_name) {
  display_entry.clear();
  if (display_name != nullptr && display_name[0] != '\0')
    display_entry = std::string("DISPLAY=") + display_name;
}

void show_boxes_on_window(unsigned long window) {
  window_id = window == 0 ? std::string() : std::to_string(window);
  zenity_attach_offer.store(attach_unknown);
}

}  // namespace host
