// `sorva --info` as the entry runs it: before any window, with the viewer's own lookups as the
// inspector's hooks (images beside a model and in the game folder, archives, game paths, the
// palette of a Quake 1 model from an archive).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "host/host.h"
#include "host/info_command.h"
#include "tests/support/archive_writer.h"
#include "tests/support/format_fixtures.h"
#include "tests/support/json_value.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_models.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

struct Output {
    int code;
    std::string out;
};

// Runs the command line through host_parse_args, standard output caught in a file.
Output run(std::vector<std::string> args) {
    args.insert(args.begin(), "sorva");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::fflush(stdout);
    FILE* file = std::tmpfile();
    const int saved = dup(1);
    dup2(fileno(file), 1);
    HostOptions options;
    const int code = host_parse_args(static_cast<int>(argv.size()), argv.data(), &options);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return {code, temp_stream_text(file)};
}

Bytes player_part(const std::string& surface, std::vector<std::string> tags) {
    FixtureMd3Counted m;
    for (const std::string& t : tags) m.tags.push_back({t});
    m.surfaces = {{surface, 1, 3, 1, {""}}};
    return fixture_md3(m);
}

const char* const cfg_25_lines =
    "0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n"
    "0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n"
    "0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n0 1 0 10\n";

class InfoCommand : public TempDirTest {
protected:
    void write(const std::string& name, const Bytes& bytes) {
        fs::create_directories((dir / name).parent_path());
        ASSERT_TRUE(write_file((dir / name).string(), bytes));
    }
    void write_text(const std::string& name, const std::string& text) { write(name, Bytes(text.begin(), text.end())); }
    void write_player(const std::string& folder) {
        write(folder + "/lower.md3", player_part("l_legs", {"tag_torso"}));
        write(folder + "/upper.md3", player_part("u_torso", {"tag_head", "tag_weapon"}));
        write(folder + "/head.md3", player_part("h_head", {}));
        write_text(folder + "/animation.cfg", cfg_25_lines);
        const std::string game_folder = folder.substr(folder.find("models/"));
        write_text(folder + "/lower_default.skin", "l_legs," + game_folder + "/legs.tga\n");
        write_text(folder + "/upper_default.skin", "u_torso," + game_folder + "/torso.tga\n");
        write_text(folder + "/head_default.skin", "h_head," + game_folder + "/head.tga\n");
        for (const char* image : {"legs.tga", "torso.tga", "head.tga"}) write(folder + "/" + image, tga_fixture());
    }
};

TEST_F(InfoCommand, RunsBeforeAnyWindowAndReturnsItsExitCode) {
    write_player("base/models/players/p");
    EXPECT_EQ(run({"--info", "base/models/players/p"}).code, 0);
    EXPECT_EQ(run({"--info", "missing"}).code, 3);
    EXPECT_EQ(run({"-fullscreen", "--info", "missing"}).code, 2); // the viewer's options are no inspector's
    EXPECT_EQ(run({"--info"}).code, 2);
    EXPECT_EQ(run({"--", "--info"}).code, -1); // a PATH named --info: the viewer's, not the inspector's
    EXPECT_EQ(viewer.main_window, nullptr);
    const Output help = run({"--help"});
    EXPECT_NE(help.out.find("  --info ...     report and check models without a window"), std::string::npos) << help.out;
}

