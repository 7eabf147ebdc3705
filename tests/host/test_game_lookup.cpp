// Lookups of a model opened inside a game: a player opened by game path in the game folder is
// textured as through its archive's path, a mod's model finds what its base game holds, the
// loading lines name the archive, an image named by every part of a player is read once per open,
// and a Quake 1 model takes its game's palette (loose or in a .pak) or says its colours are not
// the game's.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "host/host.h"
#include "host/ui.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "models/palette.h"
#include "platform/headless/headless.h"
#include "tests/support/archive_writer.h"
#include "tests/support/game_fixtures.h"
#include "tests/support/temp_dir.h"
#include "textures/image_origin.h"
#include "textures/shader_lookup.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {


// A 4 x 4 RGB PNG of one colour.
std::vector<uint8_t> png_of(uint16_t r, uint16_t g, uint16_t b) {
    // Sixteen pixels of three samples each, 48 values in all, fill the 4 x 4 image row by row.
    std::vector<uint16_t> samples_rgb;
    for (int i = 0; i < 16; i++) samples_rgb.insert(samples_rgb.end(), {r, g, b});
    FixturePng options;
    // PNG colour type 2 is RGB without alpha, so the encoder has to be given exactly three samples
    // for each pixel.
    options.color_type = 2;
    return fixture_encode_png(samples_rgb.data(), 4, 4, options);
}

// Counts matches that don't overlap, as the search goes on behind the end of the last one. `part`
// must not be empty, or the position would never move on.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
    return n;
}

// Each test works in a temporary folder of its own, with the log written there and an offscreen GL
// context. The tests check two things: the surface slots after an open, and the stretch of log
// text that the open added.
class GameLookup : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the bodies can rely on the folder,
    // the log and the GL context being there.
    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        ASSERT_TRUE(log_open((dir / "sorva_debug.txt").c_str()));
        ASSERT_TRUE(headless_gl_init(64, 64));
        log_error_reset();
    }
    // The model is released first, then the remembered archives and shader scripts, so that the
    // next test can't find anything through this one's folder. The log closes last, after
    // everything that might still write to it.
    void TearDown() override {
        free_model_on_display();
        file_forget_archives();
        shader_lookup_forget();
        log_close();
    }
    // The log is read back through a second stream, so the writer's buffer has to be flushed first
    // or the newest lines would be missing. The whole log is returned; a test notes its size
    // before an open and cuts that many characters off to see only the new lines.
    std::string log_text() {
        std::fflush(log_stream());
        std::ifstream in(dir / "sorva_debug.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // An ASSERT that fails in here leaves only this helper: the test is marked as failed but runs
    // on.
    void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(aw::write(path.string(), bytes));
    }
    // Each surface's mesh and the image bound to it, its path without `prefix`.
    static std::map<std::string, std::string> images(const std::string& prefix = "") {
        std::map<std::string, std::string> out;
        for (int32_t i = 0; i < md3_surface_slots_in_use(); i++) {
            const SurfaceSlot& s = md3_surface_slots[i];
            // Slots without an owner, a surface number or a mesh name hold no surface to report.
            // The map is keyed by mesh name, so of two surfaces with the same name only the later
            // slot would show.
            if (!s.owner || !s.surface_number || !s.mesh_name) continue;
            const std::string path = s.image_path ? s.image_path : "";
            // rfind from position 0 can match only at the very start, which makes it a test for a
            // prefix. With "/t/pak0.pk3/" as the prefix, "/t/pak0.pk3/models/a.tga" becomes
            // "models/a.tga"; a path that starts otherwise is kept whole, so it shows up as a
            // difference.
            out[s.mesh_name] = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
        }
        return out;
    }
    // Must stay above `dir`: members are initialised in the order they are declared, and `dir` is
    // copied out of this one.
    TempWorkDir work;
    fs::path dir = work.path;
};

// Puts the same three sample parts under any folder name, so the skins written beside them can
// name the surfaces l_legs, u_torso, h_head and so on.
std::vector<aw::ZipMember> player_models(const std::string& folder) {
    std::vector<aw::ZipMember> members;
    for (const char* name : {"lower.md3", "upper.md3", "head.md3"})
        members.push_back(aw::stored(folder + "/" + name, sample_bytes(std::string("players/sample/") + name)));
    return members;
}

} // namespace

