// Files laid out as a game holds them: images found by name (beside the model, by game path in
// the folders above it, by other extensions and letter case, through shader scripts) and never
// outside the game's root, with the lookup's folder listings kept or not; players, MD3 models and MD2 models showing the images they name; MD2
// command lists that cannot be drawn; the reader picked by a file's first bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "host/menus.h"
#include "host/ui.h"
#include "models/md2.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"
#include "textures/image_lookup.h"
#include "tools/fixture_images.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;

namespace {

const std::string samples = SORVA_SAMPLES_DIR;

void add_u32(std::string& b, uint32_t v) {
    for (int k = 0; k < 4; k++) b.push_back(static_cast<char>(v >> (8 * k)));
}
void add_f32(std::string& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    add_u32(b, v);
}
void add_s16(std::string& b, int16_t v) {
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
}

// An MD2 of three vertices, one triangle and one frame, with these skin names and command list.
std::string md2_bytes(const std::vector<std::string>& skins, const std::vector<uint32_t>& glcmds) {
    std::string b = "IDP2";
    const uint32_t skins_at = 68, st_at = skins_at + 64 * static_cast<uint32_t>(skins.size()), tris_at = st_at + 12,
                   frames_at = tris_at + 12, glcmds_at = frames_at + 52,
                   end = glcmds_at + 4 * static_cast<uint32_t>(glcmds.size());
    for (uint32_t v : {8u, 64u, 64u, 52u, static_cast<uint32_t>(skins.size()), 3u, 3u, 1u,
                       static_cast<uint32_t>(glcmds.size()), 1u, skins_at, st_at, tris_at, frames_at, glcmds_at, end})
        add_u32(b, v);
    for (const std::string& s : skins) b += s + std::string(64 - s.size(), '\0');
    for (int16_t v : {0, 0, 64, 0, 0, 64}) add_s16(b, v);
    for (int16_t v : {0, 1, 2, 0, 1, 2}) add_s16(b, v);
    for (float v : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) add_f32(b, v);
    b += std::string("stand01") + std::string(9, '\0');
    for (uint8_t v : {0, 0, 0, 0, 10, 0, 0, 1, 0, 10, 0, 2}) b.push_back(static_cast<char>(v));
    for (uint32_t w : glcmds) add_u32(b, w);
    return b;
}

uint32_t f2u(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

class GameFiles : public ::testing::Test {
protected:
    TempDir temp;
    std::string dir = temp.path.string(), game, log_path;

    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        game = dir + "/baseq3";
        log_path = dir + "/sorva_debug.txt";
        ASSERT_TRUE(log_open(log_path.c_str()));
        ASSERT_TRUE(headless_gl_init(64, 64));
        // A game: a player in models/players/p2 beside the sample player, whose images it borrows.
        const std::string sample = samples + "/players/sample";
        for (const char* f : {"legs.tga", "belt.tga", "torso.tga", "arms.jpg", "head.jpg", "visor.tga"})
            copy(sample + "/" + f, "models/players/sample/" + std::string(f));
        for (const char* f : {"lower.md3", "upper.md3", "head.md3"}) copy(sample + "/" + f, "models/players/p2/" + std::string(f));
        copy(sample + "/belt.tga", "models/players/p2/Belt.TGA");
        copy(sample + "/torso.tga", "textures/p2/red.tga");
        write("scripts/players.shader",
              "// the torso's shader\n"
              "models/players/p2/torso\n{\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tclampmap textures/p2/red.tga\n\t}\n}\n"
              "models/players/p2/blank\n{\n\t{\n\t\tmap $whiteimage\n\t}\n}\n"
              "models/players/p2/escape\n{\n\t{\n\t\tmap ../../outside/secret.tga\n\t}\n}\n");
        write("scripts/notes.txt", "models/players/p2/fancy\n{\n\t{\n\t\tmap textures/p2/red.tga\n\t}\n}\n");
        copy(sample + "/legs.tga", "../outside/secret.tga");
        copy(sample + "/head.jpg", "models/players/p2/needler.jpg");
    }
    void TearDown() override { log_close(); }
    void copy(const std::string& from, const std::string& to) {
        const fs::path target = fs::path(game) / to;
        fs::create_directories(target.parent_path());
        fs::copy_file(from, target, fs::copy_options::overwrite_existing);
    }
    std::string write(const std::string& to, const std::string& text) {
        const fs::path target = fs::path(game) / to;
        fs::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << text;
        return target.string();
    }
    std::string log_text() {
        std::fflush(log_stream());
        std::ifstream in(log_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The path the lookup finds for name from folder, relative to the game ("" for none).
    std::string find(const std::string& folder, const std::string& name) {
        char out[IMAGE_PATH_MAX];
        const bool found = image_lookup_find((game + "/" + folder).c_str(), name.data(), name.size(), out, sizeof out);
        EXPECT_EQ(found, out[0] != 0);
        const std::string path = out;
        return path.rfind(game + "/", 0) == 0 ? path.substr(game.size() + 1) : path;
    }
    const SurfaceSlot* slot_of(const char* mesh) {
        for (int32_t i = 0; i < md3_surface_slots_in_use(); i++)
            if (md3_surface_slots[i].mesh_name && std::strcmp(md3_surface_slots[i].mesh_name, mesh) == 0)
                return &md3_surface_slots[i];
        return nullptr;
    }
    std::string image_of(const char* mesh) {
        const SurfaceSlot* slot = slot_of(mesh);
        if (!slot || !slot->image_path) return "";
        const std::string path = slot->image_path;
        return path.rfind(game + "/", 0) == 0 ? path.substr(game.size() + 1) : path;
    }
};

} // namespace

TEST_F(GameFiles, NamesFindTheirImagesInTheEnginesOrderThenByTheWiderRules) {
    const std::string p2 = "models/players/p2";
    // A file of the shader's own name, which the shader's image goes before; a shader whose image
    // is missing; an animMap; the same stem in several formats.
    copy(samples + "/players/sample/legs.tga", "models/players/p2/torso.tga");
    copy(samples + "/players/sample/legs.tga", "models/players/p2/lost.tga");
    copy(samples + "/players/sample/legs.tga", "textures/fx/flash1.tga");
    write("scripts/more.shader",
          "models/players/p2/lost\n{\n\t{\n\t\tmap textures/p2/gone.tga\n\t}\n}\n"
          "models/players/p2/flash\n{\n\t{\n\t\tanimMap 10 textures/fx/flash1 textures/fx/flash2\n\t}\n}\n"
          "MODELS/PLAYERS/P2/SHOUT\n{\n\t{\n\t\tmap $whiteimage\n\t}\n\t{\n\t\tmap textures/p2/red\n\t}\n}\n");
    for (const char* f : {"textures/ext/a.jpeg", "textures/ext/a.png", "textures/ext/a.pcx", "textures/ext/b.png",
                          "textures/ext/b.bmp", "textures/ext/c.bmp", "textures/ext/d.jpeg"})
        write(f, "x");
    struct Case {
        const char* name;
        const char* found;
    } cases[] = {
        // 1. a shader first: its first stage's image, even where a file has the shader's name
        {"models/players/p2/torso", "textures/p2/red.tga"},                    // a clampmap after $lightmap
        {"models/players/p2/torso.tga", "textures/p2/red.tga"},                // the extension written aside
        {"models/players/p2/shout", "textures/p2/red.tga"},                    // letter case, after $whiteimage
        {"models/players/p2/flash", "textures/fx/flash1.tga"},                 // an animMap's first image
        {"models/players/p2/blank", ""},                                        // engine images only
        {"models/players/p2/fancy", ""},                                        // not in a .shader file
        {"models/players/p2/lost", "models/players/p2/lost.tga"},               // its image missing: the file
        // 2. the name as a game path at the root, the extension written, then .tga .jpg .jpeg .png .pcx .bmp
        {"models/players/sample/legs.tga", "models/players/sample/legs.tga"},
        {"models/players/sample/legs.jpg", "models/players/sample/legs.tga"},
        {"textures/ext/a", "textures/ext/a.jpeg"},
        {"textures/ext/a.png", "textures/ext/a.png"},
        {"textures/ext/b.tga", "textures/ext/b.png"},
        {"textures/ext/c.jpg", "textures/ext/c.bmp"},
        {"textures/ext/d.png", "textures/ext/d.jpeg"},
        {"models/players/sample/belt.tga", "models/players/sample/belt.tga"},   // before the file beside the model
        // 3. the wider rules: the file beside the model, nearer folders, letter case
        {"belt", "models/players/p2/Belt.TGA"},
        {"somewhere/else/needler.jpg", "models/players/p2/needler.jpg"},
        {"players/sample/legs.tga", "models/players/sample/legs.tga"},          // from a folder nearer than the root
        {"models\\players\\sample\\head.jpg", "models/players/sample/head.jpg"}, // backslashes
        {"MODELS/Players/SAMPLE/Head", "models/players/sample/head.jpg"},       // letter case, no extension
        {"./models//players/sample/visor.tga", "models/players/sample/visor.tga"},
        {".needler", "models/players/p2/needler.jpg"},                          // the rest, beside the model
        {"models/players/sample/missing.tga", ""},
    };
    // The same answers with the folder listings kept from one name to the next, as the
    // inspector keeps them; turned off, they are forgotten and a file added since is seen.
    for (bool remember : {false, true}) {
        image_lookup_remember_listings(remember);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (remember ? ", listings kept" : ""));
            EXPECT_EQ(find(p2, c.name), c.found);
        }
    }
    copy(samples + "/players/sample/belt.tga", "models/players/p2/Strap.TGA");
    EXPECT_EQ(find(p2, "strap"), "");
    image_lookup_remember_listings(false);
    EXPECT_EQ(find(p2, "strap"), "models/players/p2/Strap.TGA");
}

