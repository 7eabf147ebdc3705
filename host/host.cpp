// The program entry, the main window with its GL context, the window procedure and the message
// loop that renders a frame whenever no message is waiting.
#include "host/host.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "host/host_internal.h"
#include "host/info_command.h"
#include "host/menus.h"
#include "host/ui.h"
#include "models/display.h"
#include "resources/resources.h"
#include "viewer/probe.h"
#include "viewer/render.h"
#include "viewer/render_pacing.h"
#include "viewer/screenshot.h"
#include "viewer/startup.h"
#include "viewer/viewer_state.h"

static const char window_class_name[] = "Sorva Build 123";

enum {
    WINDOWED_WIDTH = 400, // outer size, pixels
    WINDOWED_HEIGHT = 500,
    FULLSCREEN_WIDTH = 640, // outer size and display mode, pixels
    FULLSCREEN_HEIGHT = 480,
    DEPTH_BITS = 16,
};

void set_fullscreen_mode() { plat_set_display_mode(FULLSCREEN_WIDTH, FULLSCREEN_HEIGHT); }

void restore_display_mode() { plat_restore_display_mode(); }

void set_pixel_format(PlatWindow* window) {
    int bpp = plat_display_bits_per_pixel(window);
    int format = plat_set_pixel_format(window, bpp, DEPTH_BITS);
    debug_printf("PixelFormat Selected: %d\nBPP: %d\n", format, bpp);
}

// Only the viewport follows the window; the projection keeps the start-up aspect ratio.
void resize_viewport(int32_t width, int32_t height) {
    if (height == 0) height = 1;
    // Without a context (pixel format or context refused) there is nothing to size.
    if (plat_gl_has_current()) glViewport(0, 0, width, height);
}

static void on_create(PlatWindow* window) {
    viewer.device_context = window;
    if (viewer.fullscreen) set_fullscreen_mode();
    set_pixel_format(window);
    viewer.gl_context = plat_gl_create_context(window);
    plat_gl_make_current(window, viewer.gl_context);
}

static void on_destroy(PlatWindow* window) {
    plat_gl_make_current(window, nullptr);
    plat_gl_delete_context(viewer.gl_context);
    viewer.gl_context = nullptr;
    if (viewer.fullscreen) restore_display_mode();
    // The menu bar and the popups in it go with the window. Forgetting them here lets the model
    // free operations at shutdown run their menu steps as no-ops instead of on dead menus.
    viewer.main_menu = nullptr;
    viewer.texture_menu = nullptr;
    viewer.tags_menu = nullptr;
    viewer.main_window = nullptr;
    plat_post_quit(0);
}

// Seconds since time zero, computed in extended precision and kept as the float fTime is.
static float host_clock_now() {
    int64_t now = plat_perf_counter();
    return static_cast<float>(static_cast<long double>(now - viewer.perf_start) /
                              static_cast<long double>(viewer.perf_frequency));
}

static void on_paint(PlatWindow* window) {
    // Before start-up and after the loop: nothing drawn, and the window stays invalid.
    if (!viewer.rendering_enabled) return;
    viewer.fTime = host_clock_now();
    // A window without a usable context keeps its loop, menus and log, but draws nothing; nor
    // does one that nobody can see (minimised or hidden).
    if (plat_gl_has_current() && plat_window_visible(window)) {
        host_run_pending_open(); // a model opened here is drawn by this same frame
        render_frame();
        screenshot_after_frame(); // the back buffer still holds the frame
        plat_swap_buffers(window);
    }
    plat_validate(window);
}

// Failures told before start-up has opened the log wait here until it has.
enum { HOST_EARLY_FAILURES = 8, HOST_FAILURE_TEXT = 1024 };
static char host_early_failures[HOST_EARLY_FAILURES][HOST_FAILURE_TEXT]; // "PATH cannot be opened: REASON"
static int host_early_failure_count = 0; // <= HOST_EARLY_FAILURES; later ones reach standard error only
static bool host_log_ready = false;      // start-up has run: failures go straight to the log, open or not

