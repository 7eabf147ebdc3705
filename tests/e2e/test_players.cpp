// The real viewer with generated players and a weapon, as a person uses it: a player whose tags
// carry axes 30 long, drawn at its own size paused and playing; a skin set picked from the
// "&Skins" menu; a tiny weapon that F frames to fill the view.
#include "tests/support/e2e_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/real_player.h"

namespace fs = std::filesystem;

namespace {

constexpr int BG = 85; // the background grey after start-up

class Players : public E2eTest {
protected:
    E2eImage shot(const std::string& label) {
        e2e_sleep_ms(500);
        E2eImage image;
        EXPECT_TRUE(e2e_view_shot(&app, &image, label));
        return image;
    }
    bool open_player(const std::string& dir) {
        return e2e_focus(&app) && e2e_key("d") && e2e_file_dialog("Select a directory to q3_player:", dir);
    }
    bool open_model(const std::string& path) {
        return e2e_focus(&app) && e2e_key("m") && e2e_file_dialog("Open Model", path);
    }
};

// Where the pixels that `pick` accepts lie: rows and columns of their box, image coordinates.
template <class Pick>
E2eRect box_of(const E2eImage& image, Pick pick) {
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (pick(image.at(x, y))) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    return x1 < x0 ? E2eRect{0, 0, 0, 0} : E2eRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// One channel clearly above the other two: the legs' red, the torso's green, the head's blue.
bool dominant(const uint8_t* p, int channel) {
    return p[channel] > p[(channel + 1) % 3] + 25 && p[channel] > p[(channel + 2) % 3] + 25;
}

// An animation.cfg whose every animation runs over frames 0 to 39 at 20 a second.
void write_cfg(const std::string& dir) {
    std::ofstream out(dir + "/animation.cfg");
    out << "sex m\n";
    for (int i = 0; i < 25; i++) out << "0 40 40 20\n";
}

} // namespace

TEST_F(Players, LongTagAxesLeaveTheTorsoAndHeadTheirSizePausedAndPlaying) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string dir = app.dir + "/longtags";
    fs::create_directories(dir);
    ASSERT_TRUE(real_player::write_folder(dir, 30.0f));
    write_cfg(dir);
    ASSERT_TRUE(open_player(dir));
    const E2eImage paused = shot("long_tags_paused");
    ASSERT_TRUE(e2e_focus(&app) && e2e_key("space"));
    const E2eImage playing = shot("long_tags_playing");
    // Legs 24 units tall, torso 20, head 10: so they stand in the picture, one above the other,
    // while the game's rule is kept; tags taken at face value would make the torso 30 times taller.
    for (const E2eImage* image : {&paused, &playing}) {
        const E2eRect legs = box_of(*image, [](const uint8_t* p) { return dominant(p, 0); });
        const E2eRect torso = box_of(*image, [](const uint8_t* p) { return dominant(p, 1); });
        const E2eRect head = box_of(*image, [](const uint8_t* p) { return dominant(p, 2); });
        ASSERT_GT(legs.height, 40);
        EXPECT_NEAR(static_cast<double>(torso.height) / legs.height, 20.0 / 24.0, 0.3);
        EXPECT_NEAR(static_cast<double>(head.height) / legs.height, 10.0 / 24.0, 0.2);
        EXPECT_LT(torso.y, legs.y);
        EXPECT_LT(head.y, torso.y);
    }
    EXPECT_GT(e2e_count_differences(paused, playing, 24), 200); // it does play
}

TEST_F(Players, ASkinSetPickedFromTheSkinsMenuSkinsAllThreeParts) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string dir = app.dir + "/sets";
    fs::copy(app.dir + "/players/sample", dir);
    // The set "red": every part in the torso's image.
    std::ofstream(dir + "/lower_red.skin") << "l_legs,models/players/sample/torso.tga\nl_belt,torso.tga\n";
    std::ofstream(dir + "/upper_red.skin") << "u_torso,torso.tga\nu_arms,torso.tga\n";
    std::ofstream(dir + "/head_red.skin") << "h_head,torso.tga\nh_visor,torso.tga\n";
    ASSERT_TRUE(open_player(dir));
    const E2eImage first = shot("skin_set_default");
    // The menu lists "default" and "red"; it opens on the first.
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("s", "Down") && e2e_key("Return"));
    const E2eImage red = shot("skin_set_red");
    EXPECT_GT(e2e_count_differences(first, red, 24), 500);
    // The menu as it then shows, "red" checked; Return picks "default", where it opens, again.
    E2eImage menu;
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("s", "") && e2e_window_shot(&app, &menu, "skins_menu"));
    ASSERT_TRUE(e2e_key("Return"));
    const E2eImage back = shot("skin_set_default_again");
    EXPECT_LT(e2e_count_differences(first, back, 24), 50);
}

TEST_F(Players, FFramesATinyWeaponToFillFourFifthsOfTheView) {
    ASSERT_TRUE(e2e_start(&app, {"--no-fit"})); // the fixed camera first
    const real_player::Part gun = {"gun.md3", "gun", nullptr, 14, 6, 0.45f, -1.0f, 5.0f};
    const std::string path = app.dir + "/gun.md3";
    ASSERT_TRUE(real_player::write_file(path, real_player::part_md3(gun, 1)));
    ASSERT_TRUE(real_player::write_file(app.dir + "/gun.tga", real_player::skin_tga(1)));
    ASSERT_TRUE(open_model(path));
    auto model = [](const uint8_t* p) {
        return std::abs(p[0] - BG) > 6 || std::abs(p[1] - BG) > 6 || std::abs(p[2] - BG) > 6;
    };
    const E2eRect small = box_of(shot("tiny_weapon"), model);
    ASSERT_GT(small.height, 0);
    EXPECT_LT(std::max(small.width, small.height), 40);

    ASSERT_TRUE(e2e_focus(&app) && e2e_key("f"));
    const E2eImage fitted = shot("tiny_weapon_fitted");
    const E2eRect big = box_of(fitted, model);
    const double want = 0.8 * std::min(fitted.width, fitted.height);
    EXPECT_NEAR(std::max(big.width, big.height), want, 0.05 * want);
    EXPECT_NEAR(big.x + big.width / 2.0, fitted.width / 2.0, 4.0);
    EXPECT_NEAR(big.y + big.height / 2.0, fitted.height / 2.0, 4.0);
}