TEST_F(GameFiles, NamesNeverReachOutsideTheGameRoot) {
    const std::string outside = dir + "/outside/secret.tga";
    ASSERT_TRUE(fs::exists(outside));
    const std::string cases[] = {
        "../../../../outside/secret.tga",
        "models/../../outside/secret.tga",
        "..\\..\\..\\..\\outside\\secret.tga",
        outside,                              // absolute
        "c:/outside/secret.tga",
        "outside/secret.tga",                 // a game path: the root holds no outside/
        "models/players/p2/escape",           // a shader whose image climbs out
        "",
        std::string(5000, 'a') + ".tga",
        std::string(300, 'a') + "/" + std::string(300, 'b') + ".tga",
        "..",
        "/",
    };
    for (const std::string& name : cases) {
        SCOPED_TRACE(name.substr(0, 80));
        EXPECT_EQ(find("models/players/p2", name), "");
    }
    // A game path is followed no higher than the root, even when folders above it hold the file.
    EXPECT_EQ(find("models/players/p2", "outside/secret.tga"), "");
}

TEST_F(GameFiles, ANameThatFindsNothingLogsOneLineAndLeavesTheTexture) {
    Texture tex{};
    const std::string folder = game + "/models/players/p2";
    EXPECT_FALSE(image_lookup_load(&tex, folder.c_str(), "gone.tga", 8));
    EXPECT_EQ(log_text(), "image gone.tga not found in " + folder + "\n");
    EXPECT_EQ(tex.gl_name_plus_one, 0u);
    EXPECT_TRUE(image_lookup_load(&tex, folder.c_str(), "models/players/sample/LEGS.TGA", 30));
    EXPECT_NE(log_text().find("loading tga texture " + game + "/models/players/sample/legs.tga ....\n"), std::string::npos);
    EXPECT_NE(tex.gl_name_plus_one, 0u);
    texture_release(&tex);
}

