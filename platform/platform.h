// The services the viewer asks of the desktop: a message queue, one window with its GL context,
// menus, the standard dialogs, the cursor, timing, debugger output and the processor description.
// Two implementations sit behind this header and are chosen at link time: platform/qt (the real
// desktop) and platform/headless (tests: scripted dialogs, an in-memory menu bar, offscreen GL).
//
// The shapes follow what the viewer's code expects of a classic desktop API: a window procedure
// receives (window, message, wparam, lparam); menus are addressed by position or by command id;
// a file dialog fills a path buffer and makes the chosen file's folder the current directory.
#pragma once

#include <climits>
#include <cstdint>

typedef struct PlatWindow PlatWindow;     // the one main window (opaque)
typedef struct PlatMenu PlatMenu;         // a menu bar or a popup menu (opaque)
typedef struct PlatGlContext PlatGlContext; // an OpenGL context bound to a window (opaque)
typedef struct PlatDialog PlatDialog;     // a modal dialog while it runs (opaque)

enum { PLAT_PATH_MAX = PATH_MAX }; // characters of a path buffer, terminator included: the system's own length

// ---- messages -----------------------------------------------------------------------------

enum PlatMessageKind : uint32_t {
    PLAT_WM_NULL = 0,
    PLAT_WM_CREATE,
    PLAT_WM_DESTROY,
    PLAT_WM_SIZE,        // lparam: width in the low 16 bits, height in the high 16 bits
    PLAT_WM_PAINT,
    PLAT_WM_CLOSE,       // default handling destroys the window
    PLAT_WM_KEYDOWN,     // wparam: virtual-key code (PLAT_VK_* or 'A'..'Z', '0'..'9')
    PLAT_WM_KEYUP,
    PLAT_WM_COMMAND,     // wparam: command id in the low 16 bits
    PLAT_WM_MOUSEMOVE,
    PLAT_WM_LBUTTONDOWN,
    PLAT_WM_LBUTTONUP,
    PLAT_WM_RBUTTONDOWN,
    PLAT_WM_RBUTTONUP,
    PLAT_WM_MBUTTONDOWN,
    PLAT_WM_MBUTTONUP,
    PLAT_WM_QUIT,        // wparam: exit code; taken from the queue, never dispatched
    PLAT_WM_INITDIALOG,  // dialog procedures only
    PLAT_WM_DROPFILES,   // a file, folder or archive dropped on the window: plat_dropped_path()
};

// Virtual-key codes for the keys that are not letters or digits (letters are 'A'..'Z').
enum : uint32_t {
    PLAT_VK_BACK = 0x08,
    PLAT_VK_TAB = 0x09,
    PLAT_VK_RETURN = 0x0D,
    PLAT_VK_SHIFT = 0x10,
    PLAT_VK_CONTROL = 0x11,
    PLAT_VK_ESCAPE = 0x1B,
    PLAT_VK_SPACE = 0x20,
    PLAT_VK_LEFT = 0x25,
    PLAT_VK_UP = 0x26,
    PLAT_VK_RIGHT = 0x27,
    PLAT_VK_DOWN = 0x28,
    PLAT_VK_F12 = 0x7B,
    PLAT_VK_OTHER = 0xFF, // any key without a code of its own
};

struct PlatMessage {
    PlatWindow* window; // target window, null for thread messages (PLAT_WM_QUIT)
    uint32_t message;   // PlatMessageKind
    uint32_t wparam;
    int32_t lparam;
};

typedef int32_t (*PlatWindowProc)(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam);
typedef int32_t (*PlatDialogProc)(PlatDialog* dialog, uint32_t message, uint32_t wparam, int32_t lparam);

// Start-up of the platform itself; argc/argv are what main received.
void plat_init(int argc, char** argv);
// The command line as one text, the arguments joined by blanks (program name excluded).
const char* plat_command_line();

// ---- menus --------------------------------------------------------------------------------

enum PlatMenuItemKind : uint8_t {
    PLAT_MENU_ITEM = 0,  // a command item
    PLAT_MENU_POPUP = 1, // opens the items that follow, up to the matching PLAT_MENU_END
    PLAT_MENU_END = 2,   // closes the innermost popup
};

enum : uint32_t {
    PLAT_MENU_RIGHTJUSTIFY = 1, // this top-level entry and all after it sit at the right end of the bar
};

// One row of a menu bar template (the resource the window class names).
struct PlatMenuTemplateItem {
    uint8_t kind;      // PlatMenuItemKind
    uint32_t flags;    // PLAT_MENU_RIGHTJUSTIFY
    uint16_t id;       // command id of an item
    const char* label; // with '&' before the mnemonic letter
};

struct PlatMenuTemplate {
    const PlatMenuTemplateItem* items;
    int count;
};

