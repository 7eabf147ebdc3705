// The idle viewer: frames back to back while the window can be seen, none while it is minimised;
// it then sleeps until the desktop has something for it, and still answers a close request.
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