TEST_F(GameFiles, PlayerSkinsFindImagesByGamePathLetterCaseAndShader) {
    write("models/players/p2/lower_default.skin",
          "tag_torso,\n"
          "l_legs,models/players/sample/legs.tga\n" // a sibling folder's image by game path
          "L_BELT,models/players/p2/belt.jpg\n");   // mesh in other letters; .jpg named, .TGA there
    write("models/players/p2/upper_default.skin",
          "u_torso,models/players/p2/torso\n" // a shader
          "u_arms,\"models/players/sample/arms.jpg\"");    // quoted, and no line break after it
    write("models/players/p2/head_default.skin",
          "h_head,models/players/sample/head\n"
          "h_visor,models/players/sample/visor.tga");      // no line break after the last entry
    headless_script_folder((game + "/models/players/p2").c_str());
    open_player_dialog();
    ASSERT_NE(display.md3_root, nullptr);
    EXPECT_EQ(image_of("l_legs"), "models/players/sample/legs.tga");
    EXPECT_EQ(image_of("l_belt"), "models/players/p2/Belt.TGA");
    EXPECT_EQ(image_of("u_torso"), "textures/p2/red.tga");
    EXPECT_EQ(image_of("u_arms"), "models/players/sample/arms.jpg");
    EXPECT_EQ(image_of("h_head"), "models/players/sample/head.jpg");
    EXPECT_EQ(image_of("h_visor"), "models/players/sample/visor.tga");
    const std::string log = log_text();
    EXPECT_NE(log.find("loading tga texture " + game + "/textures/p2/red.tga ....\n"), std::string::npos);
    // The parts' own shader names lead nowhere here; every skin entry finds its image.
    const size_t skins = log.find("\nloading skin file ");
    ASSERT_NE(skins, std::string::npos);
    EXPECT_EQ(log.find("not found", skins), std::string::npos) << log.substr(skins);
    md3_free_all();
}

