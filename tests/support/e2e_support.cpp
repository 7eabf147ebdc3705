// The end-to-end harness: process control, XTest input through xdotool, screenshots through
// ImageMagick's import, and the run folder with its logs.
#include "tests/support/e2e_support.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/process_cpu.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

// Runs the viewer as a child process in a throwaway copy of the samples, drives it with
// command-line tools and reads back what it draws. Tools run through e2e_run and repeated checks
// through e2e_wait_until, so both have time limits. E2eApp carries the state: e2e_start_exe sets
// the folder and pid, then e2e_find_window sets the window id and the frame and view rectangles
// that input and screenshots build on. e2e_running notices the exit, collects the exit code and
// sets pid to -1. The end of a test keeps artifacts, kills the process and removes the folder, in
// that order.
static const char* const e2e_title = "^Sorva Build 123$"; // the main window's title, as a search pattern

// ---- commands -----------------------------------------------------------------------------

std::string e2e_quote(const std::string& text) {
    // Inside single quotes the shell expands nothing, so only the quote itself needs care: it
    // closes the string, adds an escaped quote and opens the string again. it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Returns the exit status, or -1 if the shell could not be started or died by a signal; timeout(1)
// itself reports 124 when the limit passes. timeout covers a single program with its arguments, so
// `command` should not be a pipeline or a list. `output` receives whatever was printed, even when
// the command fails.
int e2e_run(const std::string& command, std::string* output, int timeout_seconds) {
    // timeout(1) bounds the command; -k makes sure it goes even if it ignores the first signal.
    const std::string line = "timeout -k 2 " + std::to_string(timeout_seconds) + " " + command + " 2>/dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // The output has been read to its end by now; waiting earlier would hang on a command that
    // fills the pipe.
    const int status = pclose(pipe);
    if (output) *output = text;
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The variable alone does not prove that a server answers, so xdpyinfo has to connect to it. An
// empty DISPLAY counts as unset.
bool e2e_have_display() {
    const char* display = getenv("DISPLAY");
    if (!display || !display[0]) return false;
    return e2e_run("xdpyinfo", nullptr, 5) == 0;
}

// The constant true lets a pause stand inside a chain of conditions.
bool e2e_sleep_ms(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return true;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0, and
// once more after the last sleep. A slow `done` can overrun the limit, since the clock is read
// only between calls.
bool e2e_wait_until(const std::function<bool()>& done, int timeout_ms, int poll_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        e2e_sleep_ms(poll_ms);
    }
}

// ---- the process --------------------------------------------------------------------------

static bool e2e_make_run_dir(E2eApp* app) {
    app->dir = temp_dir_make().string(); // removed by e2e_remove_dir, after the artifacts are kept
    if (app->dir.empty()) return false;
    std::error_code error;
    // Copies the contents of the samples folder into the run folder, so whatever the viewer writes
    // there leaves the originals alone.
    fs::copy(SORVA_SAMPLES_DIR, app->dir, fs::copy_options::recursive, error);
    if (error) return false;
    // Qt's settings and runtime files stay inside the run, so that runs do not see each other.
    fs::create_directories(app->dir + "/.config", error);
    fs::create_directories(app->dir + "/.runtime", error);
    // The XDG rules want the runtime folder to be accessible to its owner only.
    chmod((app->dir + "/.runtime").c_str(), 0700);
    // In a sanitizer build, the desktop libraries' own leftovers at exit (the session bus, the
    // font configuration) are not the viewer's leaks; they would turn every exit code into 1.
    std::ofstream(app->dir + "/.lsan_system.supp") << "leak:libdbus-1.so\nleak:libfontconfig.so\n";
    return true;
}

// True means the window is up and laid out, not just that the process started. If the window does
// not come, the child may still be running with its pid in `app`, and e2e_kill has to end it.
// `exe` is resolved after the chdir, so a relative path would be looked up from the child's new
// folder.
bool e2e_start_exe(E2eApp* app, const std::string& exe, const std::vector<std::string>& args) {
    if (!e2e_make_run_dir(app)) return false;
    const std::string output = app->dir + "/sorva_output.txt";
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The child: its own process group (so that a kill takes everything it started), the
        // run folder as current directory, its output in a file.
        setpgid(0, 0);
        // A failed child leaves through _exit, which skips the exit handlers and stdio buffers it
        // inherited from the test program. 126 and 127 follow the shell's codes for a command that
        // cannot be run or found.
        if (chdir(app->start_dir.empty() ? app->dir.c_str() : app->start_dir.c_str()) != 0) _exit(126);
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            // Both streams share one open file and so one write position; opened separately, they
            // would overwrite each other.
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        setenv("XDG_CONFIG_HOME", (app->dir + "/.config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (app->dir + "/.runtime").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Qt's own file and colour dialogs, whatever the desktop would offer: the tests type into them.
        setenv("SORVA_QT_DIALOGS", "1", 1);
        // Options set by the caller win, and then the suppression file is not used.
        if (!getenv("LSAN_OPTIONS"))
            setenv("LSAN_OPTIONS", ("suppressions=" + app->dir + "/.lsan_system.supp").c_str(), 1);
        std::vector<char*> argv;
        // By convention argv[0] is the program itself, so `args` holds only the real arguments;
        // execv needs the closing null pointer.
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // Set on both sides of the fork, because either may run first: the group then exists before
    // e2e_kill signals it. If the child has already called execv, this call fails, but the child
    // has set its group by then.
    setpgid(pid, pid);
    app->pid = pid;
    app->exit_code = -1;
    app->signalled = false;
    return e2e_find_window(app, 20000);
}

// Reads the KEY=value lines of xdotool's --shell output in whatever order they come and skips
// other keys. `rect` is written only when all four values were there, so a partial answer leaves
// it as it was.
static bool e2e_parse_rect(const std::string& text, E2eRect* rect) {
    int x = 0, y = 0, w = 0, h = 0;
    bool have[4] = {false, false, false, false};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("X=", 0) == 0) x = atoi(line.c_str() + 2), have[0] = true;
        if (line.rfind("Y=", 0) == 0) y = atoi(line.c_str() + 2), have[1] = true;
        if (line.rfind("WIDTH=", 0) == 0) w = atoi(line.c_str() + 6), have[2] = true;
        if (line.rfind("HEIGHT=", 0) == 0) h = atoi(line.c_str() + 7), have[3] = true;
    }
    if (!(have[0] && have[1] && have[2] && have[3])) return false;
    *rect = E2eRect{x, y, w, h};
    return true;
}

// The GL view is the largest child window of the main window.
static bool e2e_find_view(E2eApp* app) {
    std::string tree;
    if (e2e_run("xwininfo -tree -id " + app->window, &tree, 5) != 0) return false;
    // Captures the size and the last pair of offsets, which are absolute; the first pair is
    // relative to the parent. A line ending in "800x600+0+24  +100+124" gives 800, 600, 100 and
    // 124. Mouse input and screenshots need the absolute ones.
    static const std::regex child(R"(^\s+0x[0-9a-f]+ .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    std::istringstream lines(tree);
    std::string line;
    long best = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, child)) continue;
        const int w = std::stoi(m[1]), h = std::stoi(m[2]);
        // The first of several equally large windows wins. An 800x600 view (480000 pixels) beats
        // an 800x30 bar (24000).
        if (static_cast<long>(w) * h > best) {
            best = static_cast<long>(w) * h;
            app->view = E2eRect{std::stoi(m[3]), std::stoi(m[4]), w, h};
        }
    }
    return best > 0;
}

