// The real viewer with files laid out as a game holds them: a player whose .skin files name
// another player's images by game path, a .jpg where the folder has the .tga, mesh names in other
// letters, a shader, and lines without a final line break; and an MD3 model whose shader names
// lead to images elsewhere in the game. Both show their images, not the checkerboard.
#include "tests/support/e2e_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int BG = 85; // the background grey after start-up

class GameImages : public E2eTest {
protected:
    E2eImage shot(const std::string& label) {
        e2e_sleep_ms(400);
        E2eImage image;
        EXPECT_TRUE(e2e_view_shot(&app, &image, label));
        return image;
    }
    void copy(const std::string& from, const std::string& to) {
        const fs::path target = fs::path(app.dir) / "baseq3" / to;
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(app.dir) / from, target, fs::copy_options::overwrite_existing);
    }
    void write(const std::string& to, const std::string& text) {
        const fs::path target = fs::path(app.dir) / "baseq3" / to;
        fs::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << text;
    }
};

bool grey(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) <= 12; } // the checkerboard
bool yellow(int r, int g, int b) { return r > b + 80 && g > b + 80; } // lantern_glass.jpg
bool brown(int r, int g, int b) { return r > g + 25 && g > b + 20; }  // lantern_base.tga
bool blue(int r, int g, int b) { return b > r + 60 && b > g + 60; }   // legs.tga
bool red(int r, int g, int b) { return r > g + 80 && r > b + 80; }    // torso.tga
bool green(int r, int g, int b) { return g > r + 70 && g > b + 70; }  // head.jpg

} // namespace

TEST_F(GameImages, PlayerAndModelShowTheImagesTheirNamesLeadTo) {
    ASSERT_TRUE(e2e_start(&app));
    // baseq3/models/players/p2 borrows the images of baseq3/models/players/sample.
    for (const char* f : {"legs.tga", "belt.tga", "torso.tga", "arms.jpg", "head.jpg", "visor.tga"})
        copy("players/sample/" + std::string(f), "models/players/sample/" + std::string(f));
    for (const char* f : {"lower.md3", "upper.md3", "head.md3", "animation.cfg"})
        copy("players/sample/" + std::string(f), "models/players/p2/" + std::string(f));
    copy("players/sample/belt.tga", "models/players/p2/belt.tga");
    copy("players/sample/torso.tga", "textures/p2/red.tga");
    write("scripts/p2.shader", "models/players/p2/torso\n{\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap textures/p2/red.tga\n\t}\n}\n");
    write("models/players/p2/lower_default.skin",
          "tag_torso,\nl_legs,models/players/sample/legs.tga\nL_Belt,models/players/p2/belt.jpg\n");
    write("models/players/p2/upper_default.skin", "u_torso,models/players/p2/torso\nU_ARMS,\"models/players/sample/arms.jpg\"");
    write("models/players/p2/head_default.skin", "h_head,models/players/sample/head\nh_visor,models/players/sample/visor.tga");
    // The lantern in baseq3/models/mapobjects: its shader names (models/sorva/lantern_base, _glass)
    // lead to images by game path and through a shader script.
    copy("lantern.md3", "models/mapobjects/lantern.md3");
    copy("lantern_base.tga", "models/sorva/lantern_base.tga");
    copy("lantern_glass.jpg", "textures/glass/pane.jpg");
    write("scripts/lantern.shader", "models/sorva/lantern_glass\n{\n\t{\n\t\tclampmap textures/glass/pane.jpg\n\t}\n}\n");

    const std::string folder = app.dir + "/baseq3/models/players/p2";
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("d"));
    ASSERT_TRUE(e2e_file_dialog("Select a directory to q3_player:", folder));
    const E2eImage player = shot("player");
    const long area = e2e_model_pixels(player);
    ASSERT_GT(area, static_cast<long>(player.width) * player.height / 50);
    EXPECT_GT(e2e_count_hue(player, blue), area / 10) << "the legs, from the other player's folder";
    EXPECT_GT(e2e_count_hue(player, red), area / 10) << "the torso, through the shader";
    EXPECT_GT(e2e_count_hue(player, green), area / 40) << "the head, named without extension";
    EXPECT_LT(e2e_count_hue(player, grey), area / 20) << "a part left on the checkerboard";

    const std::string lantern = app.dir + "/baseq3/models/mapobjects/lantern.md3";
    ASSERT_TRUE(e2e_focus(&app) && e2e_key("m") && e2e_file_dialog("Open Model", lantern));
    const E2eImage single = shot("lantern");
    const long lantern_area = e2e_model_pixels(single);
    ASSERT_GT(lantern_area, static_cast<long>(single.width) * single.height / 50);
    EXPECT_GT(e2e_count_hue(single, yellow), lantern_area / 4) << "the glass, through the shader";
    EXPECT_GT(e2e_count_hue(single, brown), lantern_area / 10) << "the base, by game path";
    EXPECT_EQ(e2e_count_hue(single, blue) + e2e_count_hue(single, red), 0);
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("f", "x") && e2e_wait_exit(&app, 10000));

    const std::vector<std::string> log = e2e_log_lines(&app);
    const std::string root = app.dir + "/baseq3";
    for (const std::string& line : {"loading tga texture " + root + "/models/players/sample/legs.tga ....",
                                    "loading tga texture " + root + "/models/players/p2/belt.tga ....",
                                    "loading tga texture " + root + "/textures/p2/red.tga ....",
                                    "loading jpg texture " + root + "/models/players/sample/arms.jpg ....",
                                    "loading tga texture " + root + "/models/players/sample/visor.tga ....",
                                    "loading jpg texture " + root + "/textures/glass/pane.jpg ...."})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    for (const std::string& line : log) EXPECT_EQ(line.rfind("ERROR:", 0), std::string::npos) << line;
}