TEST_F(GameFiles, Md3AloneStartsWithTheImagesItsShaderNamesLeadTo) {
    // The lantern's shaders are models/sorva/lantern_base, _glass and _cap.
    copy(samples + "/lantern.md3", "models/mapobjects/lantern.md3");
    copy(samples + "/lantern_base.tga", "models/sorva/LANTERN_BASE.tga");
    copy(samples + "/lantern_glass.jpg", "textures/glass/pane.jpg");
    write("scripts/lantern.shader", "models/sorva/lantern_glass\n{\n\tsurfaceparm trans\n\t{\n\t\tmap textures/glass/pane.jpg\n\t}\n}\n");
    open_model_file((game + "/models/mapobjects/lantern.md3").c_str());
    ASSERT_EQ(display.model_kind, MODEL_MD3);
    ASSERT_NE(display.md3_root, nullptr);
    EXPECT_EQ(image_of("lantern_base"), "models/sorva/LANTERN_BASE.tga");
    EXPECT_EQ(image_of("lantern_glass"), "textures/glass/pane.jpg");
    EXPECT_EQ(image_of("lantern_cap"), ""); // the checkerboard
    EXPECT_NE(slot_of("lantern_cap")->texture.gl_name_plus_one, 0u);
    EXPECT_NE(log_text().find("image models/sorva/lantern_cap not found in " + game + "/models/mapobjects\n"),
              std::string::npos);

    // An image chosen for the cap is read whatever the letter case of its extension.
    const int32_t cap = static_cast<int32_t>(slot_of("lantern_cap") - md3_surface_slots);
    copy(samples + "/lantern_base.tga", "CAP.TGA");
    headless_script_file((game + "/CAP.TGA").c_str());
    display.slot_request = {SLOT_TEXTURE_MENU, cap, 0};
    md3_menu_pick();
    EXPECT_NE(log_text().find("loading tga texture " + game + "/CAP.TGA ....\n"), std::string::npos);
    free_model_on_display();
}