void host_report_failed_open(const char* path, const char* reason) {
    if (!path) path = "";
    if (!reason) reason = "";
    std::fprintf(stderr, "sorva: cannot open %s: %s\n", path, reason);
    if (host_log_ready || log_stream()) {
        log_error("%s cannot be opened: %s", path, reason);
    } else if (host_early_failure_count < HOST_EARLY_FAILURES) {
        std::snprintf(host_early_failures[host_early_failure_count++], HOST_FAILURE_TEXT, "%s cannot be opened: %s", path,
                      reason);
    }
}

// Once start-up has opened the log: the failures told before it, now kept for the view as well.
static void host_report_early_failures() {
    host_log_ready = true;
    for (int i = 0; i < host_early_failure_count; i++) log_error("%s", host_early_failures[i]);
    host_early_failure_count = 0;
}

void host_open_reporting(const char* path) {
    if (!path) return;
    log_error_reset(); // an open begins: the line the view shows is this open's
    const char* reason = nullptr;
    if (host_open_path(path, &reason)) return;
    // The reader's own line, when it wrote one, says more than the reason does; it stays the one
    // shown, and the reason goes to standard error beside it.
    if (log_last_error()[0]) {
        std::fprintf(stderr, "sorva: cannot open %s: %s\n", path, reason ? reason : "");
        return;
    }
    host_report_failed_open(path, reason);
}

int32_t window_proc(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam) {
    switch (message) {
    case PLAT_WM_CREATE:
        on_create(window);
        return 0;
    case PLAT_WM_DESTROY:
        on_destroy(window);
        return 0;
    case PLAT_WM_SIZE: {
        uint32_t bits = static_cast<uint32_t>(lparam);
        viewer.client_width = static_cast<int32_t>(bits & 0xFFFF);
        viewer.client_height = static_cast<int32_t>(bits >> 16);
        resize_viewport(viewer.client_width, viewer.client_height);
        return 0;
    }
    case PLAT_WM_PAINT:
        on_paint(window);
        return 0;
    case PLAT_WM_KEYDOWN:
        input_key_down(window, wparam);
        return 0;
    case PLAT_WM_KEYUP:
        return 0;
    case PLAT_WM_COMMAND:
        handle_command(window, wparam);
        return 0;
    case PLAT_WM_DROPFILES:
        host_open_reporting(plat_dropped_path());
        return 0;
    case PLAT_WM_MOUSEMOVE:
    case PLAT_WM_LBUTTONDOWN:
    case PLAT_WM_LBUTTONUP:
    case PLAT_WM_RBUTTONDOWN:
    case PLAT_WM_RBUTTONUP:
    case PLAT_WM_MBUTTONDOWN:
    case PLAT_WM_MBUTTONUP:
        input_mouse(window, message);
        return 0;
    default:
        return plat_default_window_proc(window, message, wparam, lparam);
    }
}

// Whether a message may change what the view shows, so that a frame is drawn for it. A paint
// draws itself; a mouse move without a drag and a released key change nothing.
static bool message_changes_view(const PlatMessage& msg) {
    switch (msg.message) {
    case PLAT_WM_NULL:
    case PLAT_WM_PAINT:
    case PLAT_WM_KEYUP: return false;
    case PLAT_WM_MOUSEMOVE: return viewer.drag_mode != DRAG_NONE;
    default: return true;
    }
}

// A still window sleeps until the next message, or until a frame is due all the same; one that
// is due is drawn.
static void wait_while_still() {
    const double due = render_seconds_until_due(host_clock_now());
    if (due < 0.0)
        plat_wait_message();
    else if (due == 0.0)
        plat_invalidate(viewer.main_window);
    else // a millisecond past the moment, so that the frame drawn then finds it passed
        plat_wait_message_for(static_cast<int32_t>(due * 1000.0) + 1);
}

