// The mouse on the real viewer: a drag with each button sets the model moving (it keeps moving
// after the release), R stops it where it is, and a drag that leaves the window still ends when
// the button comes up outside it.
#include "tests/support/e2e_support.h"

namespace {

const int grey = 85;

// Opens the run folder's sample model with M and the file dialog, and waits until it shows.
bool open_sample(E2eApp* app, const std::string& model) {
    if (!e2e_focus(app) || !e2e_key("m") || !e2e_file_dialog("Open Model", model)) return false;
    return e2e_wait_until(
        [app]() {
            E2eImage view;
            if (!e2e_view_shot(app, &view, "opened")) return false;
            const E2eRect box = e2e_bounds_not_color(view, grey, grey, grey, 2);
            return box.width * box.height > 100;
        },
        10000, 200);
}

// Two screenshots `gap_ms` apart: the number of pixels that changed in between.
long change_over(E2eApp* app, int gap_ms, const std::string& label) {
    E2eImage a, b;
    if (!e2e_view_shot(app, &a, label + "_a")) return -1;
    e2e_sleep_ms(gap_ms);
    if (!e2e_view_shot(app, &b, label + "_b")) return -1;
    return e2e_count_differences(a, b, 8);
}

bool still(E2eApp* app, const std::string& label) { return change_over(app, 400, label) == 0; }

} // namespace

class Input : public E2eTest {};

TEST_F(Input, DragsSetTheModelMovingAndRStopsIt) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string model = e2e_sample_model(&app);
    if (model.empty()) GTEST_SKIP() << "the sample folder holds no model to drag";
    ASSERT_TRUE(open_sample(&app, model));
    EXPECT_TRUE(still(&app, "before"));

    // Left turns, right zooms (vertical movement only), middle pans. The distances are small:
    // speeds are per frame and the viewer renders as fast as it can.
    struct Case {
        const char* name;
        int button, dx, dy;
    };
    const Case cases[] = {{"rotate", 1, 0, -60}, {"zoom", 3, 0, 4}, {"pan", 2, 2, 0}};
    const int cx = app.view.width / 2, cy = app.view.height / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(e2e_drag(&app, c.button, cx, cy, cx + c.dx, cy + c.dy, 4));
        EXPECT_GT(change_over(&app, 300, std::string(c.name) + "_moving"), 20);
        ASSERT_TRUE(e2e_key("r"));
        EXPECT_TRUE(e2e_wait_until([&]() { return still(&app, std::string(c.name) + "_stopped"); }, 3000, 100));
    }
}

TEST_F(Input, DragEndsWhenReleasedOutsideTheWindow) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string model = e2e_sample_model(&app);
    if (model.empty()) GTEST_SKIP() << "the sample folder holds no model to drag";
    ASSERT_TRUE(open_sample(&app, model));

    // Out through the right edge, released there: the moves outside still count (the model
    // turns), and the release ends the drag.
    const int cy = app.view.height / 2;
    ASSERT_TRUE(e2e_drag(&app, 1, app.view.width - 40, cy, app.view.width + 60, cy + 30, 6));
    EXPECT_GT(change_over(&app, 300, "turning"), 20);
    ASSERT_TRUE(e2e_key("r"));
    ASSERT_TRUE(e2e_wait_until([&]() { return still(&app, "stopped"); }, 3000, 100));

    // With no button down, moving across the view changes nothing.
    ASSERT_TRUE(e2e_mouse_move(app.view.x + 20, app.view.y + cy));
    ASSERT_TRUE(e2e_mouse_move(app.view.x + app.view.width - 20, app.view.y + cy + 40));
    EXPECT_TRUE(still(&app, "hover"));
}

// On a scaled screen the view's size and the cursor are both in device pixels: the frame fills
// the whole view, and a drag inside it turns the model as on a plain screen. (The test screen is
// too small for the window at 2x.)
TEST_F(Input, DragsOnAScaledScreen) {
    setenv("QT_SCALE_FACTOR", "1.25", 1);
    const bool started = e2e_start(&app);
    unsetenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(started);
    const std::string model = e2e_sample_model(&app);
    if (model.empty()) GTEST_SKIP() << "the sample folder holds no model to drag";
    ASSERT_TRUE(open_sample(&app, model));
    E2eImage view;
    ASSERT_TRUE(e2e_view_shot(&app, &view, "scaled"));
    const E2eRect corner = {view.width - 8, view.height - 8, 8, 8};
    EXPECT_EQ(e2e_count_color(view, corner, grey, grey, grey, 2), 64); // cleared to the corner

    const int cx = app.view.width / 2, cy = app.view.height / 2;
    ASSERT_TRUE(e2e_drag(&app, 1, cx, cy, cx, cy - 60, 4));
    EXPECT_GT(change_over(&app, 300, "turning"), 20);
    ASSERT_TRUE(e2e_key("r"));
    EXPECT_TRUE(e2e_wait_until([&]() { return still(&app, "stopped"); }, 3000, 100));
}