// Works in two stages, first the window id and then its geometry, and each may take up to
// `timeout_ms`, so the call can last twice that.
bool e2e_find_window(E2eApp* app, int timeout_ms) {
    const bool found = e2e_wait_until(
        [app]() {
            // A viewer that has ended will not open a window any more, so the wait stops here
            // instead of using up the timeout.
            if (!e2e_running(app)) return true;
            std::string ids;
            // --all asks for windows that match both the pid and the title; without it xdotool
            // accepts either one.
            e2e_run("xdotool search --all --onlyvisible --pid " + std::to_string(app->pid) + " --name " +
                        e2e_quote(e2e_title),
                    &ids, 5);
            // A run that reuses the record must not take the window of the run before it.
            app->window.clear();
            std::istringstream first(ids);
            first >> app->window;
            return !app->window.empty();
        },
        timeout_ms, 100);
    if (!found || app->window.empty()) return false;
    // The window is up once its view has its laid-out size.
    return e2e_wait_until(
        [app]() {
            std::string geometry;
            if (e2e_run("xdotool getwindowgeometry --shell " + app->window, &geometry, 5) != 0) return false;
            if (!e2e_parse_rect(geometry, &app->frame)) return false;
            // The minimum of 100 pixels each way rejects small helper windows and a view that has
            // not grown to its size yet.
            return e2e_find_view(app) && app->view.width > 100 && app->view.height > 100;
        },
        timeout_ms, 100);
}

