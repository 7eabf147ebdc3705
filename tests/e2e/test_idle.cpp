// The idle viewer: none of its frames while it is minimised, and none while what it shows stands
// still; it then sleeps until the desktop has something for it, and still answers a close request.
#include <cstdio>

#include "tests/support/e2e_support.h"

namespace {

const int grey = 85;

// Share of one core used over `milliseconds`, -1 when it cannot be read.
double cpu_share(E2eApp* app, int milliseconds) {
    const double start = e2e_cpu_seconds(app);
    e2e_sleep_ms(milliseconds);
    const double end = e2e_cpu_seconds(app);
    if (start < 0 || end < 0) return -1.0;
    return (end - start) / (milliseconds / 1000.0);
}

} // namespace

class Idle : public E2eTest {};

TEST_F(Idle, AMinimisedViewerSleepsAndStillQuitsOnRequest) {
    ASSERT_TRUE(e2e_start(&app));
    const double shown = cpu_share(&app, 2000);
    ASSERT_GE(shown, 0.0);

    ASSERT_TRUE(e2e_minimize(&app));
    e2e_sleep_ms(500);
    const double minimised = cpu_share(&app, 2000);
    fprintf(stderr, "processor use: %.2f of a core shown, %.2f minimised\n", shown, minimised);
    ASSERT_GE(minimised, 0.0);
    EXPECT_LT(minimised, 0.20);

    // Restored, it draws again: the view comes back grey.
    ASSERT_TRUE(e2e_restore(&app));
    EXPECT_TRUE(e2e_wait_until(
        [&]() {
            E2eImage view;
            return e2e_view_shot(&app, &view, "restored") &&
                   e2e_count_color(view, e2e_whole(view), grey, grey, grey, 1) ==
                       static_cast<long>(view.width) * view.height;
        },
        5000, 200));

    // Minimised again, the close request wakes it and it ends as usual.
    ASSERT_TRUE(e2e_minimize(&app));
    e2e_sleep_ms(300);
    ASSERT_TRUE(e2e_close_window(app.window));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    EXPECT_EQ(app.exit_code, 0);
    const std::vector<std::string> lines = e2e_log_lines(&app);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("mFPS ", 0), 0u);
}

// A model that stands still (the viewer opens it paused, the camera at rest) is drawn once and
// then left alone: the run draws a handful of frames however long it lasts, a key that changes
// the view draws one more, and the exit statistics still report the whole run's length.
TEST_F(Idle, AStillWindowDrawsNothingUntilSomethingChanges) {
    ASSERT_TRUE(e2e_start(&app, {"players/sample"}));
    const double still = cpu_share(&app, 3000);
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_menu("v", "t")); // the Text switch: the overlay's lines appear, and stay
    E2eImage view;
    EXPECT_TRUE(e2e_wait_until(
        [&]() {
            return e2e_view_shot(&app, &view, "text") &&
                   e2e_count_color(view, E2eRect{0, 0, view.width, view.height / 8}, 255, 255, 255, 40) > 20;
        },
        5000, 200));
    e2e_sleep_ms(1000);
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    fprintf(stderr, "processor use of a still window: %.3f of a core\n", still);
    const std::vector<std::string> lines = e2e_log_lines(&app);
    ASSERT_GE(lines.size(), 2u);
    int frames = 0;
    float seconds = 0;
    ASSERT_EQ(sscanf(lines[lines.size() - 2].c_str(), "nrtotalframes %d fTime %f", &frames, &seconds), 2);
    EXPECT_GE(seconds, 4.0f);
    // The first frame, a few for the desktop's exposes and focus changes, one for the switch, and
    // with the overlay on one a second for its frame rate.
    EXPECT_GE(frames, 2);
    EXPECT_LE(frames, 15);
}
