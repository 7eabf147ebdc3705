// The real viewer's window: the 640 x 480 borderless window of "-fullscreen", and a resize that
// moves the viewport with the window (the picture keeps its place relative to the view).
#include "tests/support/e2e_support.h"

namespace {

const int grey = 85;

bool all_grey(E2eApp* app, const std::string& label) {
    E2eImage view;
    return e2e_view_shot(app, &view, label) &&
           e2e_count_color(view, e2e_whole(view), grey, grey, grey, 1) == static_cast<long>(view.width) * view.height;
}

} // namespace

class Window : public E2eTest {};

// "-fullscreen" anywhere on the command line: a popup window at 0, 0, 640 x 480, still with its
// menu bar. Where the display offers no 640 x 480 mode (Xvfb) the viewer runs on regardless.
TEST_F(Window, FullscreenIsABorderlessWindowWithItsMenuBar) {
    ASSERT_TRUE(e2e_start(&app, {"--x-fullscreenish"}));
    EXPECT_EQ(app.frame.x, 0);
    EXPECT_EQ(app.frame.y, 0);
    EXPECT_EQ(app.frame.width, 640);
    EXPECT_EQ(app.frame.height, 480);
    EXPECT_GE(app.view.y - app.frame.y, 15); // the menu bar
    EXPECT_EQ(app.view.width, 640);
    EXPECT_TRUE(e2e_wait_until([&]() { return all_grey(&app, "fullscreen"); }, 5000, 200));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    EXPECT_EQ(app.exit_code, 0);
    const std::vector<std::string> lines = e2e_log_lines(&app);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("mFPS ", 0), 0u);
}

TEST_F(Window, ResizeMovesTheViewportWithTheWindow) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string model = e2e_sample_model(&app);
    if (model.empty()) GTEST_SKIP() << "the sample folder holds no model to look at";
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("m"));
    ASSERT_TRUE(e2e_file_dialog("Open Model", model));

    // Where the model sits, as fractions of the view's width and height.
    auto place = [&](const std::string& label, double* fx, double* fy) {
        return e2e_wait_until(
            [&]() {
                E2eImage view;
                if (!e2e_view_shot(&app, &view, label)) return false;
                const E2eRect box = e2e_bounds_not_color(view, grey, grey, grey, 2);
                if (box.width * box.height < 100) return false;
                *fx = (box.x + box.width / 2.0) / view.width;
                *fy = (box.y + box.height / 2.0) / view.height;
                return true;
            },
            10000, 200);
    };
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(place("before", &x0, &y0));

    ASSERT_EQ(e2e_run("xdotool windowsize --sync " + app.window + " 640 360"), 0);
    ASSERT_TRUE(e2e_wait_until(
        [&]() { return e2e_find_window(&app, 2000) && app.view.width == 640; }, 5000, 200));
    e2e_sleep_ms(300);
    ASSERT_TRUE(place("after", &x1, &y1));
    // A viewport left at the old size would put the model in the lower-left part instead.
    EXPECT_NEAR(x1, x0, 0.04);
    EXPECT_NEAR(y1, y0, 0.04);
}

// Docks and task bars match the window to its desktop entry by the X class it carries: the entry's
// StartupWMClass must name it.
TEST_F(Window, TheWindowClassIsTheOneTheDesktopEntryNames) {
    std::string startup_class;
    for (const std::string& line : e2e_read_lines(std::string(SORVA_SOURCE_DIR) + "/data/io.github.sorva.Sorva.desktop"))
        if (line.rfind("StartupWMClass=", 0) == 0) startup_class = line.substr(15);
    ASSERT_FALSE(startup_class.empty()) << "the desktop entry names no StartupWMClass";
    ASSERT_TRUE(e2e_start(&app));
    std::string out;
    ASSERT_EQ(e2e_run("xprop -id " + app.window + " WM_CLASS", &out), 0);
    // WM_CLASS(STRING) = "instance", "class"
    const size_t comma = out.rfind(", \"");
    ASSERT_NE(comma, std::string::npos) << out;
    const std::string window_class = out.substr(comma + 3, out.find('"', comma + 3) - (comma + 3));
    EXPECT_EQ(window_class, startup_class) << out;
}
