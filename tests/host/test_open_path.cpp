// Opening what a path names (the command line, a drop on the window, an archive's chooser),
// with the player and the models inside archives written here from the sample folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/ui.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "models/palette.h"
#include "platform/headless/headless.h"
#include "tests/support/archive_writer.h"
#include "tests/support/gl_work_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_support.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

// Opens models, player folders and archives by the routes a user has (a path, a drop, the dialogs,
// an archive's chooser) and checks the model kind, the reason or the error line that results. The
// OpenPath fixture opens the main window and packs the sample files into two archives in a
// temporary work folder. Dialog answers are scripted before the call that shows the dialog, and
// drops go through the message queue, which the test must empty itself. The last tests cover the
// command line parser, the start of the viewer with a bad game folder, and the manual page. The
// function here reads one sample file whole.
std::vector<uint8_t> sample_bytes(const std::string& relative) {
    std::ifstream in(std::string(SORVA_SAMPLES_DIR) + "/" + relative, std::ios::binary);
    // A sample that cannot be opened gives an empty vector and no failure here, so it would only
    // show later as a model that does not open.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Tests name files by relative paths such as "pak0.pk3" although they write them under dir, so
// they depend on the work folder being the current one.
class OpenPath : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test writes its files
        // to an empty path.
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        ASSERT_TRUE(host_open_main_window(""));
        // The player's models in pak0.pk3, its skins and images in a later patch archive.
        const std::string player = "players/sample/";
        std::vector<aw::ZipMember> models, skins;
        for (const char* name : {"lower.md3", "upper.md3", "head.md3"})
            models.push_back(aw::stored("models/players/sample/" + std::string(name), sample_bytes(player + name)));
        // The member is stored under progs/, a different folder from the one it has in the
        // samples, and the tests open it by that name.
        models.push_back(aw::stored("progs/sample.mdl", sample_bytes("models/q1/sample.mdl")));
        // Whatever is not an .md3 goes to the second archive. With geometry and skins kept apart,
        // the player is only textured if the lookup goes past the archive that was opened.
        for (const fs::directory_entry& e : fs::directory_iterator(std::string(SORVA_SAMPLES_DIR) + "/" + player)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".md3") skins.push_back(aw::stored("models/players/sample/" + name, sample_bytes(player + name)));
        }
        ASSERT_TRUE(aw::write((dir / "pak0.pk3").string(), aw::zip(models)));
        ASSERT_TRUE(aw::write((dir / "zz-patch.pk3").string(), aw::zip(skins)));
    }
    // Counts the slots in use that have an owner, a nonzero surface number and a loaded texture.
    // It differs from surfaces() only in the last condition, so equal counts mean that no surface
    // lacks its texture. Keep the two filters in step.
    static int textured_surfaces() {
        int n = 0;
        for (int32_t i = 0; i < md3_surface_slots_in_use(); i++)
            if (md3_surface_slots[i].owner && md3_surface_slots[i].surface_number && md3_surface_slots[i].loaded) n++;
        return n;
    }
    static int surfaces() {
        int n = 0;
        for (int32_t i = 0; i < md3_surface_slots_in_use(); i++)
            if (md3_surface_slots[i].owner && md3_surface_slots[i].surface_number) n++;
        return n;
    }
    TempWorkDir work;
    // Members are initialised in the order they are declared, so work must stay above dir, which
    // copies its path.
    fs::path dir = work.path;
};

} // namespace

TEST_F(OpenPath, PlayerInsideAnArchiveIsTexturedFromAPatchArchive) {
    const char* reason = nullptr;
    ASSERT_TRUE(host_open_path((dir / "pak0.pk3/models/players/sample").c_str(), &reason)) << reason;
    EXPECT_EQ(display.model_kind, MODEL_MD3);
    // Without this, the comparison below would also pass with no surfaces at all, as 0 equals 0.
    EXPECT_GT(surfaces(), 0);
    EXPECT_EQ(textured_surfaces(), surfaces());
}