TEST_F(GameLookup, APlayerOpenedByGamePathIsTexturedAsThroughItsArchive) {
    // sarge's skins name grism's images (in another archive) and a shader of the game's scripts.
    const fs::path game = dir / "baseq3";
    std::vector<aw::ZipMember> pak0 = player_models("models/players/sarge");
    // The tag line has nothing after its comma and must not turn up as a surface. The belt is
    // named without an extension and is expected to end up as belt.tga.
    pak0.push_back(aw::stored("models/players/sarge/lower_default.skin",
                              "tag_torso,\nl_legs,models/players/grism/legs.tga\nl_belt,models/players/grism/belt\n"));
    // The torso's name is no image at all but a shader in pak1. The arms ask for a .jpg where only
    // arms.tga exists, so another extension has to be tried.
    pak0.push_back(aw::stored("models/players/sarge/upper_default.skin",
                              "u_torso,models/players/sarge/torso\nu_arms,models/players/grism/arms.jpg\n"));
    // The head is the opposite case: a .tga is asked for and only head.png is there.
    pak0.push_back(aw::stored("models/players/sarge/head_default.skin",
                              "h_head,models/players/grism/head.tga\nh_visor,models/players/grism/visor.tga\n"));
    write(game / "pak0.pk3", aw::zip(pak0));
    // No image lies in pak0, so every surface has to be served from a second archive of the
    // folder. The shader's first stage maps $lightmap, which is no image file; the expected
    // red.tga comes from its second stage.
    write(game / "pak1.pk3",
          aw::zip({aw::stored("models/players/grism/legs.tga", one_colour_tga(0, 0, 255)),
                   aw::stored("models/players/grism/belt.tga", one_colour_tga(0, 255, 0)),
                   aw::stored("models/players/grism/arms.tga", one_colour_tga(255, 255, 0)),
                   aw::stored("models/players/grism/head.png", png_of(0, 255, 255)),
                   aw::stored("models/players/grism/visor.tga", one_colour_tga(255, 0, 255)),
                   aw::stored("textures/sarge/red.tga", one_colour_tga(255, 0, 0)),
                   aw::stored("scripts/sarge.shader",
                              "models/players/sarge/torso\n{\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap "
                              "textures/sarge/red.tga\n\t}\n}\n")}));
    const std::map<std::string, std::string> expected = {
        {"l_legs", "models/players/grism/legs.tga"}, {"l_belt", "models/players/grism/belt.tga"},
        {"u_torso", "textures/sarge/red.tga"},       {"u_arms", "models/players/grism/arms.tga"},
        {"h_head", "models/players/grism/head.png"}, {"h_visor", "models/players/grism/visor.tga"}};

    const char* reason = nullptr;
    // No game folder has been set in this test yet, so the other archive must be found from the
    // place of pak0.pk3 alone.
    ASSERT_TRUE(host_open_path((game / "pak0.pk3/models/players/sarge").c_str(), &reason)) << reason;
    EXPECT_EQ(images((game / "pak0.pk3").string() + "/"), expected) << "through the archive";
    // The loading line names the archive the image came out of.
    const std::string through = log_text();
    // The first line names the image where the skin's own archive would have it, the second where
    // it was read. The expected text stops at "/pak", so it pins the folder but not which of the
    // two archives is named.
    const std::string line = "loading tga texture " + (game / "pak0.pk3/models/players/grism/legs.tga").string() +
                             " ....\n  from " + game.string() + "/pak";
    EXPECT_NE(through.find(line), std::string::npos) << through;

    ASSERT_TRUE(file_set_game(game.c_str()));
    // From here on only the lines of the second open count.
    const size_t before = log_text().size();
    ASSERT_TRUE(host_open_path("models/players/sarge", &reason)) << reason;
    EXPECT_EQ(images(), expected) << "by game path";
    const std::string log = log_text().substr(before);
    // The search for "not found" starts at the first skin file, so a miss logged before that
    // doesn't fail the test. The leading line break makes sure that the match is at the start of a
    // line.
    const size_t skins = log.find("\nloading skin file ");
    ASSERT_NE(skins, std::string::npos);
    EXPECT_EQ(log.find("not found", skins), std::string::npos) << log.substr(skins);
}

