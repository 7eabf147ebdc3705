// End-to-end harness: the real sorva started in a fresh copy of the sample folder, driven as a
// person would through XTest (xdotool) and watched through screenshots from the X server.
// Every wait has a time limit; a test that fails keeps its screenshots and logs in
// SORVA_BINARY_DIR/e2e-artifacts/<suite>.<test>/ (every test does with SORVA_E2E_KEEP set).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct E2eRect {
    int x, y;          // upper-left corner, root-window pixels
    int width, height; // pixels
};

struct E2eImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows from the top

    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

struct E2eApp {
    std::string dir;        // the run's own folder: a copy of the sample folder, sorva's current directory
    std::string start_dir;  // when set before the start, sorva's current directory instead of dir
    pid_t pid = -1;         // the running sorva, -1 when none was started or it was reaped
    int exit_code = -1;     // exit code once it has ended by itself, -1 otherwise
    bool signalled = false; // it ended by a signal (a crash, or our kill)
    std::string window;     // X id of the main window, as xdotool prints it
    E2eRect frame{};        // the main window on the screen
    E2eRect view{};         // the GL view inside it on the screen
    int shots = 0;          // screenshots taken so far (they are numbered in the run folder)
};

// Runs a command (program and arguments, no shell syntax) with a time limit. Returns its exit
// status (124 when the limit cut it off, -1 when it could not run) and, if asked, its stdout.
int e2e_run(const std::string& command, std::string* output = nullptr, int timeout_seconds = 10);
std::string e2e_quote(const std::string& text); // one shell word

bool e2e_have_display();            // an X display answers
bool e2e_sleep_ms(int milliseconds); // always true, so that it can sit in a chain of checks
// Polls `done` every `poll_ms` until it holds or `timeout_ms` has passed.
bool e2e_wait_until(const std::function<bool()>& done, int timeout_ms, int poll_ms = 50);

// ---- the process --------------------------------------------------------------------------

// Makes the run folder, copies the sample folder into it, starts `exe` there with `args`
// (stdout and stderr to sorva_output.txt), and waits for its main window to be shown.
bool e2e_start_exe(E2eApp* app, const std::string& exe, const std::vector<std::string>& args);
#ifdef SORVA_EXE
inline bool e2e_start(E2eApp* app, const std::vector<std::string>& args = {}) {
    return e2e_start_exe(app, SORVA_EXE, args);
}
#endif
bool e2e_find_window(E2eApp* app, int timeout_ms); // finds the window and measures frame and view
bool e2e_running(E2eApp* app);                      // reaps it when it has ended
bool e2e_wait_exit(E2eApp* app, int timeout_ms);    // true when it ended by itself in time
// Processor time (user and system, all threads) the running sorva has used, in seconds; -1 when
// it cannot be read.
double e2e_cpu_seconds(const E2eApp* app);
void e2e_kill(E2eApp* app);                          // ends it (and its process group) if still running
void e2e_remove_dir(E2eApp* app);                    // deletes the run folder

// ---- input --------------------------------------------------------------------------------

bool e2e_focus(E2eApp* app);                        // gives the main window the keyboard
bool e2e_key(const std::string& keys);              // xdotool key names, blank-separated: "Escape", "alt+v w"
bool e2e_type(const std::string& text);             // types text into whatever has the keyboard
// Opens a bar entry by its mnemonic (Alt+letter) and, unless `item` is empty, picks an item by its.
bool e2e_menu(const std::string& bar, const std::string& item);
bool e2e_mouse_move(int x, int y);                  // root coordinates
// Presses `button` (1 left, 2 middle, 3 right) at view coordinates (x0, y0), moves in `steps`
// steps to (x1, y1) (they may lie outside the view) and releases there.
bool e2e_drag(const E2eApp* app, int button, int x0, int y0, int x1, int y1, int steps = 8);
bool e2e_click_view(const E2eApp* app, int button, int x, int y);
bool e2e_window_visible(const std::string& title_regex);
bool e2e_wait_window(const std::string& title_regex, int timeout_ms);
bool e2e_wait_window_gone(const std::string& title_regex, int timeout_ms);
std::string e2e_find_visible(const std::string& title_regex); // X id of a visible window, "" when none
// Minimises the main window as its title bar button does, and restores it. Without a window
// manager to answer the request (plain Xvfb) the harness does the manager's part: WM_STATE
// becomes Iconic (Normal) and the window is unmapped (mapped).
bool e2e_minimize(E2eApp* app);
bool e2e_restore(E2eApp* app);
// Asks a window to close as its close box does (WM_DELETE_WINDOW).
bool e2e_close_window(const std::string& window);
// With a file dialog titled `title` about to open: waits for it, types `path`, presses Return and
// waits for the dialog to go.
bool e2e_file_dialog(const std::string& title, const std::string& path);

// ---- screen -------------------------------------------------------------------------------

bool e2e_screenshot(const E2eRect& rect, E2eImage* image); // from the X server's root window
// Screenshot of the view (or the whole main window), also written to the run folder as
// shot_<n>_<label>.ppm so that a failed test keeps it.
bool e2e_view_shot(E2eApp* app, E2eImage* image, const std::string& label);
bool e2e_window_shot(E2eApp* app, E2eImage* image, const std::string& label);
bool e2e_write_ppm(const std::string& path, const E2eImage& image);
bool e2e_read_image(const std::string& path, E2eImage* image); // any file ImageMagick reads, as RGB
// Pixels whose components differ by more than `tolerance` in any of R, G, B (sizes must match;
// otherwise every pixel counts).
long e2e_count_differences(const E2eImage& a, const E2eImage& b, int tolerance = 0);
// Pixels of `rect` (image coordinates) within `tolerance` of the colour.
long e2e_count_color(const E2eImage& image, const E2eRect& rect, int r, int g, int b, int tolerance = 0);
E2eRect e2e_whole(const E2eImage& image);
// The background grey of the view after start-up, and the pixels of a view shot within 6 of it.
constexpr int E2E_BACKGROUND = 85;
bool e2e_is_background(const uint8_t* rgb);
// Pixels of a view shot off the background: what the model covers.
long e2e_model_pixels(const E2eImage& image);
// Pixels off the background whose colour passes hue(r, g, b).
template <class Hue>
long e2e_count_hue(const E2eImage& image, Hue hue) {
    long n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            if (!e2e_is_background(p) && hue(p[0], p[1], p[2])) n++;
        }
    return n;
}
// Bounding box (image coordinates) of the pixels that differ from the colour; width 0 when none.
E2eRect e2e_bounds_not_color(const E2eImage& image, int r, int g, int b, int tolerance = 0);

// ---- files --------------------------------------------------------------------------------

std::vector<std::string> e2e_read_lines(const std::string& path);
std::vector<std::string> e2e_log_lines(const E2eApp* app); // the run's sorva_debug.txt
std::string e2e_sample_model(const E2eApp* app);            // a model file of the run folder, "" when none
std::string e2e_artifact_dir();                              // of the current test
void e2e_keep_artifacts(E2eApp* app); // the screen, then ends sorva and copies shots and logs there

// The usual frame of an e2e test: skips without an X display, and at the end kills a sorva that
// is still running and keeps the artifacts of a failed test.
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    E2eApp app;
};
