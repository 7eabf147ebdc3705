// The headless platform's window, message queue, GL context, cursor, display mode and clock:
// everything the desktop would do, done in memory so tests can drive and inspect it.
#include <GL/gl.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/posix_system.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_internal.h"

struct PlatWindow {
    std::string title;
    PlatWindowProc proc;
    PlatMenu* menu;      // the class's menu bar, loaded at creation; null when the class has none
    uint32_t style;      // PlatWindowStyle
    int client_width;    // pixels, known once shown (until then the configured size)
    int client_height;   // pixels
    bool alive;          // false once PLAT_WM_DESTROY has been sent
    bool shown;          // plat_show_window has run
    bool invalid;        // needs a paint: set by showing and invalidating, cleared by validating
    bool paint_queued;   // a PLAT_WM_PAINT for this window sits in the queue (at most one)
};

struct PlatGlContext {
    PlatWindow* window;
    bool alive; // owns the offscreen context; false once deleted or replaced by a newer one
};

// A queued message; `to_main` ones were posted by the test before or while the main window
// existed and go to whichever window is the main one when they are taken.
struct HlQueued {
    PlatMessage message;
    bool to_main;
};

static std::string hl_command_line;                      // argv[1..] joined by blanks
static std::map<std::string, PlatWindowClass> hl_classes; // by class name; texts owned by the caller
static std::vector<std::unique_ptr<PlatWindow>> hl_windows; // every window ever made, so stale pointers stay harmless
static PlatWindow* hl_main = nullptr;                    // the live main window, null before/after
static std::vector<std::unique_ptr<PlatGlContext>> hl_contexts; // kept for the same reason
static std::deque<HlQueued> hl_queue;                    // FIFO, paints included
static int hl_client_width = 384;                        // pixels, configured by the test
static int hl_client_height = 441;
static bool hl_fail_register = false;
static bool hl_fail_create = false;
static bool hl_fail_gl = false;
static int hl_swaps = 0;                                 // plat_swap_buffers calls
static void (*hl_swap_hook)() = nullptr;                 // called after each swap
static int hl_cursor_x = 0, hl_cursor_y = 0;             // client coordinates
static bool hl_captured = false;
static bool hl_mode_available = true;
static bool hl_mode_switched = false;                    // a mode is set and not restored
static int hl_mode_width = 0, hl_mode_height = 0;        // pixels of the mode set
static std::string hl_debug_text;                        // every plat_debug_output text
static int64_t hl_fixed_counter = -1;                    // -1: real time in microseconds
static void (*hl_modal_hook)() = nullptr;
static bool hl_visible = true;                           // what plat_window_visible answers for a shown window
static int hl_waits = 0;                                 // plat_wait_message calls
static void (*hl_wait_hook)() = nullptr;
static int hl_last_wait_ms = -1;                         // the last wait's limit, -1 for none

// ---- clock and debugger output, steered through the shared POSIX services -------------------
// The headless clock runs in microseconds whether fixed or not, so a frequency read once at
// start-up stays right when a test fixes the counter later.

static int64_t hl_perf_frequency() { return 1000000; }
static int64_t hl_perf_counter() { return hl_fixed_counter >= 0 ? hl_fixed_counter : posix_monotonic_ns() / 1000; }
static void hl_debug_capture(const char* text) { hl_debug_text += text; }

// Installed before main runs; posix_overrides itself is constant-initialised, so the order of
// static initialisation between the two files does not matter.
static const bool hl_overrides_installed =
    (posix_overrides = PosixOverrides{hl_perf_frequency, hl_perf_counter, hl_debug_capture}, true);

void headless_set_perf_counter(int64_t ticks) { hl_fixed_counter = ticks < 0 ? -1 : ticks; }
std::string headless_debug_output() { return hl_debug_text; }

// ---- start-up -------------------------------------------------------------------------------

void plat_init(int argc, char** argv) {
    (void)hl_overrides_installed;
    hl_command_line.clear();
    for (int i = 1; i < argc; i++) {
        if (i > 1) hl_command_line += ' ';
        hl_command_line += argv[i];
    }
}

const char* plat_command_line() { return hl_command_line.c_str(); }

static std::string hl_dropped;

const char* plat_dropped_path() { return hl_dropped.c_str(); }

void headless_drop(const char* path) {
    hl_dropped = path ? path : "";
    headless_post(PLAT_WM_DROPFILES, 0, 0);
}

// ---- windows --------------------------------------------------------------------------------

static bool hl_window_live(PlatWindow* window) { return window && window->alive; }

static int32_t hl_send(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (!hl_window_live(window) || !window->proc) return 0;
    return window->proc(window, message, wparam, lparam);
}

bool plat_register_class(const PlatWindowClass* window_class) {
    if (hl_fail_register || !window_class || !window_class->class_name || !window_class->window_proc) return false;
    hl_classes[window_class->class_name] = *window_class;
    return true;
}