// A child's status can be collected only once, so it is stored here for e2e_wait_exit. Setting pid
// to -1 makes later calls return false and keeps a pid the system may hand out again from being
// signalled. A waitpid error also counts as ended and leaves the exit code unchanged.
bool e2e_running(E2eApp* app) {
    if (app->pid <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(app->pid, &status, WNOHANG);
    if (done == 0) return true;
    if (done == app->pid) {
        if (WIFEXITED(status)) app->exit_code = WEXITSTATUS(status);
        app->signalled = WIFSIGNALED(status);
    }
    app->pid = -1;
    return false;
}

// True for an ordinary exit with whatever status, so the caller still has to compare exit_code. A
// timeout leaves pid positive, and a death by signal sets `signalled`; both give false.
bool e2e_wait_exit(E2eApp* app, int timeout_ms) {
    e2e_wait_until([app]() { return !e2e_running(app); }, timeout_ms, 50);
    return app->pid <= 0 && !app->signalled && app->exit_code >= 0;
}

double e2e_cpu_seconds(const E2eApp* app) { return process_cpu_seconds(app->pid); }

void e2e_kill(E2eApp* app) {
    if (!e2e_running(app)) return;
    // Copied because e2e_running sets app->pid to -1 during the wait, while the group still has to
    // be addressed.
    const pid_t pid = app->pid;
    // A negative pid signals the whole process group, which includes helpers the viewer started.
    kill(-pid, SIGTERM);
    if (!e2e_wait_until([app]() { return !e2e_running(app); }, 3000, 50)) {
        kill(-pid, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this wait can block without a limit of its own.
        int status;
        waitpid(pid, &status, 0);
        app->pid = -1;
    }
    // Set even if the viewer answered SIGTERM with a normal exit, so that e2e_wait_exit does not
    // report a forced end as a clean one.
    app->signalled = true;
}

void e2e_remove_dir(E2eApp* app) {
    if (app->dir.empty()) return;
    std::error_code error;
    fs::remove_all(app->dir, error);
    app->dir.clear();
}

// ---- input --------------------------------------------------------------------------------

bool e2e_focus(E2eApp* app) {
    if (app->window.empty()) return false;
    return e2e_run("xdotool windowfocus --sync " + app->window, nullptr, 5) == 0;
}

// `keys` goes to the shell unquoted, so one call can send several keys, such as "Down Down
// Return". They reach whichever window has the focus.
bool e2e_key(const std::string& keys) { return e2e_run("xdotool key --delay 60 " + keys, nullptr, 10) == 0; }

bool e2e_type(const std::string& text) {
    // The -- ends the options, so text that begins with a dash is typed too. At 15 ms a character,
    // the limit of 30 seconds allows for somewhat under 2000 characters.
    return e2e_run("xdotool type --delay 15 -- " + e2e_quote(text), nullptr, 30) == 0;
}

// `bar` is the letter that opens the menu together with Alt. An empty `item` leaves the popup open
// for the caller.
bool e2e_menu(const std::string& bar, const std::string& item) {
    if (!e2e_key("alt+" + bar)) return false;
    e2e_sleep_ms(500); // the popup opens
    if (item.empty()) return true;
    const bool ok = e2e_key(item);
    e2e_sleep_ms(200);
    return ok;
}

bool e2e_mouse_move(int x, int y) {
    return e2e_run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y), nullptr, 5) == 0;
}