PlatMenu* plat_menu_load(const PlatMenuTemplate* tmpl); // build a menu bar from a template
PlatMenu* plat_menu_bar(PlatWindow* window);             // the menu bar of the window (GetMenu)
PlatMenu* plat_menu_create_popup();                      // an empty popup (CreatePopupMenu)
void plat_menu_destroy(PlatMenu* menu);                  // DestroyMenu; null is ignored
// ModifyMenu by position: the entry at `position` of `menu` becomes the given popup (when `popup`
// is not null) or a plain string item with command id `id`. Returns false for a bad position.
bool plat_menu_modify_by_position(PlatMenu* menu, int position, PlatMenu* popup, uint16_t id, const char* label);
// AppendMenu of a string item.
bool plat_menu_append(PlatMenu* menu, uint16_t id, const char* label);
// CheckMenuItem by command id, searched through the menu and its popups. Returns false when no
// item has that id.
bool plat_menu_check(PlatMenu* menu, uint16_t id, bool checked);

// ---- window and GL context ----------------------------------------------------------------

struct PlatWindowClass {
    const char* class_name;
    PlatWindowProc window_proc;
    const PlatMenuTemplate* menu; // menu bar of every window of the class
    int icon_resource;            // our own icon (resources/)
};

bool plat_register_class(const PlatWindowClass* window_class); // false on failure

enum PlatWindowStyle : uint32_t {
    PLAT_STYLE_OVERLAPPED = 0, // a normal decorated window at the system's default position
    PLAT_STYLE_POPUP = 1,      // borderless, at the given position
};

enum { PLAT_USE_DEFAULT = INT32_MIN }; // position chosen by the system

// Creates the window (outer size width x height). PLAT_WM_CREATE reaches the window procedure
// before this returns. Null on failure.
PlatWindow* plat_create_window(const char* class_name, const char* title, uint32_t style, int x, int y,
                               int width, int height);
void plat_show_window(PlatWindow* window);    // shows it; PLAT_WM_SIZE with the client size is sent
void plat_update_window(PlatWindow* window);  // sends PLAT_WM_PAINT at once when the window is invalid
void plat_destroy_window(PlatWindow* window); // PLAT_WM_DESTROY is sent before it returns
void plat_invalidate(PlatWindow* window);     // queue a PLAT_WM_PAINT (one at most is pending)
void plat_validate(PlatWindow* window);       // no PLAT_WM_PAINT until the next invalidation

int plat_display_bits_per_pixel(PlatWindow* window);
// Chooses and sets a double-buffered RGBA format with at least `depth_bits` of depth for the
// window. Returns the format's index (1 and up), 0 when none could be had.
int plat_set_pixel_format(PlatWindow* window, int color_bits, int depth_bits);
PlatGlContext* plat_gl_create_context(PlatWindow* window); // null on failure
bool plat_gl_make_current(PlatWindow* window, PlatGlContext* context); // context null: release
void plat_gl_delete_context(PlatGlContext* context);
bool plat_gl_has_current(); // true while a context of ours is current on this thread
void plat_swap_buffers(PlatWindow* window);

// Display-mode switch for the fullscreen window. Returns false where the display cannot do it.
bool plat_set_display_mode(int width, int height);
void plat_restore_display_mode();

// ---- message queue ------------------------------------------------------------------------

// Takes (remove) or looks at (keep) the next queued message without waiting. Pending system
// events are processed first. Returns false when the queue is empty.
bool plat_peek_message(PlatMessage* message, bool remove);
void plat_dispatch_message(const PlatMessage* message); // calls the window procedure
void plat_post_message(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam);
void plat_post_quit(int32_t exit_code);
int32_t plat_default_window_proc(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam);

// ---- mouse --------------------------------------------------------------------------------

void plat_cursor_client_pos(PlatWindow* window, int* x, int* y); // cursor now, client coordinates
void plat_set_capture(PlatWindow* window);
void plat_release_capture();

// ---- dialogs ------------------------------------------------------------------------------

enum : uint32_t {
    PLAT_OFN_HIDEREADONLY = 0x0004,
    PLAT_OFN_PATHMUSTEXIST = 0x0800,
    PLAT_OFN_FILEMUSTEXIST = 0x1000,
};

struct PlatFileFilter {
    const char* description; // "Quake Model (*.mdl;*.md2;*.md3)"
    const char* patterns;    // "*.mdl;*.md2;*.md3"
};

struct PlatOpenFileName {
    PlatWindow* owner;
    const PlatFileFilter* filters;
    int filter_count;
    int filter_index;  // 1 selects the first filter
    char* file;        // PLAT_PATH_MAX characters: in, the initial name; out, the full path
    char* file_title;  // PLAT_PATH_MAX characters or null: out, the chosen file's name
    const char* initial_dir; // null: the current directory
    const char* title;
    uint32_t flags;    // PLAT_OFN_*
};

// The modal file-open dialog. True when the user confirmed a file (that exists, when the flags ask
// for it); the full path is then in `file` and the current directory is the file's folder.
bool plat_open_file_dialog(PlatOpenFileName* ofn);