PlatWindow* plat_create_window(const char* class_name, const char* title, uint32_t style, int x, int y,
                               int width, int height) {
    (void)x, (void)y, (void)width, (void)height; // the client size is the test's, not derived from these
    if (hl_fail_create || !class_name) return nullptr;
    auto found = hl_classes.find(class_name);
    if (found == hl_classes.end()) return nullptr;
    const PlatWindowClass& window_class = found->second;

    auto window = std::make_unique<PlatWindow>();
    window->title = title ? title : "";
    window->proc = window_class.window_proc;
    window->menu = window_class.menu ? plat_menu_load(window_class.menu) : nullptr;
    window->style = style;
    window->client_width = hl_client_width;
    window->client_height = hl_client_height;
    window->alive = true;
    window->shown = false;
    window->invalid = false;
    window->paint_queued = false;
    PlatWindow* w = window.get();
    hl_windows.push_back(std::move(window));
    hl_main = w;

    // As on the desktop, a creation handler answering -1 refuses the window.
    if (hl_send(w, PLAT_WM_CREATE, 0, 0) == -1) {
        plat_destroy_window(w);
        return nullptr;
    }
    return w;
}

static void hl_queue_paint(PlatWindow* window) {
    if (window->paint_queued) return;
    window->paint_queued = true;
    hl_queue.push_back({{window, PLAT_WM_PAINT, 0, 0}, false});
}

void plat_show_window(PlatWindow* window) {
    if (!hl_window_live(window) || window->shown) return;
    window->shown = true;
    window->client_width = hl_client_width;
    window->client_height = hl_client_height;
    hl_send(window, PLAT_WM_SIZE, 0,
            static_cast<int32_t>((window->client_width & 0xFFFF) | ((window->client_height & 0xFFFF) << 16)));
    // A window that appears needs painting, and stays so until its paint validates it.
    plat_invalidate(window);
}

void plat_update_window(PlatWindow* window) {
    if (hl_window_live(window) && window->invalid) hl_send(window, PLAT_WM_PAINT, 0, 0);
}

void plat_destroy_window(PlatWindow* window) {
    if (!hl_window_live(window)) return;
    hl_send(window, PLAT_WM_DESTROY, 0, 0);
    window->alive = false;
    window->paint_queued = false;
    if (hl_main == window) hl_main = nullptr;
    hl_captured = false; // destroying the window ends its capture
    // The desktop destroys a window's menu bar, and the popups in it, with the window.
    plat_menu_destroy(window->menu);
}

void plat_invalidate(PlatWindow* window) {
    if (!hl_window_live(window)) return;
    window->invalid = true;
    hl_queue_paint(window);
}

void plat_validate(PlatWindow* window) {
    if (!window) return;
    window->invalid = false;
    if (!window->paint_queued) return;
    window->paint_queued = false;
    for (auto it = hl_queue.begin(); it != hl_queue.end(); ++it) {
        if (!it->to_main && it->message.window == window && it->message.message == PLAT_WM_PAINT) {
            hl_queue.erase(it);
            break;
        }
    }
}

PlatMenu* plat_menu_bar(PlatWindow* window) { return window ? window->menu : nullptr; }

PlatWindow* headless_main_window() { return hl_main; }
bool headless_window_alive() { return hl_window_live(hl_main); }
void headless_set_client_size(int width, int height) {
    hl_client_width = width;
    hl_client_height = height;
}
void headless_fail_register_class(bool fail) { hl_fail_register = fail; }
void headless_fail_create_window(bool fail) { hl_fail_create = fail; }
void headless_fail_gl_context(bool fail) { hl_fail_gl = fail; }

// ---- GL context -----------------------------------------------------------------------------

int plat_display_bits_per_pixel(PlatWindow* window) {
    (void)window;
    return 32;
}

int plat_set_pixel_format(PlatWindow* window, int color_bits, int depth_bits) {
    (void)color_bits, (void)depth_bits; // the offscreen buffer is RGBA8 with 24 depth bits, enough for any request
    return hl_window_live(window) ? 1 : 0;
}

PlatGlContext* plat_gl_create_context(PlatWindow* window) {
    if (hl_fail_gl || !hl_window_live(window)) return nullptr;
    int width = window->shown ? window->client_width : hl_client_width;
    int height = window->shown ? window->client_height : hl_client_height;
    if (!headless_gl_init(width, height)) return nullptr;
    // The desktop hands out a context that is not yet current; the caller makes it so.
    headless_gl_bind(false);
    for (auto& c : hl_contexts) c->alive = false; // headless_gl_init has replaced any earlier one
    auto context = std::make_unique<PlatGlContext>();
    context->window = window;
    context->alive = true;
    PlatGlContext* c = context.get();
    hl_contexts.push_back(std::move(context));
    return c;
}

bool plat_gl_make_current(PlatWindow* window, PlatGlContext* context) {
    if (!context) {
        headless_gl_bind(false);
        return true;
    }
    if (!context->alive || !hl_window_live(window)) return false;
    return headless_gl_bind(true);
}