// Coordinates are relative to the view. The whole drag is one xdotool command with its pauses
// inside, taking about 0.55 seconds plus 0.04 for each step, which has to stay within the limit of
// 20 seconds.
bool e2e_drag(const E2eApp* app, int button, int x0, int y0, int x1, int y1, int steps) {
    // Pauses between the steps: the viewer reads the cursor when it handles each message, so
    // every step has to be seen before the next one.
    const int ax = app->view.x, ay = app->view.y;
    std::string chain = "xdotool mousemove --sync " + std::to_string(ax + x0) + " " + std::to_string(ay + y0) +
                        " sleep 0.15 mousedown " + std::to_string(button) + " sleep 0.15";
    // Keeps the division below from dividing by zero.
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; i++) {
        // Multiplying before dividing makes the last step land exactly on the end point: 0 to 100
        // in 3 steps gives 33, 66 and 100.
        const int x = ax + x0 + (x1 - x0) * i / steps, y = ay + y0 + (y1 - y0) * i / steps;
        chain += " mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.04";
    }
    chain += " sleep 0.15 mouseup " + std::to_string(button) + " sleep 0.1";
    return e2e_run(chain, nullptr, 20) == 0;
}

bool e2e_click_view(const E2eApp* app, int button, int x, int y) {
    return e2e_run("xdotool mousemove --sync " + std::to_string(app->view.x + x) + " " +
                       std::to_string(app->view.y + y) + " sleep 0.1 click " + std::to_string(button),
                   nullptr, 5) == 0;
}

// Searches the windows of every process, unlike e2e_find_window, and returns the first id. No
// match gives an empty string, so the exit status is not needed.
std::string e2e_find_visible(const std::string& title_regex) {
    std::string ids;
    e2e_run("xdotool search --onlyvisible --name " + e2e_quote(title_regex), &ids, 5);
    std::istringstream first(ids);
    std::string id;
    first >> id;
    return id;
}

bool e2e_window_visible(const std::string& title_regex) { return !e2e_find_visible(title_regex).empty(); }

bool e2e_wait_window(const std::string& title_regex, int timeout_ms) {
    return e2e_wait_until([&]() { return e2e_window_visible(title_regex); }, timeout_ms, 100);
}

// Also true at once for a window that never appeared, so wait for it to open first, as
// e2e_file_dialog does.
bool e2e_wait_window_gone(const std::string& title_regex, int timeout_ms) {
    return e2e_wait_until([&]() { return !e2e_window_visible(title_regex); }, timeout_ms, 100);
}

// The close box sends WM_DELETE_WINDOW; xdotool has no such command, so Xlib does it, loaded
// at run time to keep the test programs free of an X11 link.
bool e2e_close_window(const std::string& window) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    // dlsym returns untyped pointers, so these casts must match Xlib's prototypes by hand; the
    // compiler cannot check them.
    auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, int)>(dlsym(xlib, "XInternAtom"));
    auto send_event = reinterpret_cast<int (*)(Display*, Window, int, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
    auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib, "XSync"));
    auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    bool sent = false;
    if (open_display && intern_atom && send_event && sync && close_display) {
        Display* display = open_display(nullptr);
        if (display) {
            XEvent event;
            memset(&event, 0, sizeof event);
            event.xclient.type = ClientMessage;
            // The id must be decimal text, as xdotool prints it; std::stoul throws on an empty
            // string.
            event.xclient.window = static_cast<Window>(std::stoul(window));
            event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", 0);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", 0));
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the server delivers the event to the client that created
            // the window. A nonzero result means only that the request was sent, so the caller has
            // to wait for the window to go.
            sent = send_event(display, event.xclient.window, 0, NoEventMask, &event) != 0;
            sync(display, 0);
            close_display(display);
        }
    }
    dlclose(xlib);
    return sent;
}

