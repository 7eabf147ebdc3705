// The real viewer from start to exit: its window, menu bar and grey view, the ways to quit, the
// debug log of a whole run, the frame rate it renders at, and its first frame.
#include <cstdio>
#include <regex>

#include "tests/support/e2e_support.h"
#include "tests/support/temp_dir.h"

namespace {

const int grey = 85; // the background: 85/256 of full intensity, cleared every frame

// The log of a run that opened nothing: the start-up block, then (after one empty line) the
// exit statistics as its last two lines.
void expect_whole_run_log(const std::vector<std::string>& lines) {
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Sorva Build 123");
    EXPECT_EQ(lines[1].rfind("...detecting CPU, found ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" CPUs "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("GL_VENDOR: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("GL_RENDERER: ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("GL_VERSION: ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("GL_EXTENSIONS: ", 0), 0u) << lines[5];
    const size_t n = lines.size();
    EXPECT_EQ(lines[n - 3], "");
    EXPECT_TRUE(std::regex_match(lines[n - 2], std::regex(R"(nrtotalframes \d+ fTime \d+\.\d)"))) << lines[n - 2];
    EXPECT_TRUE(std::regex_match(lines[n - 1], std::regex(R"(mFPS \d+\.\d)"))) << lines[n - 1];
}

bool view_is_grey(E2eApp* app, const std::string& label) {
    E2eImage view;
    if (!e2e_view_shot(app, &view, label)) return false;
    return e2e_count_color(view, e2e_whole(view), grey, grey, grey, 1) == static_cast<long>(view.width) * view.height;
}

} // namespace

class Startup : public E2eTest {};

TEST_F(Startup, ShowsWindowWithMenuBarAndGreyView) {
    ASSERT_TRUE(e2e_start(&app));
    // 400 x 500 outside; without a window manager there is no frame, so that is the window.
    EXPECT_LE(app.frame.width, 400);
    EXPECT_GE(app.frame.width, 360);
    EXPECT_LE(app.frame.height, 500);
    EXPECT_GE(app.frame.height, 440);
    // The view fills the window below the menu bar.
    EXPECT_EQ(app.view.x, app.frame.x);
    EXPECT_EQ(app.view.width, app.frame.width);
    EXPECT_EQ(app.view.y + app.view.height, app.frame.y + app.frame.height);
    const int bar_height = app.view.y - app.frame.y;
    EXPECT_GE(bar_height, 15);

    EXPECT_TRUE(e2e_wait_until([&]() { return view_is_grey(&app, "grey"); }, 5000, 200));

    // The bar shows its labels: dark text on the bar's light background.
    E2eImage window;
    ASSERT_TRUE(e2e_window_shot(&app, &window, "window"));
    long dark = 0;
    for (int y = 0; y < bar_height; y++)
        for (int x = 0; x < window.width; x++)
            if (window.at(x, y)[0] < 100) dark++;
    EXPECT_GT(dark, 100);
}

// Each popup of the bar opens by its mnemonic and covers part of the view; the plain entries
// "&Texture" and "Ta&gs" open nothing, and "&About" opens the About box.
TEST_F(Startup, MenuBarEntriesOpenByMnemonic) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_wait_until([&]() { return view_is_grey(&app, "start"); }, 5000, 200));
    struct Entry {
        const char* mnemonic;
        bool popup;
    };
    const Entry entries[] = {{"f", true}, {"v", true}, {"c", true}, {"t", false},
                             {"g", false}, {"o", true}};
    int last_left = -1;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.mnemonic);
        ASSERT_TRUE(e2e_menu(entry.mnemonic, ""));
        E2eImage view;
        ASSERT_TRUE(e2e_view_shot(&app, &view, std::string("menu_") + entry.mnemonic));
        const E2eRect covered = e2e_bounds_not_color(view, grey, grey, grey, 1);
        if (entry.popup) {
            EXPECT_GT(covered.width * covered.height, 2000);
            // Popups open under their labels, left to right in bar order.
            EXPECT_GT(covered.x, last_left);
            last_left = covered.x;
            ASSERT_TRUE(e2e_key("Escape"));
        } else {
            EXPECT_EQ(covered.width, 0);
        }
        EXPECT_TRUE(e2e_wait_until([&]() { return view_is_grey(&app, "closed"); }, 3000, 100));
    }
    // "&Option" sits at the right end of the bar.
    EXPECT_GT(last_left, app.view.width / 2);

    ASSERT_TRUE(e2e_menu("a", ""));
    EXPECT_TRUE(e2e_wait_window("^About Sorva \\.\\.\\.$", 5000));
}

