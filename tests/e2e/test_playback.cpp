// The real viewer playing the sample player: it opens standing from its animation.cfg, Space sets
// it moving by itself, a second Space stops it, and the "A&nimation" popup plays a picked one.
#include "tests/support/e2e_support.h"

#include <string>
#include <vector>

namespace {

constexpr int BG = 85; // the background grey after start-up

class Playback : public E2eTest {
protected:
    E2eImage shot(const std::string& label) {
        E2eImage image;
        EXPECT_TRUE(e2e_view_shot(&app, &image, label));
        return image;
    }
    bool open_player() {
        return e2e_focus(&app) && e2e_key("d") &&
               e2e_file_dialog("Select a directory to q3_player:", app.dir + "/players/sample") && e2e_sleep_ms(500);
    }
};

} // namespace

TEST_F(Playback, PlayerStandsSpacePlaysItAndASecondSpaceStopsIt) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(open_player());

    const E2eImage standing = shot("standing");
    const E2eRect box = e2e_bounds_not_color(standing, BG, BG, BG, 6);
    ASSERT_GT(box.width, 10);
    EXPECT_GT(box.height, box.width) << "upright, not on the floor of frame 0";
    EXPECT_EQ(e2e_count_differences(standing, shot("still")), 0) << "nothing moves before Space";

    // Playing: the picture keeps changing with no further input.
    ASSERT_TRUE(e2e_key("space"));
    std::vector<E2eImage> playing;
    for (int i = 0; i < 3; i++) {
        e2e_sleep_ms(230);
        playing.push_back(shot("playing" + std::to_string(i)));
    }
    EXPECT_GT(e2e_count_differences(playing[0], playing[1], 24), 100);
    EXPECT_GT(e2e_count_differences(playing[1], playing[2], 24), 100);

    // Paused: it stays as it is.
    ASSERT_TRUE(e2e_key("space"));
    e2e_sleep_ms(300);
    const E2eImage paused = shot("paused");
    e2e_sleep_ms(500);
    EXPECT_EQ(e2e_count_differences(paused, shot("paused_later")), 0);

    // A death picked from the popup plays once and leaves the player on the floor.
    ASSERT_TRUE(e2e_menu("n", "Down Return")); // "&Play", then BOTH_DEATH1
    e2e_sleep_ms(1500);
    const E2eRect lying = e2e_bounds_not_color(shot("dead"), BG, BG, BG, 6);
    EXPECT_GT(lying.width, lying.height);

    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_menu("f", "x"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    const std::vector<std::string> log = e2e_log_lines(&app);
    const std::string section = app.dir + "/players/sample/animation.cfg -----------------------------";
    bool found = false;
    for (size_t i = 0; i + 2 < log.size(); i++)
        if (log[i] == section) found = log[i + 1] == "animations: 25" && log[i + 2] == "legs offset: 22";
    EXPECT_TRUE(found) << "the animation.cfg section";
    for (const std::string& line : log) EXPECT_EQ(line.rfind("ERROR:", 0), std::string::npos) << line;
}
