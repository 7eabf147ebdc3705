// "Model &Info" in the real viewer: I opens a window titled "Model Info" holding the `sorva --info`
// text of the model on display; Copy and Ctrl+C put it (or the selection) on the clipboard, read
// back here as any program pasting it would; Escape and Close shut the window, not the viewer,
// and the viewer quitting takes the window along.
#include "tests/support/e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace {

const char* const info_title = "^Model Info$";

// The clipboard's text as UTF-8, asked of its owner as a paste asks; "" when nobody answers.
std::string clipboard_text() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "";
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "SORVA_PASTE", False);
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);
    std::string text;
    bool answered = false;
    e2e_wait_until(
        [&]() {
            XEvent event;
            while (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
                answered = true;
                if (event.xselection.property == None) return true;
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                                       &count, &after, &data) == Success &&
                    data && format == 8 && type == utf8)
                    text.assign(reinterpret_cast<const char*>(data), count);
                if (data) XFree(data);
            }
            return answered;
        },
        2000, 20);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
}

// The clipboard once it holds `want`, or what it holds when 5 seconds have passed: a copy made
// by a key press takes effect once the viewer has read the key.
std::string clipboard_once(const std::string& want) {
    std::string text;
    e2e_wait_until([&]() { return (text = clipboard_text()) == want; }, 5000, 100);
    return text;
}

// Waits for the window titled "Model Info" to be shown and to have the keyboard.
bool wait_info_window() {
    return e2e_wait_until(
        [] {
            const std::string window = e2e_find_visible(info_title);
            std::string focus;
            return !window.empty() && e2e_run("xdotool getwindowfocus", &focus, 5) == 0 && focus == window + "\n";
        },
        5000, 100);
}

} // namespace

class InfoWindow : public E2eTest {};

TEST_F(InfoWindow, IShowsTheReportToCopyAndEscapeOrCloseShutIt) {
    const std::string model = std::string(SORVA_SAMPLES_DIR) + "/models/q2/sample.md2";
    std::string want;
    ASSERT_EQ(e2e_run(e2e_quote(SORVA_EXE) + " --info " + e2e_quote(model), &want, 30), 0);
    ASSERT_EQ(want.rfind(model + ": MD2 version 8, ", 0), 0u) << want;
    ASSERT_TRUE(e2e_start(&app, {model}));
    ASSERT_TRUE(e2e_focus(&app));

    ASSERT_TRUE(e2e_key("i"));
    ASSERT_TRUE(wait_info_window());
    // Copy with nothing selected: the whole report, exactly as the command line prints it.
    ASSERT_TRUE(e2e_key("alt+p"));
    EXPECT_EQ(clipboard_once(want), want);
    // A selection and Ctrl+C: the first line only.
    ASSERT_TRUE(e2e_key("ctrl+Home shift+End ctrl+c"));
    const std::string first_line = want.substr(0, want.find('\n'));
    EXPECT_EQ(clipboard_once(first_line), first_line);

    // Escape closes the window and leaves the viewer running; the keyboard is the viewer's again.
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_window_gone(info_title, 5000));
    e2e_sleep_ms(300);
    EXPECT_TRUE(e2e_running(&app));
    ASSERT_TRUE(e2e_key("i"));
    ASSERT_TRUE(wait_info_window());
    ASSERT_TRUE(e2e_key("alt+c")); // the Close button
    ASSERT_TRUE(e2e_wait_window_gone(info_title, 5000));

    // The menu entry shows it too.
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_menu("f", "i"));
    ASSERT_TRUE(wait_info_window());
    ASSERT_TRUE(e2e_close_window(e2e_find_visible(info_title)));
    ASSERT_TRUE(e2e_wait_window_gone(info_title, 5000));

    // The viewer quits with the window still up, and takes it along.
    ASSERT_TRUE(e2e_key("i"));
    ASSERT_TRUE(wait_info_window());
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("Escape"));
    EXPECT_TRUE(e2e_wait_exit(&app, 10000));
    EXPECT_EQ(app.exit_code, 0);
}