TEST_F(GameLookup, AModsModelFindsTheImagesAndShadersOfTheBaseGame) {
    // The lantern's surfaces name models/sorva/lantern_base, _glass and _cap.
    const fs::path base = dir / "base", mod = dir / "mod";
    write(base / "pak0.pk3", lantern_base_game_pk3());
    write(mod / "models/mapobjects/lantern.md3", sample_bytes("lantern.md3"));
    // The game set is the base, while the model is opened by its full path in the mod's folder,
    // which holds no images. Whatever is found must therefore come from the base.
    ASSERT_TRUE(file_set_game(base.c_str()));
    const char* reason = nullptr;
    ASSERT_TRUE(host_open_path((mod / "models/mapobjects/lantern.md3").c_str(), &reason)) << reason;
    // The glass ends up with an image of quite another name, which its shader leads to. The cap's
    // empty string stands for a slot without an image path.
    EXPECT_EQ(images(), (std::map<std::string, std::string>{{"lantern_base", "models/sorva/lantern_base.tga"},
                                                            {"lantern_glass", "textures/glass/pane.jpg"},
                                                            {"lantern_cap", ""}}));
}

TEST_F(GameLookup, AnImageEveryPartNamesIsReadOnceAnOpen) {
    const fs::path player = dir / "models/players/p";
    for (const char* name : {"lower.md3", "upper.md3", "head.md3"})
        write(player / name, sample_bytes(std::string("players/sample/") + name));
    write(player / "one.tga", one_colour_tga(200, 100, 50));
    const std::string one = "models/players/p/one.tga";
    // The stream is a temporary that closes at the end of the statement, so the skin is complete
    // on disk before the player is opened.
    std::ofstream(player / "lower_default.skin") << "l_legs," << one << "\nl_belt," << one << "\n";
    std::ofstream(player / "upper_default.skin") << "u_torso," << one << "\nu_arms," << one << "\n";
    // The visor names the same image in capitals and without its extension, so sharing has to work
    // on the file found and not on the text of the name.
    std::ofstream(player / "head_default.skin") << "h_head," << one << "\nh_visor,models/players/p/ONE\n";
    const std::string loading = "loading tga texture " + (dir / one).string() + " ....\n";
    // The second round shows that the sharing lasts for one open only: the file must be read once
    // more, not zero times.
    for (int open = 1; open <= 2; open++) {
        SCOPED_TRACE(open);
        const uint64_t reads = texture_reads();
        const size_t before = log_text().size();
        player_open_folder("p", player.c_str());
        ASSERT_NE(display.md3_root, nullptr);
        EXPECT_EQ(count_of(log_text().substr(before), loading), 1u) << log_text().substr(before);
        // Besides it, only the placeholders of the surfaces whose own shader names lead nowhere.
        EXPECT_EQ(texture_reads() - reads, 1u + static_cast<uint64_t>(count_of(log_text().substr(before),
                                                                                "loading jpg texture none ....")));
        // The slots hold the GL name plus one, which leaves zero to mean no texture. The first
        // surface's value becomes the one that the others are compared with.
        uint32_t name = 0;
        for (int32_t i = 0; i < md3_surface_slots_in_use(); i++) {
            const SurfaceSlot& s = md3_surface_slots[i];
            if (!s.owner || !s.surface_number) continue;
            if (!name) name = s.texture.gl_name_plus_one;
            EXPECT_EQ(s.texture.gl_name_plus_one, name) << s.mesh_name;
        }
        // If every slot held zero, the comparisons above would all pass; this is what catches it.
        ASSERT_NE(name, 0u);
        EXPECT_TRUE(glIsTexture(name - 1));
    }
    // Another image for one surface leaves the one the others share alive.
    const int32_t legs = 1;
    const uint32_t shared = md3_surface_slots[2].texture.gl_name_plus_one;
    write(dir / "other.tga", one_colour_tga(1, 2, 3));
    // Answers the file dialog that opening an image for the slot brings up.
    headless_script_file((dir / "other.tga").c_str());
    surface_slot_open_image(legs);
    EXPECT_NE(md3_surface_slots[legs].texture.gl_name_plus_one, shared);
    EXPECT_TRUE(glIsTexture(shared - 1));
    EXPECT_EQ(md3_surface_slots[2].texture.gl_name_plus_one, shared);
}