// False also when xwininfo fails, for example because the window no longer exists.
static bool e2e_viewable(const std::string& window) {
    std::string info;
    return e2e_run("xwininfo -id " + window, &info, 5) == 0 && info.find("Map State: IsViewable") != std::string::npos;
}

// What a window manager does to iconify (state 3) or restore (state 1) a window: WM_STATE, of
// type WM_STATE, then the unmap or map. Xlib is loaded at run time, as for the close request.
static bool e2e_play_window_manager(const std::string& window, long state) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, int)>(dlsym(xlib, "XInternAtom"));
    auto change_property = reinterpret_cast<int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int)>(
        dlsym(xlib, "XChangeProperty"));
    // Both calls take the display and the window, so one pointer type serves for either.
    const char* map_call = state == 3 ? "XUnmapWindow" : "XMapWindow";
    auto map_window = reinterpret_cast<int (*)(Display*, Window)>(dlsym(xlib, map_call));
    auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib, "XSync"));
    auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    bool done = false;
    if (open_display && intern_atom && change_property && map_window && sync && close_display) {
        Display* display = open_display(nullptr);
        if (display) {
            const Window id = static_cast<Window>(std::stoul(window));
            const Atom wm_state = intern_atom(display, "WM_STATE", 0);
            // Xlib takes 32-bit property data as an array of long, even where long has 64 bits; an
            // array of int would be read wrongly there.
            const long data[2] = {state, 0}; // the state, no icon window
            change_property(display, id, wm_state, wm_state, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data), 2);
            map_window(display, id);
            sync(display, 0);
            close_display(display);
            // Says only that the requests went out; the callers poll e2e_viewable for the effect.
            done = true;
        }
    }
    dlclose(xlib);
    return done;
}

// Asks the window manager first. If the window is still viewable after a second, as on a bare
// display with no window manager, the harness plays that part itself.
bool e2e_minimize(E2eApp* app) {
    if (app->window.empty()) return false;
    e2e_run("xdotool windowminimize " + app->window, nullptr, 5);
    if (e2e_wait_until([app]() { return !e2e_viewable(app->window); }, 1000, 100)) return true;
    return e2e_play_window_manager(app->window, 3) &&
           e2e_wait_until([app]() { return !e2e_viewable(app->window); }, 3000, 100);
}

bool e2e_restore(E2eApp* app) {
    if (app->window.empty()) return false;
    return e2e_play_window_manager(app->window, 1) &&
           e2e_wait_until([app]() { return e2e_viewable(app->window); }, 3000, 100);
}

// `title` becomes part of a regular expression, so special characters in it need escaping; the
// anchors keep longer titles from matching. A dialog that stays open after Return makes the call
// fail.
bool e2e_file_dialog(const std::string& title, const std::string& path) {
    const std::string pattern = "^" + title + "$";
    if (!e2e_wait_window(pattern, 10000)) return false;
    e2e_sleep_ms(600); // the dialog lists its folder and puts the keyboard in the name field
    if (!e2e_type(path)) return false;
    e2e_sleep_ms(300);
    if (!e2e_key("Return")) return false;
    return e2e_wait_window_gone(pattern, 10000);
}

// ---- screen -------------------------------------------------------------------------------