TEST_F(InfoCommand, APlayerInsideTheGameFindsItsImagesThere) {
    write_player("base/models/players/p");
    const Output r = run({"--info", "--game", "base", "models/players/p"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("models/players/p: Quake 3 player\n  0 errors, 0 warnings\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      lower_default.skin l_legs models/players/p/legs.tga: image models/players/p/legs.tga\n"),
              std::string::npos)
        << r.out;
}

TEST_F(InfoCommand, ArchivesNameThemselvesAndGiveQuakeModelsTheirPalette) {
    std::vector<aw::ZipMember> members = {aw::stored("progs/m.mdl", mdl_fixture()),
                                          aw::stored("gfx/palette.lmp", std::vector<uint8_t>(768, 7)),
                                          aw::stored("models/m.md2", md2_fixture()),
                                          aw::stored("models/skin.pcx", pcx_fixture())};
    ASSERT_TRUE(aw::write((dir / "pak0.pk3").string(), aw::zip(members)));
    const Output r = run({"--info", "--json", "pak0.pk3"});
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(JsonReader::parse(r.out, &doc, &error)) << error << r.out;
    const JsonValue& items = doc["reports"].items[0]["items"];
    ASSERT_EQ(items.items.size(), 2u) << r.out;
    const JsonValue& md2 = items.items[0];
    EXPECT_EQ(md2["path"].text, "pak0.pk3/models/m.md2");
    EXPECT_EQ(md2["archive"].text, "pak0.pk3");
    // The MD2 names skin.pcx; it lies beside the model in the archive.
    const JsonValue& skin = md2["md2"]["skins"].items[0]["found"];
    EXPECT_EQ(skin["kind"].text, "image") << r.out;
    EXPECT_EQ(skin["path"].text, "pak0.pk3/models/skin.pcx");
    EXPECT_EQ(skin["archive"].text, "pak0.pk3");
    EXPECT_EQ(items.items[1]["mdl"]["palette"].text, "pak0.pk3/gfx/palette.lmp");

    // A loose Quake tree's palette is the model's, as the viewer takes it, over the working
    // folder's palette.lmp.
    write("id1/progs/m.mdl", mdl_fixture());
    write("id1/gfx/palette.lmp", Bytes(768, 9));
    write("palette.lmp", Bytes(768, 5));
    const Output tree = run({"--info", "id1/progs/m.mdl"});
    EXPECT_NE(tree.out.find("  palette: id1/gfx/palette.lmp\n"), std::string::npos) << tree.out;
}

TEST_F(InfoCommand, GamePathsOfTheEnginesLengthOrMoreAreRefused) {
    // "models/players/" is 15 bytes and "/lower.md3" 10: a folder name of 39 makes 64.
    const std::string at = std::string(38, 'a'), past = std::string(39, 'b');
    write_player("base/models/players/" + at);
    write_player("base/models/players/" + past);
    const Output ok = run({"--info", "base/models/players/" + at});
    EXPECT_EQ(ok.code, 0) << ok.out;
    const Output refused = run({"--info", "base/models/players/" + past});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.out.find("  error MAX_QPATH: lower.md3 game path models/players/" + past +
                               "/lower.md3 is 64 bytes; the game refuses model names of 64 or more"),
              std::string::npos)
        << refused.out;
}

} // namespace

// A surface's shader name is reported as the game resolves it: a shader of the game's scripts
// first, with its script and the image it draws, and the archive that supplies a file is the one
// that wins among its folder's (pak1 over pak0).
TEST_F(InfoCommand, ShaderNamesLeadToTheirScriptAndTheWinningArchive) {
    namespace aw = archive_writer;
    FixtureMd3Counted gun;
    gun.surfaces = {{"barrel", 1, 3, 1, {"models/w/gun_fx"}}, {"grip", 1, 3, 1, {"models/w/grip"}}};
    const Bytes gun_md3 = fixture_md3(gun);
    const std::string script = "models/w/gun_fx\n{\n{\nmap models/w/glow.tga\nblendFunc add\n}\n}\n";
    fs::create_directories(dir / "g");
    ASSERT_TRUE(aw::write((dir / "g/pak0.pk3").string(),
                          aw::zip({aw::stored("models/w/gun.md3", std::string(gun_md3.begin(), gun_md3.end())),
                                   aw::stored("models/w/grip.tga", std::string(1, '\0')),
                                   aw::stored("scripts/w.shader", script)})));
    const Bytes tga = tga_fixture();
    ASSERT_TRUE(aw::write((dir / "g/pak1.pk3").string(),
                          aw::zip({aw::stored("models/w/grip.tga", std::string(tga.begin(), tga.end())),
                                   aw::stored("models/w/glow.tga", std::string(tga.begin(), tga.end()))})));
    const Output r = run({"--info", "g/pak0.pk3/models/w/gun.md3"});
    // The script came from pak0, the image it draws from pak1.
    EXPECT_NE(r.out.find("models/w/gun_fx: shader in g/pak0.pk3/scripts/w.shader (from g/pak0.pk3), drawing "
                         "g/pak0.pk3/models/w/glow.tga (from g/pak1.pk3)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("models/w/grip: image g/pak0.pk3/models/w/grip.tga (from g/pak1.pk3)"), std::string::npos) << r.out;
    file_forget_archives();
}