TEST_F(GameLookup, AQuakeModelTakesItsGamesPaletteElseSaysItsColoursAreNotTheGames) {
    const std::vector<uint8_t> mdl = sample_bytes("models/q1/sample.mdl");
    // A palette is 256 colours of three bytes, 768 in all. The installed one is 7 throughout,
    // while the game's runs 1, 6, 11 and wraps at i = 51 (256 becomes 0), so the two can't be
    // mistaken for each other.
    std::vector<uint8_t> game_palette(768), installed(768, 7);
    for (size_t i = 0; i < game_palette.size(); i++) game_palette[i] = static_cast<uint8_t>(i * 5 + 1);
    // Loose files; the palette in the game folder's .pak; model and palette in one .pak; the
    // model in a later .pak of the same folder; a game without any palette.
    write(dir / "loose/id1/progs/x.mdl", mdl);
    write(dir / "loose/id1/gfx/palette.lmp", game_palette);
    write(dir / "pak/id1/progs/x.mdl", mdl);
    write(dir / "pak/id1/pak0.pak", aw::pak({aw::stored("gfx/palette.lmp", game_palette)}));
    write(dir / "inside/id1/pak0.pak",
          aw::pak({aw::stored("progs/x.mdl", mdl), aw::stored("gfx/palette.lmp", game_palette)}));
    write(dir / "later/id1/pak0.pak", aw::pak({aw::stored("gfx/palette.lmp", game_palette)}));
    write(dir / "later/id1/pak1.pak", aw::pak({aw::stored("progs/x.mdl", mdl)}));
    write(dir / "none/id1/progs/x.mdl", mdl);
    // This game does have an archive, but with only a map in it, so looking into the .pak must end
    // without a palette.
    write(dir / "none/id1/pak0.pak", aw::pak({aw::stored("maps/start.bsp", "IBSP")}));
    std::vector<uint8_t> palette(768);
    // The display now points into a local vector, so the pointer has to be taken back before the
    // test ends.
    display.palette = palette.data();
    palette_keep_startup(installed.data(), installed.size(), PALETTE_INSTALLED);
    struct Case {
        const char* model;
        bool game; // the game's palette, else the installed one with the notice
    } cases[] = {
        {"loose/id1/progs/x.mdl", true}, {"pak/id1/progs/x.mdl", true},   {"inside/id1/pak0.pak/progs/x.mdl", true},
        {"none/id1/progs/x.mdl", false}, {"later/id1/pak1.pak/progs/x.mdl", true},
    };
    // The case without a palette comes after three that loaded the game's, so it also shows that
    // the installed palette is put back and the last game's colours don't linger.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string path = (dir / c.model).string();
        // Clears the notice of the case before, which would otherwise be read as this one's.
        log_error_reset();
        const size_t before = log_text().size();
        open_model_file(path.c_str());
        ASSERT_EQ(display.model_kind, MODEL_MDL);
        const std::string log = log_text().substr(before);
        EXPECT_EQ(palette, c.game ? game_palette : installed);
        if (c.game) {
            EXPECT_NE(log.find("palette: "), std::string::npos) << log;
            EXPECT_STREQ(log_last_notice(), "");
        } else {
            const std::string notice = log_last_notice();
            EXPECT_NE(notice.find("not the game's"), std::string::npos) << notice;
            // The notice must stand in the log word for word and end its line there.
            EXPECT_NE(log.find(notice + "\n"), std::string::npos) << log;
        }
    }
    // A palette in the game folder set for the run serves a model of the game.
    write(dir / "q/id1/pak0.pak", aw::pak({aw::stored("progs/x.mdl", mdl), aw::stored("gfx/palette.lmp", game_palette)}));
    ASSERT_TRUE(file_set_game((dir / "q/id1").c_str()));
    // The last case left the game's palette in the buffer; zeroing it makes sure that the match
    // below comes from this open.
    std::fill(palette.begin(), palette.end(), 0);
    open_model_file("progs/x.mdl");
    EXPECT_EQ(palette, game_palette);
    // The model goes while its palette still exists; then the pointer and the kept startup palette
    // are cleared, so that later tests don't inherit them.
    free_model_on_display();
    display.palette = nullptr;
    palette_keep_startup(nullptr, 0, PALETTE_NONE);
}
