// The processes of the dialog tools while their boxes are open: each is
// started so that it ends with this process, every road that ends the
// process at once ends them first, and an end signal ends them and refuses
// every later box.
#pragma once

namespace host {

// What became of a dialog tool: not started (missing, or not executable),
// ended in some other way than by exiting, or exited with `status`.
struct tool_outcome {
  bool started = false;
  bool exited = false;
  int status = 0;
};

// Runs the tool named by `argv[0]` (found on PATH) with `argv` and the
// environment `envp`, both null-terminated, and waits until it ends. Its
// standard input reads `input_end` and its standard output goes to
// `output_end` where these are not -1; it gets no other descriptor of ours
// that was opened close-on-exec. The tool is sent SIGTERM when the thread
// that started it ends (the whole process, in practice), by refuse_boxes
// and by end_open_boxes, and SIGKILL when it is still there half a second
// after a refusal; once boxes are refused no tool starts (the outcome says
// not started). The tool starts with every signal at its default
// action but those our launcher left ignored, SIGPIPE, SIGXFSZ and
// SIGTERM excepted. Any thread, any number at once.
tool_outcome run_box_tool(char* const argv[], char* const envp[], int input_end,
                          int output_end);

// For the end signals: refuses every box asked for from now on (no tool
// starts for it) and sends SIGTERM to every tool process that is running,
// also one whose start races with this call, so that no box holds the end
// until someone answers it. A box so ended counts as closed without an
// answer. Async-signal-safe: atomics and kill only. From here on no tool
// process is reaped, so that no pid it read is reused; the process is about
// to end.
void refuse_boxes();

// Whether refuse_boxes or end_open_boxes has been called. Any thread.
bool boxes_refused();

// refuse_boxes, then waits a little (at most half a second) until the tools
// have ended. For the roads that end the process with _Exit: it allocates
// nothing and takes no lock, so it may be called from any thread, whatever
// the others hold. REQUIRES: the process ends soon after.
void end_open_boxes();

}  // namespace host
