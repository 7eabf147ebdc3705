// The real viewer with games laid out as the engines find them: a mod's model textured from its
// base game (--game), an MD2 whose own skin is a PNG, a shader naming another image than the file
// of its name, and a Quake 1 model coloured by its game's palette, or, away from any game, by the
// viewer's own with a line saying so. With SORVA_SHOTS_DIR set, each view is also kept there as a
// PNG.
#include "tests/support/e2e_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tests/support/game_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(aw::write(path.string(), bytes));
}


bool yellow(int r, int g, int b) { return r > b + 80 && g > b + 80; } // lantern_glass.jpg
bool brown(int r, int g, int b) { return r > g + 25 && g > b + 20; }  // lantern_base.tga
bool blue(int r, int g, int b) { return b > r + 60 && b > g + 60; }
bool green(int r, int g, int b) { return g > r + 60 && g > b + 60; }
bool red(int r, int g, int b) { return r > g + 80 && r > b + 80; }
bool amber(int r, int g, int b) { return r >= 200 && g >= 120 && g <= 220 && b <= 110; }

class GameLookupE2e : public E2eTest {
protected:
    E2eImage shot(const std::string& label) {
        e2e_sleep_ms(500);
        E2eImage image;
        EXPECT_TRUE(e2e_view_shot(&app, &image, label));
        // Kept as a PNG for whoever asked for the pictures.
        if (const char* keep = std::getenv("SORVA_SHOTS_DIR")) {
            fs::create_directories(keep);
            const std::string ppm = app.dir + "/" + label + ".ppm";
            if (e2e_write_ppm(ppm, image))
                e2e_run("convert " + e2e_quote(ppm) + " " + e2e_quote(std::string(keep) + "/" + label + ".png"));
        }
        return image;
    }
    bool open_model(const std::string& path) {
        return e2e_focus(&app) && e2e_key("m") && e2e_file_dialog("Open Model", path);
    }
    bool quit() { return e2e_focus(&app) && e2e_menu("f", "x") && e2e_wait_exit(&app, 10000); }
    TempDir games; // the games, beside the run folder
};

} // namespace

TEST_F(GameLookupE2e, AModsModelIsTexturedFromTheBaseGame) {
    ASSERT_FALSE(games.path.empty());
    const fs::path base = games.path / "base", mod = games.path / "mod";
    write(base / "pak0.pk3", lantern_base_game_pk3());
    write(mod / "models/mapobjects/lantern.md3", sample_bytes("lantern.md3"));
    ASSERT_TRUE(e2e_start(&app, {"--game", base.string()}));
    ASSERT_TRUE(open_model((mod / "models/mapobjects/lantern.md3").string()));
    const E2eImage view = shot("mod_model_from_base_game");
    const long area = e2e_model_pixels(view);
    ASSERT_GT(area, static_cast<long>(view.width) * view.height / 50);
    EXPECT_GT(e2e_count_hue(view, yellow), area / 4) << "the glass, through the base game's shader";
    EXPECT_GT(e2e_count_hue(view, brown), area / 10) << "the base, from the base game's archive";
    ASSERT_TRUE(quit());
    // Only the cap names an image no game has.
    const std::vector<std::string> log = e2e_log_lines(&app);
    for (const std::string& line : log) {
        if (line.find("not found") == std::string::npos) continue;
        EXPECT_EQ(line.find("image models/sorva/lantern_cap "), 0u) << line;
    }
}