TEST_F(OpenPath, ReasonsForWhatCannotBeOpened) {
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "notes.txt") << "x";
    std::ofstream(dir / "broken.pk3") << "not a zip";
    ASSERT_TRUE(aw::write((dir / "textures.pk3").string(), aw::zip({aw::stored("textures/a.tga", "x")})));
    struct Case {
        std::string path;
        std::string reason;
    };
    // The archive made here holds only a .tga, so it can be read but offers nothing to open, which
    // is a different reason from a damaged one. The last row would lead back to an existing model
    // if ".." were resolved on the way, yet a path that climbs out of an archive this way counts
    // as missing.
    const Case cases[] = {
        {"missing.md3", "no such file or folder"},
        {"empty", "not a player folder (no lower.md3)"},
        {"notes.txt", "not a model (.mdl, .md2, .md3), player folder or archive"},
        {"broken.pk3", "not an archive it can read"},
        {"textures.pk3", "the archive holds no models"},
        {"pak0.pk3/models/players/missing", "no such file or folder"},
        {"pak0.pk3/../pak0.pk3/progs/sample.mdl", "no such file or folder"},
    };
    for (const Case& c : cases) {
        const char* reason = nullptr;
        EXPECT_FALSE(host_open_path(c.path.c_str(), &reason)) << c.path;
        // The reason may still be null if the open did not fail as expected, and a std::string
        // must not be built from null.
        EXPECT_EQ(std::string(reason ? reason : ""), c.reason) << c.path;
        EXPECT_EQ(display.model_kind, MODEL_NONE) << c.path;
    }
}

// A file whose first bytes name a format but whose reader refuses it is no success, though the
// kind (which names the reader) is set.
TEST_F(OpenPath, AModelItsReaderRefusesCannotBeOpened) {
    for (const char* name : {"cut.md3", "cut.md2", "cut.mdl"}) {
        const std::string magic = name[5] == '3' ? "IDP3" : name[5] == '2' ? "IDP2" : "IDPO";
        std::ofstream(dir / name) << magic << std::string(8, '\x7f');
        const char* reason = nullptr;
        EXPECT_FALSE(host_open_path(name, &reason)) << name;
        EXPECT_EQ(std::string(reason ? reason : ""), "not a model it can read") << name;
    }
}

TEST_F(OpenPath, AnArchiveOpensItsChooserSortedWithPlayersAsFolders) {
    // The chooser is shown and answered inside host_open_path, so its answer has to be waiting
    // before the call.
    headless_script_choice("progs/sample.mdl");
    const char* reason = nullptr;
    ASSERT_TRUE(host_open_path("pak0.pk3", &reason));
    ASSERT_FALSE(headless_dialog_calls().empty());
    const HeadlessDialogCall& call = headless_dialog_calls().back();
    EXPECT_EQ(call.kind, "choice");
    EXPECT_EQ(call.title, "pak0.pk3");
    // Sorted by name, so the player's folder entry, with its trailing slash, comes just before the
    // files in it.
    EXPECT_EQ(call.items, (std::vector<std::string>{"models/players/sample/", "models/players/sample/head.md3",
                                                    "models/players/sample/lower.md3",
                                                    "models/players/sample/upper.md3", "progs/sample.mdl"}));
    EXPECT_EQ(display.model_kind, MODEL_MDL);

    // Choosing the folder entry opens the whole player, which shows as an MD3 model, where the
    // .mdl member chosen above gave MODEL_MDL.
    headless_script_choice("models/players/sample/");
    host_choose_in_archive("pak0.pk3");
    EXPECT_EQ(display.model_kind, MODEL_MD3);
}

TEST_F(OpenPath, ADroppedModelOpensAsThePathDoes) {
    // The drop only takes effect once its message is dispatched, so the queue is run until it is
    // empty before anything is checked.
    headless_drop((dir / "pak0.pk3/progs/sample.mdl").c_str());
    PlatMessage msg = {};
    while (plat_peek_message(&msg, true)) plat_dispatch_message(&msg);
    EXPECT_EQ(display.model_kind, MODEL_MDL);
    EXPECT_NE(std::string(display.model_path).find("pak0.pk3/progs/sample.mdl"), std::string::npos);
}

