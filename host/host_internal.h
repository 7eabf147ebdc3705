// What the host's own files share: the entry split into its two halves, the window set-up
// helpers, input handling and the About box procedure.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Entry steps 1 to 6: class, window (WM_CREATE sets up GL), menu bar, shown and updated.
// False after a "Fatal Blow" box; the exit code is then 0.
bool host_open_main_window(const char* command_line);
// Entry steps 7 to 12: time zero, start-up, the Cull-Face check, the loop, shutdown.
// Returns the quit message's exit code.
int32_t host_run();
int32_t host_message_loop(); // until PLAT_WM_QUIT; returns its exit code

void set_fullscreen_mode();
void restore_display_mode();
void set_pixel_format(PlatWindow* window);
void resize_viewport(int32_t width, int32_t height);

void input_key_down(PlatWindow* window, uint32_t key);
void input_mouse(PlatWindow* window, uint32_t message);

// Opens `path` as the command line and a drop do (host_open_path); a failure leaves its ERROR:
// line on the view and in the log, and goes to standard error too.
void host_open_reporting(const char* path);
// A failed open of `path` for `reason`: "sorva: cannot open PATH: REASON" on standard error and
// "ERROR: PATH cannot be opened: REASON" in the log and on the view. Before start-up has opened
// the log (the command line's game folder), the line waits for it.
void host_report_failed_open(const char* path, const char* reason);

// A frame read back for saving: the save dialog, then the file. Called by the loop between frames.
void host_serve_screenshot();
// "Model &Info" and I ask for the report of what is on display; the loop shows it between frames.
void host_request_info();
void host_serve_info();

int32_t about_dialog_proc(PlatDialog* dialog, uint32_t message, uint32_t wparam, int32_t lparam);