void plat_gl_delete_context(PlatGlContext* context) {
    if (!context || !context->alive) return;
    context->alive = false;
    headless_gl_shutdown();
}

bool plat_gl_has_current() { return headless_gl_current(); }

void plat_swap_buffers(PlatWindow* window) {
    (void)window;
    hl_swaps++;
    if (headless_gl_current()) glFinish();
    if (hl_swap_hook) hl_swap_hook();
}

void headless_set_swap_hook(void (*hook)()) { hl_swap_hook = hook; }

int headless_paints_swapped() { return hl_swaps; }

// ---- display mode ---------------------------------------------------------------------------

bool plat_set_display_mode(int width, int height) {
    if (!hl_mode_available) return false;
    hl_mode_switched = true;
    hl_mode_width = width;
    hl_mode_height = height;
    return true;
}

void plat_restore_display_mode() { hl_mode_switched = false; }

bool headless_display_mode_switched() { return hl_mode_switched && hl_mode_width == 640 && hl_mode_height == 480; }
void headless_set_display_mode_available(bool available) { hl_mode_available = available; }

// ---- message queue --------------------------------------------------------------------------

// Messages for windows that have been destroyed are dropped, as the desktop drops them.
static void hl_drop_dead_front() {
    while (!hl_queue.empty()) {
        HlQueued& q = hl_queue.front();
        if (q.to_main) {
            if (hl_main) return;
        } else if (!q.message.window || q.message.window->alive) {
            return;
        }
        hl_queue.pop_front();
    }
}

bool plat_peek_message(PlatMessage* message, bool remove) {
    hl_drop_dead_front();
    if (hl_queue.empty()) return false;
    HlQueued q = hl_queue.front();
    if (q.to_main) q.message.window = hl_main;
    *message = q.message;
    if (remove) {
        hl_queue.pop_front();
        if (message->message == PLAT_WM_PAINT && !q.to_main && message->window) message->window->paint_queued = false;
    }
    return true;
}

void plat_dispatch_message(const PlatMessage* message) {
    if (!message || message->message == PLAT_WM_QUIT) return;
    hl_send(message->window, message->message, message->wparam, message->lparam);
}

void plat_post_message(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (!hl_window_live(window)) return;
    hl_queue.push_back({{window, message, wparam, lparam}, false});
}

void plat_post_quit(int32_t exit_code) {
    hl_queue.push_back({{nullptr, PLAT_WM_QUIT, static_cast<uint32_t>(exit_code), 0}, false});
}

int32_t plat_default_window_proc(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam) {
    (void)wparam, (void)lparam;
    if (message == PLAT_WM_CLOSE) plat_destroy_window(window);
    return 0;
}

void headless_post(uint32_t message, uint32_t wparam, int32_t lparam) {
    hl_queue.push_back({{hl_main, message, wparam, lparam}, true});
}

int headless_queue_length() { return static_cast<int>(hl_queue.size()); }

// ---- mouse ----------------------------------------------------------------------------------

void plat_cursor_client_pos(PlatWindow* window, int* x, int* y) {
    (void)window;
    *x = hl_cursor_x;
    *y = hl_cursor_y;
}

void plat_set_capture(PlatWindow* window) { hl_captured = hl_window_live(window); }
void plat_release_capture() { hl_captured = false; }
void headless_set_cursor(int x, int y) {
    hl_cursor_x = x;
    hl_cursor_y = y;
}
bool headless_mouse_captured() { return hl_captured; }

// ---- visibility and idle waits --------------------------------------------------------------

bool plat_window_visible(PlatWindow* window) { return hl_window_live(window) && window->shown && hl_visible; }

void plat_wait_message() {
    hl_waits++;
    hl_last_wait_ms = -1;
    if (hl_wait_hook) {
        hl_wait_hook();
    } else if (!hl_visible) {
        hl_visible = true;
    } else if (hl_queue.empty() && hl_main) {
        // Nothing would ever wake this wait: the user closes the window, and the test says why.
        fprintf(stderr, "headless: the loop waits for a message that nothing will send; the window is closed\n");
        headless_post(PLAT_WM_CLOSE, 0, 0);
    }
}

void plat_wait_message_for(int32_t milliseconds) {
    hl_waits++;
    hl_last_wait_ms = milliseconds;
    // The wait lasts its time on a fixed clock too; on the real one it is not waited out.
    if (hl_fixed_counter >= 0 && milliseconds > 0) hl_fixed_counter += static_cast<int64_t>(milliseconds) * 1000;
    if (hl_wait_hook) hl_wait_hook();
}

void headless_set_window_visible(bool visible) { hl_visible = visible; }
int headless_waits() { return hl_waits; }
int headless_last_wait_ms() { return hl_last_wait_ms; }
void headless_set_wait_hook(void (*hook)()) { hl_wait_hook = hook; }

// ---- modal hook -----------------------------------------------------------------------------

void headless_set_modal_hook(void (*hook)()) { hl_modal_hook = hook; }

void headless_run_modal_hook() {
    if (hl_modal_hook) hl_modal_hook();
}
