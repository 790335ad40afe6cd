// A message box with an icon and one or two buttons, shown by a desktop
// dialog tool (zenity, else xmessage), on the terminal, or not at all.
// Any thread; the calling thread waits until the box is answered, or ended
// by an end signal (host/errors/open_boxes.h: refuse_boxes).
#pragma once

namespace host {

// `dialog_type` is "ok" or "yesno", `icon_type` "error", `default_button` 1
// (Yes or OK preselected). Returns 1 for Yes or OK, 0 for No or a box closed
// without an answer; 0 at once after an end signal. Title and message go to
// the tool as separate argument vector entries: nothing in them is ever
// interpreted by a shell.
int message_box(const char* title, const char* message,
                const char* dialog_type, const char* icon_type,
                int default_button);

// Whether a box is being shown, its caller waiting for the answer: the
// window's close waits for it. Any thread.
bool a_box_waits();

// Shows every later box on the X display `display_name` (the window's,
// which may come from an argument rather than the environment); null or
// empty: on the environment's DISPLAY. REQUIRES: main_thread, before any
// other thread exists.
void show_boxes_on_display(const char* display_name);

// Ties every later box to the program's window, the X window `window` (0:
// none), so that the window manager keeps the box above it; where the dialog
// tool offers no such tie, the boxes go without. REQUIRES: main_thread,
// before any other thread exists.
void show_boxes_on_window(unsigned long window);

}  // namespace host