// The modal colour chooser. `rgb` is 0x00BBGGRR in and out; `custom` holds the 16 custom colours
// in the same form and is updated with what the user defined, confirmed or not.
bool plat_choose_color(PlatWindow* owner, uint32_t* rgb, uint32_t custom[16]);

// The modal folder browser, starting in `initial_dir` (null: the current directory). True when
// the user chose a folder: `display_name` holds its name and `path` its full file-system path
// (each PLAT_PATH_MAX characters).
bool plat_browse_folder(PlatWindow* owner, const char* title, char* display_name, char* path,
                        const char* initial_dir = nullptr);

enum PlatControlKind : uint8_t {
    PLAT_CONTROL_BUTTON = 0,     // a push button; the default button when it is the first
    PLAT_CONTROL_TEXT_LEFT = 1,
    PLAT_CONTROL_TEXT_RIGHT = 2,
    PLAT_CONTROL_BITMAP = 3,     // the logo
};

struct PlatDialogControl {
    uint8_t kind;       // PlatControlKind
    uint16_t id;        // command id of a button, 0 for the others
    int x, y, width, height; // dialog units
    const char* text;   // label or text
};

struct PlatDialogTemplate {
    const char* caption;
    int width, height;  // dialog units
    const PlatDialogControl* controls;
    int control_count;
    const uint32_t* bitmap_rgba; // logo pixels, 0xAABBGGRR in memory order R, G, B, A
    int bitmap_width, bitmap_height;
};

// Runs a modal dialog. The procedure receives PLAT_WM_INITDIALOG, then PLAT_WM_COMMAND with the id
// of a pressed button, or with PLAT_IDCANCEL for Escape and the close box. It ends the dialog with
// plat_end_dialog. Returns the value given there.
enum : uint32_t { PLAT_IDCANCEL = 2 };
int32_t plat_dialog_box(PlatWindow* owner, const PlatDialogTemplate* tmpl, PlatDialogProc proc);
void plat_end_dialog(PlatDialog* dialog, int32_t result);

void plat_message_box_error(const char* text, const char* caption); // modal error box, no owner

// ---- idle and saving ----------------------------------------------------------------------

// True while some of the window can be seen: shown, not minimised, and not unmapped or wholly
// covered (as far as the desktop tells). Frames drawn while it is false are seen by nobody.
bool plat_window_visible(PlatWindow* window);
// Blocks until the desktop has something for the program (input, an expose, a close request, a
// change of visibility); what it brings is then found by plat_peek_message.
void plat_wait_message();
// The same, but for `milliseconds` at most (0 or less returns at once): what is due then finds
// the queue as the wait left it.
void plat_wait_message_for(int32_t milliseconds);

enum : uint32_t { PLAT_OFN_OVERWRITEPROMPT = 0x0002 }; // ask before replacing an existing file

// The modal file-save dialog. `file` comes in with the proposed name (a name or a path) and comes
// back with the full path of the file to write; the filters' first pattern gives a name typed
// without an extension its one. Unlike the open dialog it leaves the current directory alone.
bool plat_save_file_dialog(PlatOpenFileName* ofn);

// The modal list chooser: `items` (count of them, shown in the given order) under a filter field
// that narrows them as the user types. True when the user picked one; *chosen is then its index.
bool plat_choose_item(PlatWindow* owner, const char* title, const char* const* items, int count, int* chosen);

// A text to read in a window of its own, over `owner`: read-only, in a fixed-width font, with
// its lines unwrapped, selectable and copyable (the selection, or with nothing selected the whole
// text), closed by its Close button or Escape. It does not block: the caller's loop goes on and
// the owner can still be used while it is up. Shown again, the one window takes the new title and
// text and comes to the front; it goes with its owner. `text` is UTF-8, zero-ended.
void plat_show_text(PlatWindow* owner, const char* title, const char* text);

// The path of the last file, folder or archive dropped on the window (valid until the next
// drop), "" before any.
const char* plat_dropped_path();

// ---- timing, diagnostics, system ----------------------------------------------------------

int64_t plat_perf_frequency(); // ticks per second of plat_perf_counter
int64_t plat_perf_counter();   // monotonic

void plat_debug_output(const char* text); // the debugger's output (standard error here)

enum PlatCpuClock {
    PLAT_CPU_NO_DESCRIPTION = 0, // no processor description to ask
    PLAT_CPU_NO_CLOCK = 1,       // described, but no clock figure
    PLAT_CPU_CLOCK = 2,          // *mhz holds the clock
};
PlatCpuClock plat_cpu_clock(int32_t* mhz);
// Processor type number in the classic numbering (386, 486, 586, 4000, 21064; other values for
// other machines) and the number of processors online.
void plat_cpu_system_info(int32_t* processor_type, int32_t* processor_count);