// Draws only while there is something new to show: a frame for each batch of messages that may
// change the view, and frames back to back while the picture moves. A still window sleeps until
// the desktop's next message, or until a frame is due all the same; minimised or hidden, it
// waits for the desktop's next message.
int32_t host_message_loop() {
    PlatMessage msg = {};
    plat_peek_message(&msg, false);
    while (msg.message != PLAT_WM_QUIT) {
        if (plat_peek_message(&msg, true)) {
            if (msg.message != PLAT_WM_QUIT) {
                plat_dispatch_message(&msg);
                if (viewer.main_window && message_changes_view(msg)) plat_invalidate(viewer.main_window);
            }
            host_serve_screenshot(); // after the frame that read the picture, before the next one
            host_serve_info();
        } else if (viewer.main_window) {
            if (!plat_window_visible(viewer.main_window))
                plat_wait_message();
            else if (render_needs_frames())
                plat_invalidate(viewer.main_window);
            else
                wait_while_still();
        }
    }
    return static_cast<int32_t>(msg.wparam);
}

bool host_open_main_window(const char* command_line) {
    viewer.rendering_enabled = false;
    host_install_model_hooks();
    // The paths read "none" until something is opened; the log and the skin loader rely on it.
    if (display.model_path[0] == '\0') snprintf(display.model_path, sizeof display.model_path, "%s", "none");
    if (display.skin_path[0] == '\0') snprintf(display.skin_path, sizeof display.skin_path, "%s", "none");
    PlatWindowClass window_class = {};
    window_class.class_name = window_class_name;
    window_class.window_proc = window_proc;
    window_class.menu = &resource_main_menu;
    window_class.icon_resource = RESOURCE_WINDOW_ICON;

    viewer.fullscreen = command_line && strstr(command_line, "-fullscreen") != nullptr;

    if (!plat_register_class(&window_class)) {
        plat_message_box_error("Failed to register the idiot window class, right before creating the window.",
                               "Fatal Blow");
        return false;
    }

    PlatWindow* window;
    if (viewer.fullscreen)
        window = plat_create_window(window_class_name, window_class_name, PLAT_STYLE_POPUP, 0, 0, FULLSCREEN_WIDTH,
                                    FULLSCREEN_HEIGHT);
    else
        window = plat_create_window(window_class_name, window_class_name, PLAT_STYLE_OVERLAPPED, PLAT_USE_DEFAULT,
                                    PLAT_USE_DEFAULT, WINDOWED_WIDTH, WINDOWED_HEIGHT);
    if (!window) {
        plat_message_box_error("Failed to create the effect window.", "Fatal Blow");
        return false;
    }

    viewer.main_window = window;
    viewer.main_menu = plat_menu_bar(window);
    plat_show_window(window);
    plat_update_window(window);
    return true;
}

static const char* host_start_path = nullptr; // PATH of the command line, null without
static bool host_start_fit = true;            // "Fit on Open" at start: on unless --no-fit
static bool host_start_chooser = false;        // no PATH, but a game: its chooser opens at start

int32_t host_run() {
    viewer.perf_frequency = plat_perf_frequency();
    viewer.perf_start = plat_perf_counter();

    viewer_startup();
    log_error_reset(); // failures from here on are shown in the view; start-up's are in the log
    host_report_early_failures();

    if (viewer.main_menu) plat_menu_check(viewer.main_menu, CMD_CULL_FACE, true);
    viewer.cull_on = true;
    if (viewer.main_menu) plat_menu_check(viewer.main_menu, CMD_EFFECTS, true);
    viewer.effects_on = true;
    viewer.fit_on_open = host_start_fit;
    if (viewer.main_menu) plat_menu_check(viewer.main_menu, CMD_FIT_ON_OPEN, host_start_fit);

    host_report_games();
    // PATH from the command line, as if picked in its dialog once the viewer is up; without one,
    // a game's chooser.
    if (host_start_path) {
        host_open_reporting(host_start_path);
    } else if (host_start_chooser) {
        const char* reason = nullptr;
        if (!host_choose_in_game(&reason) && reason) std::fprintf(stderr, "sorva: the game: %s\n", reason);
    }

    viewer.rendering_enabled = true;
    int32_t exit_code = host_message_loop();
    viewer.rendering_enabled = false;
    // The run's length for the exit statistics, whether or not its last moments drew a frame.
    viewer.fTime = host_clock_now();

    viewer_shutdown();
    return exit_code;
}

