// The processes of the dialog tools while their boxes are open: each is
// started so that it ends with this process, and every road that ends the
// process at once ends them first.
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
// that started it ends (the whole process, in practice) and by
// end_open_boxes. Any thread, any number at once.
tool_outcome run_box_tool(char* const argv[], char* const envp[], int input_end,
                          int output_end);

// Sends SIGTERM to every tool process that is running, and waits a little
// (at most half a second) until they have ended. For the roads that end the
// process with _Exit: it allocates nothing and takes no lock, so it may be
// called from any thread, whatever the others hold. A box it ends counts as
// closed without an answer. REQUIRES: the process ends soon after; from
// here on no tool process is reaped, so that no pid it read is reused.
void end_open_boxes();

}  // namespace host
