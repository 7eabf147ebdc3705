// "Model &Info" and I: the window shows, word for word, what `sorva --info` prints for the model
// or player on display, its findings first, and a short note when nothing is on display.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "base/file.h"
#include "host/host.h"
#include "host/info_command.h"
#include "platform/headless/headless.h"
#include "resources/resources.h"
#include "tests/support/archive_writer.h"
#include "tests/support/format_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_models.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

const std::string samples = SORVA_SAMPLES_DIR;

Bytes sample_bytes(const std::string& relative) {
    std::ifstream in(samples + "/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// `sorva --info PATH` as the command line runs it, its standard output.
std::string info_output(const std::string& path) {
    std::string program = "sorva", option = "--info", argument = path;
    char* argv[] = {program.data(), option.data(), argument.data()};
    const InspectHooks hooks = info_default_hooks();
    FILE* out = std::tmpfile();
    if (!out) return "(no temporary file)";
    inspect_main(3, argv, &hooks, file_set_game, out, stderr);
    return temp_stream_text(out);
}

// Line `index` (from 0) of a text, without its newline.
std::string line_of(const std::string& text, int index) {
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; i++) {
        start = text.find('\n', start);
        if (start != std::string::npos) start++;
    }
    if (start == std::string::npos || start >= text.size()) return "";
    return text.substr(start, text.find('\n', start) - start);
}

struct Shown {
    int windows;      // text windows shown
    std::string title, text; // of the last one
};

// The viewer started on `path` (none: nothing opened), asked once by `message`, then quit.
Shown ask_for_info(const char* path, uint32_t message, uint32_t wparam) {
    headless_clear_dialog_calls();
    headless_post(message, wparam, 0);
    headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);
    const HostOptions options{false, nullptr, path};
    EXPECT_EQ(host_main_options(&options), 0);
    Shown shown{0, "", ""};
    for (const HeadlessDialogCall& call : headless_dialog_calls()) {
        if (call.kind != "text") continue;
        shown.windows++;
        shown.title = call.title;
        shown.text = call.text;
    }
    return shown;
}

Bytes player_part(const std::string& surface, std::vector<std::string> tags) {
    FixtureMd3Counted m;
    for (const std::string& t : tags) m.tags.push_back({t});
    m.surfaces = {{surface, 1, 3, 1, {""}}};
    return fixture_md3(m);
}

class InfoWindow : public TempDirTest {};

} // namespace

TEST_F(InfoWindow, ShowsTheInfoTextOfWhatIsOnDisplayFindingsFirst) {
    // The sample player inside an archive, as a game ships it.
    std::vector<aw::ZipMember> members;
    for (const fs::directory_entry& e : fs::directory_iterator(samples + "/players/sample"))
        members.push_back(aw::stored("models/players/sample/" + e.path().filename().string(),
                                     sample_bytes("players/sample/" + e.path().filename().string())));
    ASSERT_TRUE(aw::write((dir / "pak0.pk3").string(), aw::zip(members)));
    // A player the game refuses: its upper part has neither tag_head nor tag_weapon.
    fs::create_directories(dir / "broken");
    ASSERT_TRUE(write_file((dir / "broken/lower.md3").string(), player_part("l_legs", {"tag_torso"})));
    ASSERT_TRUE(write_file((dir / "broken/upper.md3").string(), player_part("u_torso", {})));

    struct {
        const char* name;
        std::string open;   // what the viewer opens
        std::string report; // the path the report is of
        uint32_t message, wparam;
        const char* heading; // what the report says it is
    } cases[] = {
        {"md2 by key", samples + "/models/q2/sample.md2", samples + "/models/q2/sample.md2", PLAT_WM_KEYDOWN, 'I',
         ": MD2 version 8"},
        {"mdl by menu", samples + "/models/q1/sample.mdl", samples + "/models/q1/sample.mdl", PLAT_WM_COMMAND,
         CMD_MODEL_INFO, ": MDL version 6"},
        {"md3", samples + "/lantern.md3", samples + "/lantern.md3", PLAT_WM_KEYDOWN, 'I', ": MD3 version 15"},
        // Opened on its own, a player's legs are one model, not the player.
        {"lower.md3 alone", samples + "/players/sample/lower.md3", samples + "/players/sample/lower.md3",
         PLAT_WM_KEYDOWN, 'I', ": MD3 version 15"},
        // Right after its lower.md3 alone, whose path the model path still holds.
        {"player", samples + "/players/sample/", samples + "/players/sample", PLAT_WM_KEYDOWN, 'I',
         ": Quake 3 player"},
        {"player in an archive", "pak0.pk3/models/players/sample", "pak0.pk3/models/players/sample", PLAT_WM_COMMAND,
         CMD_MODEL_INFO, ": Quake 3 player, from pak0.pk3"},
        {"broken player", "broken", "broken", PLAT_WM_KEYDOWN, 'I', ": Quake 3 player"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = ask_for_info(c.open.c_str(), c.message, c.wparam);
        ASSERT_EQ(shown.windows, 1);
        EXPECT_EQ(shown.title, "Model Info");
        const std::string want = info_output(c.report);
        EXPECT_EQ(shown.text, want);
        EXPECT_EQ(want.rfind(c.report + c.heading, 0), 0u) << want;
        // The heading, then the count of findings, then the findings, then what the files hold.
        EXPECT_TRUE(std::regex_match(line_of(want, 1), std::regex("  [0-9]+ errors?, [0-9]+ warnings?"))) << want;
    }
    const std::string broken = info_output("broken");
    EXPECT_EQ(line_of(broken, 2).rfind("  error ", 0), 0u) << broken;
    EXPECT_LT(broken.rfind("\n  error "), broken.find("\n  warning ")) << broken;
    EXPECT_LT(broken.rfind("\n  warning "), broken.find("frames")) << broken;
}

TEST_F(InfoWindow, NothingOnDisplayGetsAShortNote) {
    // Nothing opened, and an open that failed.
    ASSERT_TRUE(write_file((dir / "cut.md2").string(), Bytes{'I', 'D', 'P', '2', 8, 0}));
    for (const char* path : {static_cast<const char*>(nullptr), "cut.md2"}) {
        SCOPED_TRACE(path ? path : "nothing opened");
        const Shown shown = ask_for_info(path, PLAT_WM_KEYDOWN, 'I');
        ASSERT_EQ(shown.windows, 1);
        EXPECT_EQ(shown.title, "Model Info");
        EXPECT_EQ(shown.text.rfind("Nothing is on display.\n", 0), 0u) << shown.text;
    }
}