int host_main(const char* command_line) {
    if (!host_open_main_window(command_line)) return 0;
    return host_run();
}

static const char usage_text[] =
    "usage: sorva [OPTIONS] [PATH]\n"
    "  PATH           a model (.mdl, .md2, .md3), a player folder, an archive (.pk3, .pak, .zip)\n"
    "                 or a path through an archive (pak0.pk3/models/players/sarge)\n"
    "  -fullscreen    a 640x480 screen of its own\n"
    "  --game DIR     a game folder: DIR and its archives (later names over earlier ones), its\n"
    "                 loose files over them; given again, the next folder lies over the ones\n"
    "                 before it (--game baseq3 --game mymod). PATH may then be a path inside the\n"
    "                 game (models/players/sarge); without PATH the game's models are offered\n"
    "  --no-fit       keep the camera where it starts instead of fitting each model opened\n"
    "  --info ...     report and check models without a window: sorva --info --help\n"
    "  --help         this text\n"
    "  --version      the name and version\n";

static int usage_error(const char* reason, const char* argument) {
    std::fprintf(stderr, "sorva: %s%s\n", reason, argument ? argument : "");
    std::fputs(usage_text, stderr);
    return 2;
}

int host_parse_args(int argc, char** argv, HostOptions* options) {
    *options = {false, {}, 0, nullptr, false};
    // The inspector takes the whole command line and runs without a window.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++)
        if (std::strcmp(argv[i], "--info") == 0) return info_main(argc, argv);
    bool only_paths = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (only_paths || a[0] != '-' || a[1] == '\0') {
            if (options->path) return usage_error("more than one PATH: ", a);
            options->path = a;
        } else if (std::strcmp(a, "--") == 0) {
            only_paths = true;
        } else if (std::strstr(a, "-fullscreen")) {
            // As before options were read one by one: "-fullscreen" anywhere in an option.
            options->fullscreen = true;
        } else if (std::strcmp(a, "--game") == 0 || std::strcmp(a, "-game") == 0 || std::strncmp(a, "--game=", 7) == 0) {
            const char* dir = a[1] == '-' && a[6] == '=' ? a + 7 : nullptr;
            if (!dir && i + 1 < argc) dir = argv[++i];
            if (!dir || !dir[0]) return usage_error("missing folder after ", a);
            if (options->game_count >= HOST_GAMES_MAX) return usage_error("too many game folders at ", dir);
            options->games[options->game_count++] = dir;
        } else if (std::strcmp(a, "--no-fit") == 0) {
            options->no_fit = true;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("%s\n", window_class_name);
            return 0;
        } else {
            return usage_error("unknown option ", a);
        }
    }
    return -1;
}

// The game folders that could not be added, for the log once it is open.
struct HostGameFailure {
    const char* dir;    // as given
    const char* reason; // a static text
};
static HostGameFailure host_game_failures[HOST_GAMES_MAX];
static int host_game_failure_count = 0;

void host_add_games(const HostOptions* options) {
    file_clear_games();
    host_game_failure_count = 0;
    for (int32_t i = 0; i < options->game_count && i < HOST_GAMES_MAX; i++) {
        const char* why = nullptr;
        if (file_add_game(options->games[i], &why)) continue;
        std::fprintf(stderr, "sorva: cannot open game folder %s: %s\n", options->games[i], why ? why : "");
        host_game_failures[host_game_failure_count++] = {options->games[i], why ? why : ""};
    }
}

void host_report_games() {
    for (int i = 0; i < host_game_failure_count; i++)
        log_error("game folder %s cannot be opened: %s", host_game_failures[i].dir, host_game_failures[i].reason);
    host_game_failure_count = 0;
}

int host_main_options(const HostOptions* options) {
    host_add_games(options);
    char game[4096];
    host_start_path = options->path;
    host_start_fit = !options->no_fit;
    host_start_chooser = !options->path && file_game_folder(game, sizeof game);
    const int code = host_main(options->fullscreen ? "-fullscreen" : "");
    host_start_path = nullptr;
    host_start_chooser = false;
    host_start_fit = true;
    return code;
}