static bool e2e_parse_ppm(const std::string& data, E2eImage* image) {
    // P6, then width, height and maxval as text separated by blanks (comments allowed), one
    // blank, then the bytes.
    size_t pos = 0;
    // Loops because blanks or another comment may follow a comment. Returns false at the end of
    // the data.
    auto token = [&](std::string* out) {
        for (;;) {
            while (pos < data.size() && isspace(static_cast<unsigned char>(data[pos]))) pos++;
            if (pos < data.size() && data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') pos++;
                continue;
            }
            break;
        }
        const size_t start = pos;
        while (pos < data.size() && !isspace(static_cast<unsigned char>(data[pos]))) pos++;
        *out = data.substr(start, pos - start);
        return !out->empty();
    };
    std::string magic, w, h, maxval;
    if (!token(&magic) || magic != "P6" || !token(&w) || !token(&h) || !token(&maxval)) return false;
    // Up to 255 each channel takes one byte; a larger maxval would mean two.
    if (maxval != "255") return false;
    // Skips exactly one blank. Skipping all of them could eat pixel bytes that happen to equal a
    // space or a newline.
    pos++;
    const int width = atoi(w.c_str()), height = atoi(h.c_str());
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    // `pos` can be one past the end here, and the unsigned subtraction would wrap, so that case is
    // tested first.
    if (data.size() < pos || data.size() - pos < bytes) return false;
    image->width = width;
    image->height = height;
    image->rgb.assign(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + bytes));
    return true;
}

// Captures the root window, so anything lying over the rectangle is in the picture. A rectangle
// that reaches off the screen is cropped smaller, and the size comparison turns that into a
// failure.
bool e2e_screenshot(const E2eRect& rect, E2eImage* image) {
    if (rect.width <= 0 || rect.height <= 0) return false;
    std::string data;
    const std::string crop = std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                             std::to_string(rect.x) + "+" + std::to_string(rect.y);
    if (e2e_run("import -silent -window root -crop " + crop + " +repage -depth 8 ppm:-", &data, 20) != 0) return false;
    return e2e_parse_ppm(data, image) && image->width == rect.width && image->height == rect.height;
}

bool e2e_write_ppm(const std::string& path, const E2eImage& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return static_cast<bool>(out);
}

bool e2e_read_image(const std::string& path, E2eImage* image) {
    std::string data;
    if (e2e_run("convert " + e2e_quote(path) + " -alpha off -depth 8 ppm:-", &data, 20) != 0) return false;
    return e2e_parse_ppm(data, image);
}

static bool e2e_shot(E2eApp* app, const E2eRect& rect, E2eImage* image, const std::string& label) {
    if (!e2e_screenshot(rect, image)) return false;
    char name[64];
    // The first shot is shot_001_, and e2e_keep_artifacts finds the files by the "shot_" prefix.
    // `label` becomes part of the file name, so it must not contain a slash.
    snprintf(name, sizeof name, "shot_%03d_", ++app->shots);
    if (!app->dir.empty()) e2e_write_ppm(app->dir + "/" + name + label + ".ppm", *image);
    return true;
}

// Uses the rectangle stored by e2e_find_window; after the window has moved or changed size, that
// has to run again.
bool e2e_view_shot(E2eApp* app, E2eImage* image, const std::string& label) {
    return e2e_shot(app, app->view, image, label);
}

bool e2e_window_shot(E2eApp* app, E2eImage* image, const std::string& label) {
    return e2e_shot(app, app->frame, image, label);
}

// Counts pixels, not channels: the first channel that is off by more than `tolerance` settles it.
// With a tolerance of 6, 100 against 106 is equal and 100 against 107 differs. Images of different
// sizes count as different in every pixel of the larger one.
long e2e_count_differences(const E2eImage& a, const E2eImage& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) return static_cast<long>(std::max(a.rgb.size(), b.rgb.size()) / 3);
    long count = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        for (int c = 0; c < 3; c++) {
            if (std::abs(static_cast<int>(a.rgb[i + c]) - static_cast<int>(b.rgb[i + c])) > tolerance) {
                count++;
                break;
            }
        }
    }
    return count;
}

