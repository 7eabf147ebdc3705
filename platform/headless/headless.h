// What tests can do with the headless platform beyond platform/platform.h: an offscreen GL
// context, pixels read back, and (see headless_*.cpp) queued input, scripted dialogs and the
// in-memory menu bar.
#pragma once

#include <cstdint>

// Offscreen OpenGL: a compatibility context on Mesa's surfaceless EGL platform with a
// width x height RGBA colour buffer and a 24-bit depth buffer, made current on this thread.
// Returns false when no context can be had. Calling it again resizes (a new context).
bool headless_gl_init(int width, int height);
void headless_gl_shutdown();
bool headless_gl_current(); // a headless context is current
// Makes the offscreen context current on the calling thread (true) or releases it from the thread
// (false), keeping it alive: it can be made on one thread and drawn with on another. False when
// there is no offscreen context.
bool headless_gl_bind(bool current);
// Reads width x height RGBA pixels with (x, y) the lower-left corner, rows bottom-up as GL gives them.
void headless_read_pixels(int x, int y, int width, int height, uint8_t* rgba);

// ---- the test's side of the headless platform ---------------------------------------------
// Everything below is for tests; the viewer itself only sees platform/platform.h.

#include <string>
#include <vector>

#include "platform/platform.h"

// Client size that plat_show_window reports in its PLAT_WM_SIZE (default 384 x 441, the client
// area of a 400 x 500 window with a frame and a menu bar). A created window's GL context is an
// offscreen one of the client size.
void headless_set_client_size(int width, int height);
PlatWindow* headless_main_window(); // the window plat_create_window made, null before/after
bool headless_window_alive();
// Makes plat_register_class or plat_create_window fail (entry failure paths); GL context failure.
void headless_fail_register_class(bool fail);
void headless_fail_create_window(bool fail);
void headless_fail_gl_context(bool fail);

// Input: queued for the main window, as the desktop would queue it.
void headless_post(uint32_t message, uint32_t wparam, int32_t lparam);
void headless_set_cursor(int x, int y); // client coordinates plat_cursor_client_pos returns
bool headless_mouse_captured();
int headless_queue_length();
int headless_paints_swapped(); // plat_swap_buffers calls so far
void headless_set_swap_hook(void (*hook)()); // called after every swap (a frame shown); null for none

// Visibility and idle waits. plat_window_visible answers what the test set (visible by default);
// plat_wait_message and plat_wait_message_for count the waits and run the wait hook, which
// stands for the desktop bringing something: it may post messages or make the window visible
// again. Without a hook a wait makes a hidden window visible, as a user restoring it would, and
// a wait that nothing could end closes the window (with a line on stderr), so a loop never waits
// for ever. A timed wait moves a fixed clock on by its time.
void headless_set_window_visible(bool visible);
int headless_waits();         // plat_wait_message and plat_wait_message_for calls so far
int headless_last_wait_ms();  // the time the last wait was given, -1 for an untimed one
void headless_set_wait_hook(void (*hook)());

// Menus: the in-memory model. Position 0 is the leftmost entry of a bar or the top of a popup.
struct HeadlessMenuItem {
    std::string label;
    uint16_t id;       // command id (0 for popup entries of the bar)
    bool checked;
    PlatMenu* popup;   // the popup an entry opens, null for a plain item
    uint32_t flags;    // PLAT_MENU_RIGHTJUSTIFY
};
int headless_menu_count(PlatMenu* menu);
HeadlessMenuItem headless_menu_item(PlatMenu* menu, int position);
bool headless_menu_is_checked(PlatMenu* menu, uint16_t id); // searched through popups
bool headless_menu_alive(PlatMenu* menu);                   // not destroyed
int headless_menus_alive();                                 // menus created and not destroyed

// Dialogs answer from a script, one entry per dialog shown, in order; with nothing scripted a
// dialog is cancelled. Every dialog shown is recorded.
struct HeadlessDialogCall {
    std::string kind;  // "file", "color", "folder", "about", "message", "choice", "text"
    std::string title; // title, caption, or message box text
    std::vector<PlatFileFilter> filters; // file dialogs (texts owned by the caller's statics)
    int filter_index;
    uint32_t flags;
    uint32_t initial_rgb;   // colour chooser
    std::string caption;    // message box caption
    std::string initial_file; // save dialog: the name proposed
    std::vector<std::string> items; // list chooser: the items offered, in order
    std::string initial_dir;        // file dialogs and folder browser: where they start, "" for the current directory
    std::string text;               // text window: the text shown
};
// A file dialog answer: the path the user typed (relative paths resolve against the current
// directory); null cancels. The must-exist flags are honoured: a path that does not exist
// cancels as a real dialog would refuse it. On confirm the current directory becomes the
// file's folder.
void headless_script_file(const char* path);
// A save dialog answer: the path the user chose (relative paths resolve against the current
// directory, which the dialog leaves alone); "" accepts the proposed name; null cancels.
void headless_script_save(const char* path);
void headless_script_color(bool confirm, uint32_t rgb); // rgb 0x00BBGGRR; custom colours untouched
void headless_script_color_custom(int index, uint32_t rgb); // the user edits a custom colour
void headless_script_folder(const char* path);          // null cancels; display name = last component
// The list chooser ("choice"): the item the user picks, by its text; null, or a text not among
// the items, cancels.
void headless_script_choice(const char* item);
// The text window (plat_show_text) needs no script: it is recorded as a "text" call with its
// title and text, and waits for nobody, as the real one lets the loop go on.
// A file, folder or archive dropped on the main window: queues PLAT_WM_DROPFILES with the path.
void headless_drop(const char* path);
// The about box: the button or cancel ids the user presses, in order, delivered as PLAT_WM_COMMAND
// to the dialog procedure until it calls plat_end_dialog (a run that never ends is cut off
// after the scripted ids, and recorded as left open).
void headless_script_dialog_commands(const std::vector<uint32_t>& ids);
bool headless_last_dialog_left_open();
const std::vector<HeadlessDialogCall>& headless_dialog_calls();
void headless_clear_dialog_calls();
// Called while a modal dialog is up, as the desktop would repaint the window under it:
// the hook may post or dispatch messages (for example a paint). Null for none.
void headless_set_modal_hook(void (*hook)());

// Display mode and the rest of the system.
bool headless_display_mode_switched(); // 640 x 480 set and not yet restored
void headless_set_display_mode_available(bool available);
std::string headless_debug_output(); // everything plat_debug_output received
void headless_set_perf_counter(int64_t ticks); // fixes the counter (frequency 1,000,000); -1 = real time
