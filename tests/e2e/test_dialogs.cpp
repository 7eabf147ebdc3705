// The modal dialogs of the real viewer: the About box closes only by its button, the view is
// repainted (a nested frame) while a dialog is up, and the colour chooser sets the background.
#include <algorithm>

#include "tests/support/e2e_support.h"

namespace {

const int grey = 85;
const char* const about_title = "^About Sorva \\.\\.\\.$";

long grey_pixels(const E2eImage& view) { return e2e_count_color(view, e2e_whole(view), grey, grey, grey, 1); }

} // namespace

class Dialogs : public E2eTest {};

TEST_F(Dialogs, AboutBoxClosesOnlyByItsButton) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_menu("a", ""));
    ASSERT_TRUE(e2e_wait_window(about_title, 5000));
    const std::string about = e2e_find_visible(about_title);

    // Escape and the close box ask to cancel, which the box does not handle.
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_close_window(about));
    e2e_sleep_ms(500);
    EXPECT_TRUE(e2e_window_visible(about_title));
    EXPECT_TRUE(e2e_running(&app));

    // Enter presses "&Ok", the default button with the focus.
    ASSERT_TRUE(e2e_key("Return"));
    EXPECT_TRUE(e2e_wait_window_gone(about_title, 5000));

    // The keyboard is back with the viewer.
    ASSERT_TRUE(e2e_key("Escape"));
    EXPECT_TRUE(e2e_wait_exit(&app, 10000));
    EXPECT_EQ(app.exit_code, 0);
}

// While a dialog runs its own loop the viewer renders only when the window needs repainting:
// moving the box off the view must leave a freshly drawn grey view, not the box's remains.
TEST_F(Dialogs, ViewIsRepaintedUnderAModalDialog) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_menu("a", ""));
    ASSERT_TRUE(e2e_wait_window(about_title, 5000));
    const std::string about = e2e_find_visible(about_title);
    E2eImage covered;
    ASSERT_TRUE(e2e_view_shot(&app, &covered, "covered"));
    ASSERT_LT(grey_pixels(covered), static_cast<long>(covered.width) * covered.height * 9 / 10);

    ASSERT_EQ(e2e_run("xdotool windowmove --sync " + about + " " + std::to_string(app.frame.x + app.frame.width + 20) +
                      " " + std::to_string(app.frame.y)),
              0);
    EXPECT_TRUE(e2e_wait_until(
        [&]() {
            E2eImage view;
            return e2e_view_shot(&app, &view, "uncovered") &&
                   grey_pixels(view) == static_cast<long>(view.width) * view.height;
        },
        5000, 200));
    EXPECT_TRUE(e2e_window_visible(about_title));
}

// "&Background Color" runs the chooser on the background; typing a colour and confirming it
// repaints the view in that colour (255 of 256: the components are divided by 256).
TEST_F(Dialogs, ColorChooserSetsTheBackground) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_menu("o", "b"));
    ASSERT_TRUE(e2e_wait_window("^Select Colou?r$", 5000));
    e2e_sleep_ms(300);
    ASSERT_TRUE(e2e_key("alt+h ctrl+a"));
    ASSERT_TRUE(e2e_type("#ff0000"));
    ASSERT_TRUE(e2e_key("Return"));
    ASSERT_TRUE(e2e_wait_window_gone("^Select Colou?r$", 5000));
    EXPECT_TRUE(e2e_wait_until(
        [&]() {
            E2eImage view;
            return e2e_view_shot(&app, &view, "red") &&
                   e2e_count_color(view, e2e_whole(view), 254, 0, 0, 1) == static_cast<long>(view.width) * view.height;
        },
        5000, 200));

    // Cancelling leaves the colour as it is.
    ASSERT_TRUE(e2e_menu("o", "b"));
    ASSERT_TRUE(e2e_wait_window("^Select Colou?r$", 5000));
    e2e_sleep_ms(300);
    ASSERT_TRUE(e2e_key("alt+h ctrl+a"));
    ASSERT_TRUE(e2e_type("#0000ff"));
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_window_gone("^Select Colou?r$", 5000));
    e2e_sleep_ms(300);
    E2eImage view;
    ASSERT_TRUE(e2e_view_shot(&app, &view, "still_red"));
    EXPECT_EQ(e2e_count_color(view, e2e_whole(view), 254, 0, 0, 1), static_cast<long>(view.width) * view.height);
}

// The folder browser of "Open &Q3Player" (key D): a folder typed into it comes back with its name
// and its full path, and the player in it is shown.
TEST_F(Dialogs, FolderBrowserOpensAPlayerDirectory) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string folder = app.dir + "/players/sample";
    if (e2e_read_lines(folder + "/lower_default.skin").empty()) GTEST_SKIP() << "the sample folder holds no player";
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("d"));
    ASSERT_TRUE(e2e_file_dialog("Select a directory to q3_player:", folder));
    EXPECT_TRUE(e2e_wait_until(
        [&]() {
            E2eImage view;
            return e2e_view_shot(&app, &view, "player") && grey_pixels(view) < static_cast<long>(view.width) * view.height;
        },
        5000, 200));
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    const std::vector<std::string> lines = e2e_log_lines(&app);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "loading player directory sample " + folder + " ...."), lines.end());
}