// Escape, E and X quit at once, and so do "e&Xit" and the close box (through the close request).
// Every way ends in the same shutdown: exit code 0 and the exit statistics at the log's end.
TEST_F(Startup, EveryWayToQuitEndsTheRunCleanly) {
    struct Way {
        const char* name;
        const char* keys; // null: the close box
    };
    const Way ways[] = {{"Escape", "Escape"}, {"E", "e"}, {"shift X", "shift+x"}, {"eXit", "alt+f"},
                        {"close box", nullptr}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(e2e_start(&app));
        ASSERT_TRUE(e2e_wait_until([&]() { return view_is_grey(&app, "before"); }, 5000, 200));
        if (!way.keys) {
            ASSERT_TRUE(e2e_close_window(app.window));
        } else if (std::string(way.keys) == "alt+f") {
            ASSERT_TRUE(e2e_menu("f", "x"));
        } else {
            ASSERT_TRUE(e2e_key(way.keys));
        }
        ASSERT_TRUE(e2e_wait_exit(&app, 10000)) << "still running or crashed";
        EXPECT_EQ(app.exit_code, 0);
        expect_whole_run_log(e2e_log_lines(&app));
        if (HasFailure()) return; // the run folder stays for the artifacts
        e2e_remove_dir(&app);
    }
}

// A run of about five seconds with the view turning: while it turns, frames come back to back,
// with no cap and no waiting, and the log reports them. The figure is printed for the record.
// (A view that stands still draws nothing: see the idle tests.)
TEST_F(Startup, RendersContinuouslyWhileTheViewTurnsAndReportsFrameRate) {
    ASSERT_TRUE(e2e_start(&app));
    // A left drag leaves the camera turning at the speed of its last step.
    ASSERT_TRUE(e2e_drag(&app, 1, app.view.width / 2, app.view.height / 2, app.view.width / 2 + 40,
                         app.view.height / 2 + 30));
    e2e_sleep_ms(5000);
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    const std::vector<std::string> lines = e2e_log_lines(&app);
    expect_whole_run_log(lines);
    ASSERT_GE(lines.size(), 2u);
    int frames = 0;
    float seconds = 0;
    ASSERT_EQ(sscanf(lines[lines.size() - 2].c_str(), "nrtotalframes %d fTime %f", &frames, &seconds), 2);
    EXPECT_GE(seconds, 4.0f);
    EXPECT_GE(frames, 50); // even a slow software renderer draws an empty view faster than 10 a second
    const double fps = seconds > 0 ? frames / seconds : 0;
    printf("frames per second under Xvfb at %dx%d: %.1f (%d frames in %.1f s)\n", app.view.width, app.view.height,
           fps, frames, seconds);
    RecordProperty("frames_per_second", static_cast<int>(fps));
}

// The first frame the viewer swaps onto the screen is the model it was asked to open, drawn at
// the window's size: the picture the probe took of that first swap is the view as it stays.
TEST_F(Startup, TheFirstSwappedFrameShowsTheModelAtTheWindowsSize) {
    const TempDir scratch;
    const std::string probe_file = scratch.file("swaps.txt");
    setenv("LD_PRELOAD", SORVA_SWAP_PROBE, 1);
    setenv("SORVA_SWAP_PROBE", probe_file.c_str(), 1);
    const bool started = e2e_start(&app, {"players/sample"});
    unsetenv("LD_PRELOAD");
    unsetenv("SORVA_SWAP_PROBE");
    ASSERT_TRUE(started);
    E2eImage view;
    auto shows_model = [&]() {
        if (!e2e_view_shot(&app, &view, "view")) return false;
        const long all = static_cast<long>(view.width) * view.height;
        return e2e_count_color(view, e2e_whole(view), grey, grey, grey, 1) < all;
    };
    ASSERT_TRUE(e2e_wait_until(shows_model, 5000, 200));
    e2e_sleep_ms(500); // the view stands still from its first frame on
    ASSERT_TRUE(e2e_view_shot(&app, &view, "still"));

    const std::vector<std::string> swaps = e2e_read_lines(probe_file);
    ASSERT_FALSE(swaps.empty());
    int n = 0, width = 0, height = 0;
    long long at = 0;
    ASSERT_EQ(sscanf(swaps[0].c_str(), "swap %d %lld %d %d", &n, &at, &width, &height), 4) << swaps[0];
    EXPECT_EQ(width, view.width);
    EXPECT_EQ(height, view.height);
    E2eImage first;
    ASSERT_TRUE(e2e_read_image(probe_file + ".ppm", &first));
    ASSERT_EQ(first.width, view.width);
    ASSERT_EQ(first.height, view.height);
    const long model = static_cast<long>(first.width) * first.height -
                       e2e_count_color(first, e2e_whole(first), grey, grey, grey, 1);
    EXPECT_GT(model, first.width * first.height / 50) << "the first frame shows no model";
    EXPECT_EQ(e2e_count_differences(first, view, 0), 0) << "the first frame is not the view as it stays";
}