static bool e2e_near(const uint8_t* p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// `rect` is in image coordinates and is clipped to the image, so one that lies wholly outside
// gives 0.
long e2e_count_color(const E2eImage& image, const E2eRect& rect, int r, int g, int b, int tolerance) {
    long count = 0;
    const int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
    const int x1 = std::min(image.width, rect.x + rect.width), y1 = std::min(image.height, rect.y + rect.height);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (e2e_near(image.at(x, y), r, g, b, tolerance)) count++;
    return count;
}

bool e2e_is_background(const uint8_t* p) {
    const int bg = E2E_BACKGROUND;
    return std::abs(p[0] - bg) <= 6 && std::abs(p[1] - bg) <= 6 && std::abs(p[2] - bg) <= 6;
}

// Everything that is not background counts, so model pixels within 6 of the background colour are
// missed. The tolerance matches e2e_is_background; change both together.
long e2e_model_pixels(const E2eImage& image) {
    const int bg = E2E_BACKGROUND;
    return static_cast<long>(image.width) * image.height - e2e_count_color(image, e2e_whole(image), bg, bg, bg, 6);
}

E2eRect e2e_whole(const E2eImage& image) { return E2eRect{0, 0, image.width, image.height}; }

E2eRect e2e_bounds_not_color(const E2eImage& image, int r, int g, int b, int tolerance) {
    // Starts inverted, so the first pixel found sets all four edges; x1 still at -1 afterwards
    // means that none was found.
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            if (e2e_near(image.at(x, y), r, g, b, tolerance)) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return E2eRect{0, 0, 0, 0};
    // Both edges are inclusive, hence the + 1: columns 10 to 19 are 10 wide.
    return E2eRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// ---- files --------------------------------------------------------------------------------

std::vector<std::string> e2e_read_lines(const std::string& path) {
    // A file that cannot be opened gives an empty list, the same as an empty file.
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> e2e_log_lines(const E2eApp* app) { return e2e_read_lines(app->dir + "/sorva_debug.txt"); }

std::string e2e_sample_model(const E2eApp* app) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(app->dir, error)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".md2" || ext == ".mdl" || ext == ".md3"))
            found.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting makes each run pick the same model.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

std::string e2e_artifact_dir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "unknown";
    // Parameterized tests have slashes in their names, which would make subfolders:
    // "Views/Drag.Works/0" becomes "Views_Drag.Works_0".
    std::replace(name.begin(), name.end(), '/', '_');
    return std::string(SORVA_BINARY_DIR) + "/e2e-artifacts/" + name;
}

void e2e_keep_artifacts(E2eApp* app) {
    if (app->dir.empty()) return;
    const std::string target = e2e_artifact_dir();
    std::error_code error;
    // Clears what an earlier run of the same test left, so that old and new shots do not mix.
    fs::remove_all(target, error);
    fs::create_directories(target, error);
    // The screen first, while the viewer still shows it; then the viewer is ended, so that its
    // log holds what it had written.
    E2eImage screen;
    std::string size;
    if (e2e_run("xdotool getdisplaygeometry", &size, 5) == 0) {
        int w = 0, h = 0;
        if (sscanf(size.c_str(), "%d %d", &w, &h) == 2 && e2e_screenshot(E2eRect{0, 0, w, h}, &screen))
            e2e_write_ppm(target + "/screen_at_end.ppm", screen);
    }
    e2e_kill(app);
    for (const auto& entry : fs::directory_iterator(app->dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("shot_", 0) == 0 || name == "sorva_debug.txt" || name == "sorva_output.txt")
            fs::copy_file(entry.path(), target + "/" + name, fs::copy_options::overwrite_existing, error);
    }
    fprintf(stderr, "e2e artifacts kept in %s\n", target.c_str());
}

void E2eTest::SetUp() {
    if (!e2e_have_display()) GTEST_SKIP() << "no X display: run the suite under scripts/with-xvfb.sh";
}

// The artifacts are copied out of the run folder, so that comes before its removal, and the viewer
// must be gone by then or it could still write there. The second kill does nothing if
// e2e_keep_artifacts has already ended the process.
void E2eTest::TearDown() {
    // SORVA_E2E_KEEP set: every test keeps its screenshots, passed or not (for looking at them).
    const bool keep = HasFailure() || getenv("SORVA_E2E_KEEP");
    if (keep) e2e_keep_artifacts(&app);
    e2e_kill(&app);
    e2e_remove_dir(&app);
}