TEST_F(GameLookupE2e, AnMd2ShowsItsPngSkinAndAShaderItsOwnImage) {
    ASSERT_FALSE(games.path.empty());
    // The MD2 names models/q2/skin.pcx; the game has skin.png only.
    const fs::path q2 = games.path / "baseq2";
    write(q2 / "models/q2/tris.md2", sample_bytes("models/q2/sample.md2"));
    std::vector<uint16_t> rgb;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) rgb.insert(rgb.end(), {40, static_cast<uint16_t>((x / 8 + y / 8) % 2 ? 230 : 150), 40});
    FixturePng options;
    options.color_type = 2;
    write(q2 / "models/q2/skin.png", fixture_encode_png(rgb.data(), 64, 64, options));
    // The lantern's glass: a file of the shader's name (yellow) and the shader naming a blue one.
    const fs::path q3 = games.path / "baseq3";
    write(q3 / "models/mapobjects/lantern.md3", sample_bytes("lantern.md3"));
    write(q3 / "models/sorva/lantern_base.tga", sample_bytes("lantern_base.tga"));
    write(q3 / "models/sorva/lantern_glass.jpg", sample_bytes("lantern_glass.jpg"));
    write(q3 / "textures/glass/blue.tga", one_colour_tga(30, 60, 230, 32));
    const std::string script = "models/sorva/lantern_glass\n{\n\t{\n\t\tmap textures/glass/blue.tga\n\t}\n}\n";
    write(q3 / "scripts/glass.shader", std::vector<uint8_t>(script.begin(), script.end()));

    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(open_model((q2 / "models/q2/tris.md2").string()));
    const E2eImage md2 = shot("md2_png_skin");
    const long md2_area = e2e_model_pixels(md2);
    ASSERT_GT(md2_area, static_cast<long>(md2.width) * md2.height / 50);
    EXPECT_GT(e2e_count_hue(md2, green), md2_area / 2) << "the PNG skin";

    ASSERT_TRUE(open_model((q3 / "models/mapobjects/lantern.md3").string()));
    const E2eImage lantern = shot("shader_naming_another_image");
    const long area = e2e_model_pixels(lantern);
    ASSERT_GT(area, static_cast<long>(lantern.width) * lantern.height / 50);
    EXPECT_GT(e2e_count_hue(lantern, blue), area / 4) << "the glass, from the shader's image";
    EXPECT_LT(e2e_count_hue(lantern, yellow), area / 50) << "the file of the shader's name";
    EXPECT_GT(e2e_count_hue(lantern, brown), area / 10);
    ASSERT_TRUE(quit());
    const std::vector<std::string> log = e2e_log_lines(&app);
    const std::string png = "loading png texture " + (q2 / "models/q2/skin.png").string() + " ....";
    EXPECT_NE(std::find(log.begin(), log.end(), png), log.end()) << png;
}

TEST_F(GameLookupE2e, AQuakeModelTakesItsGamesPaletteElseSaysSo) {
    ASSERT_FALSE(games.path.empty());
    // A palette of reds only, in the game's .pak beside the model's folder.
    std::vector<uint8_t> reds(768, 0);
    for (int i = 0; i < 256; i++) reds[3 * i] = static_cast<uint8_t>(140 + i / 3);
    const fs::path id1 = games.path / "quake/id1";
    write(id1 / "pak0.pak", aw::pak({aw::stored("gfx/palette.lmp", reds)}));
    write(id1 / "progs/sample.mdl", sample_bytes("models/q1/sample.mdl"));
    write(games.path / "elsewhere/sample.mdl", sample_bytes("models/q1/sample.mdl"));

    // Started away from the sample folder's palette.lmp: the viewer's own is the installed one.
    app.start_dir = (games.path / "elsewhere").string();
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(open_model((id1 / "progs/sample.mdl").string()));
    const E2eImage in_game = shot("mdl_in_quake_tree");
    const long area = e2e_model_pixels(in_game);
    ASSERT_GT(area, static_cast<long>(in_game.width) * in_game.height / 50);
    EXPECT_GT(e2e_count_hue(in_game, red), area * 3 / 4) << "the game's palette";
    EXPECT_EQ(e2e_count_hue(in_game, amber), 0);

    ASSERT_TRUE(open_model((games.path / "elsewhere/sample.mdl").string()));
    const E2eImage away = shot("mdl_away_from_any_game");
    EXPECT_GT(e2e_count_hue(away, yellow), e2e_model_pixels(away) / 4) << "the viewer's own palette";
    EXPECT_GT(e2e_count_hue(away, amber), 30) << "the line saying the colours are not the game's";
    ASSERT_TRUE(quit());
    const std::vector<std::string> log = e2e_read_lines(app.start_dir + "/sorva_debug.txt");
    EXPECT_NE(std::find(log.begin(), log.end(), "palette: " + (id1 / "pak0.pak/gfx/palette.lmp").string()), log.end());
}