TEST_F(GameFiles, Md2OpensWithSkinPcxElseItsFirstOwnSkinFound) {
    const std::string folder = game + "/models/monsters/m";
    const std::string model = write("models/monsters/m/tris.md2",
                                    md2_bytes({"models/monsters/m/gone.pcx", "models/monsters/m/own.pcx",
                                               "models/players/sample/torso.tga"},
                                              {3, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0}));
    copy(samples + "/players/sample/legs.tga", "models/monsters/m/own.tga");
    open_model_file(model.c_str());
    ASSERT_EQ(display.model_kind, MODEL_MD2);
    ASSERT_EQ(headless_menu_count(viewer.texture_menu), 5);
    const char* labels[] = {"skin.pcx", "pain.pcx", "models/monsters/m/gone.pcx", "models/monsters/m/own.pcx",
                            "models/players/sample/torso.tga"};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(headless_menu_item(viewer.texture_menu, i).label, labels[i]);
        EXPECT_EQ(headless_menu_item(viewer.texture_menu, i).id, 20000 + i);
    }
    std::string log = log_text();
    EXPECT_NE(log.find("image models/monsters/m/gone.pcx not found in " + folder + "\n"
                       "loading tga texture " + folder + "/own.tga ....\n"),
              std::string::npos)
        << log;
    EXPECT_NE(display.main_texture.gl_name_plus_one, 0u);

    // The third own skin, by game path.
    display.slot_request = {SLOT_TEXTURE_MENU, 4, 0};
    md2_select_skin();
    EXPECT_NE(log_text().find("loading tga texture " + game + "/models/players/sample/torso.tga ....\n"), std::string::npos);

    // With skin.pcx in its folder, the model opens with it.
    copy(samples + "/skin_test.pcx", "models/monsters/m/skin.pcx");
    const size_t before = log_text().size();
    open_model_file(model.c_str());
    log = log_text().substr(before);
    EXPECT_NE(log.find("loading pcx texture " + folder + "/skin.pcx ....\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("own.tga"), std::string::npos);
    free_model_on_display();
}

TEST_F(GameFiles, Md2OwnSkinsAreFoundAsPngAndTheFirstNamesTheErrorWhenNoneIs) {
    std::vector<uint16_t> rgb;
    for (int i = 0; i < 16; i++) rgb.insert(rgb.end(), {0, 200, 0});
    FixturePng options;
    options.color_type = 2;
    const std::vector<uint8_t> png = fixture_encode_png(rgb.data(), 4, 4, options);
    write("models/monsters/p/skin.png", std::string(png.begin(), png.end()));
    struct Case {
        const char* folder;
        std::vector<std::string> skins;
        std::string loading; // the reader's line, "" for none
        std::string error;   // the error line shown, "" for none
    } cases[] = {
        // a .pcx named, the game has the .png
        {"models/monsters/p", {"models/monsters/p/skin.pcx"},
         "loading png texture " + game + "/models/monsters/p/skin.png ....\n", ""},
        // none found: the first the model names, not skin.pcx
        {"models/monsters/q", {"", "models/monsters/q/gone.pcx", "models/monsters/q/also.tga"}, "",
         "ERROR: Couldn't load texture models/monsters/q/gone.pcx: none of the model's skins is found, nor skin.pcx"},
        // a model that names none: skin.pcx, whose reader says it is missing
        {"models/monsters/r", {}, "loading pcx texture skin.pcx ....\n", "ERROR: Couldn't load texture skin.pcx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string model =
            write(std::string(c.folder) + "/tris.md2", md2_bytes(c.skins, {3, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0}));
        const size_t before = log_text().size();
        open_model_file(model.c_str());
        ASSERT_EQ(display.model_kind, MODEL_MD2);
        const std::string log = log_text().substr(before);
        if (!c.loading.empty()) {
            EXPECT_NE(log.find(c.loading), std::string::npos) << log;
        }
        EXPECT_EQ(std::string(log_last_error()), c.error) << log;
        EXPECT_NE(display.main_texture.gl_name_plus_one, 0u);
    }
    free_model_on_display();
}

TEST_F(GameFiles, Md2CommandListsThatCannotBeDrawnGiveWayToTheTriangleList) {
    std::vector<uint32_t> index_first = {3};
    for (uint32_t i = 0; i < 3; i++) index_first.insert(index_first.end(), {i, f2u(0.5f), f2u(0.25f)});
    index_first.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint32_t> glcmds;
        const char* why;
    } cases[] = {
        {"index first", index_first, "gl command vertex 1048576000 out of range (3 vertices)"},
        {"only the end marker", {0}, "gl commands draw no triangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = write("models/q2/m.md2", md2_bytes({}, c.glcmds));
        const size_t before = log_text().size();
        open_model_file(model.c_str());
        const std::string log = log_text().substr(before);
        EXPECT_EQ(display.model_kind, MODEL_MD2);
        EXPECT_EQ(display.frame_count, 1);
        EXPECT_NE(log.find("gl command ....\nmodel " + model + " " + c.why + ": drawn from its triangle list\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("ERROR: model"), std::string::npos) << log;
    }
    free_model_on_display();
}

TEST_F(GameFiles, TheFirstBytesPickTheReaderWhateverTheName) {
    struct Case {
        const char* file;
        std::string bytes;
        int32_t kind;
        const char* error; // the refusal's line after "ERROR: model <path> ", or null
    } cases[] = {
        {"hl.mdl", std::string("IDST\x0a\0\0\0", 8) + std::string(200, '\0'), MODEL_NONE,
         "holds a Half-Life model (IDST), not a Quake model"},
        {"short.md2", "ID", MODEL_NONE, "holds 2 bytes only, not a Quake model"},
        {"junk.md3", "\x01\x02\x03\x04 and more", MODEL_NONE, "holds unknown data (...., 01 02 03 04), not a Quake model"},
        {"lantern.mdl", "", MODEL_MD3, nullptr}, // an MD3 renamed .mdl
        {"tris.md3", md2_bytes({}, {3, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0}), MODEL_MD2, nullptr},
    };
    std::ifstream in(samples + "/lantern.md3", std::ios::binary);
    cases[3].bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write(c.file, c.bytes);
        const size_t before = log_text().size();
        open_model_file(path.c_str());
        const std::string log = log_text().substr(before);
        EXPECT_EQ(display.model_kind, c.kind);
        if (c.error) {
            EXPECT_EQ(log, "ERROR: model " + path + " " + c.error + "\n");
            EXPECT_EQ(viewer.texture_menu, nullptr);
            EXPECT_EQ(display.md3_root, nullptr);
            EXPECT_EQ(display.frame_count, 0);
        } else {
            EXPECT_EQ(log.find("ERROR: model"), std::string::npos) << log;
        }
        if (c.kind == MODEL_MD3) {
            EXPECT_NE(display.md3_root, nullptr);
        }
    }
    free_model_on_display();
}