TEST_F(OpenPath, AGameFolderOpensGamePathsAndGivesQuake1ModelsItsPalette) {
    const fs::path game = dir / "id1";
    fs::create_directories(game);
    std::vector<uint8_t> palette(768);
    // The cast wraps the values, for example 37 * 7 = 259 is stored as 3. The varied bytes cannot
    // be mistaken for the zeros or the constant fill used further down.
    for (size_t i = 0; i < palette.size(); i++) palette[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(aw::write((game / "pak0.pak").string(),
                          aw::pak({aw::stored("progs/sample.mdl", sample_bytes("models/q1/sample.mdl")),
                                   aw::stored("gfx/palette.lmp", palette)})));
    // Moving both archives out of the work folder means that the relative paths below can only be
    // found through the game folder.
    fs::rename(dir / "pak0.pk3", game / "pak1.pk3");
    fs::rename(dir / "zz-patch.pk3", game / "zz-patch.pk3");
    display.palette = static_cast<uint8_t*>(mem_calloc(768, 1)); // start-up found none here
    ASSERT_TRUE(file_set_game(game.c_str()));
    const char* reason = nullptr;
    ASSERT_TRUE(host_open_path("progs/sample.mdl", &reason)) << reason;
    EXPECT_EQ(display.model_kind, MODEL_MDL);
    EXPECT_EQ(std::vector<uint8_t>(display.palette, display.palette + 768), palette);
    // A player from one archive of the game, skinned from another.
    ASSERT_TRUE(host_open_path("models/players/sample", &reason)) << reason;
    EXPECT_EQ(display.model_kind, MODEL_MD3);
    EXPECT_EQ(textured_surfaces(), surfaces());

    // Through the archive's own path, the palette comes from the same folder's .pak.
    std::fill(display.palette, display.palette + 768, 0);
    ASSERT_TRUE(host_open_path((game / "pak0.pak/progs/sample.mdl").c_str(), &reason)) << reason;
    EXPECT_EQ(std::vector<uint8_t>(display.palette, display.palette + 768), palette);
    // The game's palette goes before the one start-up read from the working folder.
    const std::vector<uint8_t> working(768, 3);
    // Registers a palette of all threes as the one from the working folder. If it won over the
    // game's, the comparison below would fail.
    palette_keep_startup(working.data(), working.size(), PALETTE_WORKING_FOLDER);
    std::fill(display.palette, display.palette + 768, 0);
    ASSERT_TRUE(host_open_path((game / "pak0.pak/progs/sample.mdl").c_str(), &reason)) << reason;
    EXPECT_EQ(std::vector<uint8_t>(display.palette, display.palette + 768), palette);
    // The display and the kept palette are globals that outlive this test, so they are put back
    // here. The model goes first, then the kept palette, then the buffer, whose pointer is cleared
    // so that nothing later uses freed memory.
    free_model_on_display();
    palette_keep_startup(nullptr, 0, PALETTE_NONE);
    mem_free(display.palette);
    display.palette = nullptr;
}

// Whatever starts an open, a failure leaves its ERROR: line for the view (replacing the last
// one) and in the log.
TEST_F(OpenPath, EveryFailedOpenShowsItsErrorLineAndLogsIt) {
    ASSERT_TRUE(log_open((dir / "sorva_debug.txt").c_str()));
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "broken.pk3") << "not a zip";
    std::ofstream(dir / "studio7.mdl") << "MDL7" << std::string(64, '\x01');
    std::ofstream(dir / "studio5.mdl") << "MDL5" << std::string(64, '\x01');
    ASSERT_TRUE(aw::write((dir / "textures.pk3").string(), aw::zip({aw::stored("textures/a.tga", "x")})));
    // The member's name is enough for the chooser to offer it, so the failure comes only when the
    // chosen model is read.
    ASSERT_TRUE(aw::write((dir / "bad.pk3").string(), aw::zip({aw::stored("models/bad.md3", "IDP3 too short")})));
    const std::string bad = (dir / "bad.pk3").string(), textures = (dir / "textures.pk3").string();
    // Returns only after the queued messages have been handled, so the error line is already set
    // when the loop below looks for it.
    auto drop = [](const std::string& path) {
        headless_drop(path.c_str());
        PlatMessage msg = {};
        while (plat_peek_message(&msg, true)) plat_dispatch_message(&msg);
    };
    struct Case {
        const char* name;
        std::function<void()> start;
        std::string names; // the line names this
    };
    // Several lambdas hold references to bad, textures and drop, so these must stay in scope until
    // the last case has run. Where a dialog is involved, the scripted answer comes before the call
    // that opens it.
    const Case cases[] = {
        {"command line, missing file", [] { host_open_reporting("missing.md3"); }, "missing.md3"},
        {"command line, folder that is no player", [] { host_open_reporting("empty"); }, "empty"},
        {"command line, damaged archive", [] { host_open_reporting("broken.pk3"); }, "broken.pk3"},
        {"command line, 3D GameStudio model", [] { host_open_reporting("studio5.mdl"); }, "MDL5"},
        {"drop, missing file", [&] { drop("missing.md2"); }, "missing.md2"},
        {"drop, damaged archive", [&] { drop("broken.pk3"); }, "broken.pk3"},
        {"dialog, damaged archive", [] { headless_script_file("broken.pk3"); open_model_dialog(); }, "broken.pk3"},
        {"dialog, 3D GameStudio model", [] { headless_script_file("studio7.mdl"); open_model_dialog(); }, "MDL7"},
        {"dialog, archive without models", [&] { headless_script_file(textures.c_str()); open_model_dialog(); },
         "textures.pk3"},
        {"folder browser, folder that is no player", [] { headless_script_folder("empty"); open_player_dialog(); },
         "empty"},
        {"chooser, a model it cannot read",
         [&] { headless_script_choice("models/bad.md3"); host_open_reporting(bad.c_str()); }, "bad.md3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_error_reset();
        // Plants an older error. A start that reported nothing would leave this line as the last
        // one, and the checks below would catch it.
        log_error("an earlier failure");
        c.start();
        const std::string shown = log_last_error();
        // rfind with position 0 can only match at the very start, so this tests for a prefix.
        EXPECT_EQ(shown.rfind("ERROR: ", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.names), std::string::npos) << shown;
        EXPECT_EQ(shown.find("an earlier failure"), std::string::npos) << shown;
        // The log is a buffered stream, so it must be flushed before the file is read back while
        // it is still open.
        fflush(log_stream());
        EXPECT_TRUE(test_has_line(test_read_lines(dir / "sorva_debug.txt"), shown)) << shown;
    }
    log_close();
}

// A game folder that cannot be read is told once the viewer is up: in the log and on the view.
TEST(GameFolder, OneThatCannotBeReadShowsItsErrorLine) {
    TempWorkDir work;
    ASSERT_FALSE(work.path.empty());
    // Posted before the viewer starts, so that the Escape is waiting when the message loop begins
    // and the run ends by itself.
    headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);
    HostOptions options = {};
    options.game = "no-such-game";
    testing::internal::CaptureStderr();
    // The missing game folder does not stop the viewer: it still comes up, takes the Escape and
    // returns 0.
    EXPECT_EQ(host_main_options(&options), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no-such-game"), std::string::npos) << err;
    const std::string shown = log_last_error();
    EXPECT_EQ(shown.rfind("ERROR: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("no-such-game"), std::string::npos) << shown;
    EXPECT_TRUE(test_has_line(test_read_lines(work.path / "sorva_debug.txt"), shown)) << shown;
}

// The parser returns -1 when the program should go on, 0 when the option was answered and it
// should end, and 2 for a usage error.
TEST(CommandLine, OptionsAndTheirErrors) {
    struct Case {
        std::vector<const char*> args;
        int code;
        bool fullscreen;
        const char* game;
        const char* path;
        bool no_fit = false;
    };
    // The "--x-fullscreenish" row shows that fullscreen is matched loosely, not by the exact
    // option name. After "--" an argument with a leading dash is taken as the path. A second path
    // is an error, as is --game with no value after it.
    const Case cases[] = {
        {{}, -1, false, nullptr, nullptr},
        {{"--no-fit", "a.md2"}, -1, false, nullptr, "a.md2", true},
        {{"-fullscreen", "a.md3"}, -1, true, nullptr, "a.md3"},
        {{"--x-fullscreenish"}, -1, true, nullptr, nullptr},
        {{"--game", "baseq3", "models/players/sarge"}, -1, false, "baseq3", "models/players/sarge"},
        {{"--game=baseq3"}, -1, false, "baseq3", nullptr},
        {{"--", "-odd.md3"}, -1, false, nullptr, "-odd.md3"},
        {{"--help"}, 0, false, nullptr, nullptr},
        {{"--version"}, 0, false, nullptr, nullptr},
        {{"--bogus"}, 2, false, nullptr, nullptr},
        {{"--game"}, 2, false, nullptr, nullptr},
        {{"a.md3", "b.md3"}, 2, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("sorva")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        HostOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = host_parse_args(static_cast<int>(argv.size()), argv.data(), &options);
        // Both captures are ended before the first check, so the output of one case cannot run
        // into the next.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(code, c.code) << name;
        if (code == 2) {
            // Usage errors go to stderr and start with the program's name, while stdout stays
            // empty so that a pipe gets no error text.
            EXPECT_EQ(err.find("sorva: "), 0u) << name;
            EXPECT_NE(err.find("usage: sorva [OPTIONS] [PATH]"), std::string::npos) << name;
            EXPECT_TRUE(out.empty()) << name;
        }
        // The options are compared only when the program would go on. After 0 or 2 their contents
        // are not looked at.
        if (code != -1) continue;
        EXPECT_EQ(options.fullscreen, c.fullscreen) << name;
        EXPECT_STREQ(options.game ? options.game : "", c.game ? c.game : "") << name;
        EXPECT_STREQ(options.path ? options.path : "", c.path ? c.path : "") << name;
        EXPECT_EQ(options.no_fit, c.no_fit) << name;
    }
}

// sorva(1) names every option the usage text lists (as troff writes them, "\-\-game"), and the
// keys and menu entries added beside the original ones.
TEST(CommandLine, TheManualNamesEveryOptionOfTheUsageAndEveryKey) {
    const std::string manual = test_file_text(std::string(SORVA_SOURCE_DIR) + "/data/sorva.1");
    ASSERT_FALSE(manual.empty());
    std::vector<char*> argv = {const_cast<char*>("sorva"), const_cast<char*>("--help")};
    HostOptions options;
    testing::internal::CaptureStdout();
    ASSERT_EQ(host_parse_args(2, argv.data(), &options), 0);
    std::istringstream usage(testing::internal::GetCapturedStdout());
    int options_seen = 0;
    for (std::string line; std::getline(usage, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        // Cuts the option out between the two-space indent and the next space. In "  --game DIR"
        // that space is at 8, so 6 characters are taken, giving "--game". With no further space
        // the length is huge and substr stops at the end of the line.
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        std::string troff;
        // Each dash becomes a backslash and a dash, because the manual's source is searched as
        // written and not as rendered.
        for (char c : option) troff += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(manual.find(troff), std::string::npos) << option;
        options_seen++;
    }
    // If the layout of the usage text changed, the loop could skip every line and check nothing.
    // This minimum makes that fail.
    EXPECT_GE(options_seen, 5);
    // The newline belongs to the match: ".B F" alone would also be found in ".B F12".
    for (const char* key : {".B Space\n", ".B F12\n", ".B F\n", ".BR A \" / \" Z\n", ".B R\n", "Escape",
                            "Fit on Open", "Skins", "ERROR:"})
        EXPECT_NE(manual.find(key), std::string::npos) << key;
}
