// The shaders of a game: read once per game root at the first lookup, found by name whatever the
// letter case, the first definition of a name winning, a game path inside an archive as well.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/file.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"
#include "textures/shader_lookup.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string first_image(const Shader* s) {
    if (!s) return "(none)";
    const ShaderText t = shader_first_image(s);
    return std::string(t.start ? t.start : "", t.length);
}

} // namespace

TEST(ShaderLookup, AGamesScriptsAreReadOnceAndFoundByNameWhateverTheCase) {
    const TempDir game;
    ASSERT_FALSE(game.path.empty());
    write(game.path / "Scripts/b.shader", "models/gun/skin { { map textures/b.tga } }\n");
    write(game.path / "Scripts/a.shader",
          "models/gun/skin { { map textures/a.tga } }\nModels/Gun/Flash { { animMap 10 f1.tga f2.tga } }\n");
    write(game.path / "models/gun/gun.md3", "IDP3");
    const std::string folder = (game.path / "models/gun").string();
    struct Case {
        const char* name;
        const char* image;
    } cases[] = {
        {"models/gun/skin", "textures/a.tga"},      // a.shader is read before b.shader: its definition wins
        {"MODELS/GUN/SKIN.tga", "textures/a.tga"},  // letter case and the written extension aside
        {"models/gun/flash", "f1.tga"},             // an animMap's first image
        {"models/gun/none", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first_image(shader_lookup(folder.c_str(), c.name, std::strlen(c.name))), c.image);
    }
    // Kept: a script changed on disk is not seen until the games are forgotten.
    write(game.path / "Scripts/a.shader", "models/gun/skin { { map textures/changed.tga } }\n");
    EXPECT_EQ(first_image(shader_lookup(folder.c_str(), "models/gun/skin", 15)), "textures/a.tga");
    shader_lookup_forget();
    EXPECT_EQ(first_image(shader_lookup(folder.c_str(), "models/gun/skin", 15)), "textures/changed.tga");
    shader_lookup_forget();
}

TEST(ShaderLookup, ScriptsInsideAnArchiveAndNoGameAtAll) {
    namespace aw = archive_writer;
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(aw::write(dir.file("pak0.pk3"), aw::zip({aw::stored("scripts/m.shader", "x/y { { clampMap z.tga } }"),
                                                         aw::stored("models/x/y.md3", "IDP3")})));
    const std::string inside = dir.file("pak0.pk3/models/x");
    EXPECT_EQ(first_image(shader_lookup(inside.c_str(), "x/y", 3)), "z.tga");
    // A folder with no game root above it has no shaders.
    write(dir.path / "loose/a.md3", "IDP3");
    EXPECT_EQ(shader_lookup(dir.file("loose").c_str(), "x/y", 3), nullptr);
    shader_lookup_forget();
    file_forget_archives();
}

// The drawing finds a shader where the image lookup finds it: a name written with back slashes or
// "./", and a shader of the game folder set for the run when the model's own game has none (a
// mod's model opened by its own path while the base game is the run's game).
TEST(ShaderLookup, ShadersAreFoundWhereTheImageLookupFindsThem) {
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    write(dir.path / "base/scripts/w.shader", "models/w/glow { { map models/w/glow.tga\nblendFunc add } }\n");
    write(dir.path / "mod/models/w/gun.md3", "IDP3");
    ASSERT_TRUE(file_add_game((dir.path / "base").c_str()));
    const std::string folder = (dir.path / "mod/models/w").string();
    for (const char* name : {"models/w/glow", "models\\w\\glow", "./models/w/glow.tga"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(first_image(shader_lookup(folder.c_str(), name, std::strlen(name))), "models/w/glow.tga");
        char script[4096];
        EXPECT_TRUE(shader_lookup_script(folder.c_str(), name, std::strlen(name), script, sizeof script));
        EXPECT_NE(std::string(script).find("scripts/w.shader"), std::string::npos) << script;
    }
    file_clear_games();
    shader_lookup_forget();
}
