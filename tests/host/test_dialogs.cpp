// Open Model and Open Skin: the dialog settings, cancel, the current directory, and the reader
// chosen by case-sensitive substrings of the whole path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "host/ui.h"
#include "models/md3.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

// A fresh folder made the current directory, with the window open as the viewer has it.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        ASSERT_TRUE(host_open_main_window(""));
    }
    // A file that exists but is no model of any kind: the readers fail on it, which is all a
    // test of the choice needs.
    std::string make_file(const std::string& relative, const char* content = "not a model") {
        fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        FILE* f = fopen(p.c_str(), "wb");
        fputs(content, f);
        fclose(f);
        return p.string();
    }
    TempWorkDir work;
    fs::path dir = work.path;
};

std::vector<std::pair<std::string, std::string>> filters_of(const HeadlessDialogCall& call) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const PlatFileFilter& f : call.filters) out.push_back({f.description, f.patterns});
    return out;
}

const uint32_t open_flags = PLAT_OFN_HIDEREADONLY | PLAT_OFN_PATHMUSTEXIST | PLAT_OFN_FILEMUSTEXIST;

} // namespace

TEST_F(Dialogs, TitlesFiltersAndFlagsAreThoseOfEachDialog) {
    open_model_dialog();
    open_skin_dialog();
    const std::vector<std::pair<std::string, std::string>> skin = {
        {"Skin File (*.bmp;*.pcx;*.tga;*.jpg;*.png;*.skin)", "*.bmp;*.pcx;*.tga;*.jpg;*.png;*.skin"},
        {"BMP file (*.bmp)", "*.bmp"},
        {"PCX file (*.pcx)", "*.pcx"},
        {"TGA file (*.tga)", "*.tga"},
        {"JPEG file (*.jpg)", "*.jpg"},
        {"PNG file (*.png)", "*.png"},
        {"Q3 Skin file (*.skin)", "*.skin"},
    };
    const std::vector<std::pair<std::string, std::string>> model = {
        {"Quake Model (*.mdl;*.md2;*.md3)", "*.mdl;*.md2;*.md3"},
        {"Quake 1 MDL file (*.mdl)", "*.mdl"},
        {"Quake 2 MD2 file (*.md2)", "*.md2"},
        {"Quake 3 MD3 file (*.md3)", "*.md3"},
        {"Quake archives (*.pk3 *.pak *.zip)", "*.pk3;*.pak;*.zip"},
    };
    const auto& calls = headless_dialog_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].title, "Open Model");
    EXPECT_EQ(filters_of(calls[0]), model);
    EXPECT_EQ(calls[1].title, "Open Skin");
    EXPECT_EQ(filters_of(calls[1]), skin);
    for (const auto& c : calls) {
        EXPECT_EQ(c.kind, "file");
        EXPECT_EQ(c.filter_index, 1);
        EXPECT_EQ(c.flags, open_flags);
    }

    // The slot dialogs borrow the same settings and the skin filters.
    std::string path = make_file("surface.tga");
    headless_script_file(path.c_str());
    char chosen[PLAT_PATH_MAX] = "old";
    ASSERT_TRUE(host_open_file("Open Skin", host_skin_filters, HOST_SKIN_FILTER_COUNT, chosen));
    EXPECT_EQ(chosen, path);
    EXPECT_EQ(filters_of(calls.back()), skin);
    EXPECT_EQ(calls.back().flags, open_flags);
    EXPECT_EQ(calls.back().filter_index, 1);
    EXPECT_FALSE(host_open_file("Open Model", host_skin_filters, 1, chosen)); // nothing scripted: cancel
}

TEST_F(Dialogs, CancelChangesNothing) {
    display.model_kind = MODEL_MDL;
    snprintf(display.model_path, sizeof display.model_path, "%s", "kept.mdl");
    snprintf(display.skin_path, sizeof display.skin_path, "%s", "kept.pcx");
    headless_script_file(nullptr);
    open_model_dialog();
    open_skin_dialog(); // nothing scripted: cancelled as well
    EXPECT_EQ(display.model_kind, MODEL_MDL);
    EXPECT_STREQ(display.model_path, "kept.mdl");
    EXPECT_STREQ(display.skin_path, "kept.pcx");
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Dialogs, TheReaderIsChosenByTheFirstBytesThenByTheWholePath) {
    struct {
        const char* file;
        const char* content;
        int32_t kind;
    } cases[] = {
        {"plain/a.mdl", "IDPO", MODEL_MDL},
        {"plain/a.md2", "IDP2", MODEL_MD2},
        {"plain/a.md3", "IDP3", MODEL_MD3},
        {"plain/renamed.mdl", "IDP3", MODEL_MD3}, // the bytes decide, not the name
        {"pack.mdl/a.md2", "IDP2", MODEL_MD2},
        {"plain/A.MD2", "IDP2", MODEL_MD2},
        {"plain/hl.mdl", "IDST", MODEL_NONE},     // named as a model, holding another format: refused
        {"pack.md3/a.txt", "not a model", MODEL_NONE}, // named as a model by its folder: refused
        {"plain/a.txt", "not a model", MODEL_NONE}, // the freed model is not drawn any more
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = make_file(c.file, c.content);
        snprintf(display.skin_path, sizeof display.skin_path, "%s", "some.pcx");
        headless_script_file(path.c_str());
        open_model_dialog();
        EXPECT_EQ(display.model_kind, c.kind);
        EXPECT_EQ(std::string(display.model_path), path);
        EXPECT_STREQ(display.skin_path, "none");
        EXPECT_EQ(fs::current_path(), fs::path(path).parent_path()); // the MD2 reader's skins are looked up here
    }
}

TEST_F(Dialogs, OpenSkinKeepsThePathAndLeavesTheModelAlone) {
    std::string path = make_file("skins/red.PCX");
    display.model_kind = MODEL_MD2;
    snprintf(display.model_path, sizeof display.model_path, "%s", "m.md2");
    headless_script_file(path.c_str());
    open_skin_dialog();
    EXPECT_EQ(std::string(display.skin_path), path);
    EXPECT_EQ(display.model_kind, MODEL_MD2);
    EXPECT_STREQ(display.model_path, "m.md2");
    EXPECT_EQ(fs::current_path(), dir / "skins");
}

TEST_F(Dialogs, FolderBrowserGivesNameAndPath) {
    fs::create_directories(dir / "players" / "sarge");
    headless_script_folder((dir / "players" / "sarge").c_str());
    char name[PLAT_PATH_MAX] = "", path[PLAT_PATH_MAX] = "";
    ASSERT_TRUE(host_browse_folder("Select a directory to q3_player:", name, path));
    EXPECT_STREQ(name, "sarge");
    EXPECT_EQ(std::string(path), (dir / "players" / "sarge").string());
    EXPECT_EQ(headless_dialog_calls().back().kind, "folder");
    EXPECT_EQ(headless_dialog_calls().back().title, "Select a directory to q3_player:");
    EXPECT_FALSE(host_browse_folder("x", name, path)); // nothing scripted: cancel
}

TEST_F(Dialogs, OpeningAModelFreesTheOneOnDisplayByItsKind) {
    // An MD3 opening makes both popups even when its file is no model; freeing MD3 models
    // takes them away again, which shows the free operation of the right kind ran.
    headless_script_file(make_file("first.md3", "IDP3").c_str());
    open_model_dialog();
    ASSERT_EQ(display.model_kind, MODEL_MD3);
    EXPECT_NE(headless_menu_item(viewer.main_menu, 3).popup, nullptr);
    EXPECT_NE(headless_menu_item(viewer.main_menu, 4).popup, nullptr);

    headless_script_file(make_file("second.txt").c_str());
    open_model_dialog();
    EXPECT_EQ(display.model_kind, MODEL_NONE);
    for (int pos : {3, 4}) {
        EXPECT_EQ(headless_menu_item(viewer.main_menu, pos).popup, nullptr);
        EXPECT_EQ(headless_menu_item(viewer.main_menu, pos).id, 0);
    }
}

// Paths are as long as the platform lets them be, far past the 260 characters of some desktops.
TEST_F(Dialogs, LongPathsFromTheDialogsAreKept) {
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f');
    const std::string model = make_file(deep + "/a.md2", "IDP2");
    const std::string skin = make_file(deep + "/" + std::string(200, 's') + ".pcx");
    ASSERT_GT(model.size(), 600u);
    headless_script_file(model.c_str());
    open_model_dialog();
    EXPECT_EQ(display.model_kind, MODEL_MD2);
    EXPECT_EQ(std::string(display.model_path), model);
    headless_script_file(skin.c_str());
    open_skin_dialog();
    EXPECT_EQ(std::string(display.skin_path), skin);

    const fs::path folder = dir / deep / "players" / std::string(200, 'p');
    fs::create_directories(folder);
    headless_script_folder(folder.c_str());
    char name[PLAT_PATH_MAX] = "", path[PLAT_PATH_MAX] = "";
    ASSERT_TRUE(host_browse_folder("Select a directory to q3_player:", name, path));
    EXPECT_EQ(std::string(name), std::string(200, 'p'));
    EXPECT_EQ(std::string(path), folder.string());
}

// The dialogs start where the model on display lies, so that its skins and neighbours are one
// click away; a model inside an archive starts them beside the archive, and with nothing on
// display they start in the working folder.
TEST_F(Dialogs, TheyStartInTheFolderOfTheModelOnDisplay) {
    const fs::path samples = SORVA_SAMPLES_DIR;
    fs::create_directories(dir / "q2" / "deeper");
    fs::create_directories(dir / "players");
    fs::copy_file(samples / "models/q2/sample.md2", dir / "q2/sample.md2");
    fs::copy(samples / "players/sample", dir / "players/sample");
    const std::string archive = (dir / "pak0.pk3").string();
    {
        FILE* f = fopen((samples / "models/q2/sample.md2").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> bytes;
        for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        fclose(f);
        ASSERT_TRUE(aw::write(archive, aw::zip({aw::stored("models/sample.md2", bytes)})));
    }
    auto start_of = [](void (*dialog)()) {
        headless_clear_dialog_calls();
        dialog(); // cancelled: nothing scripted
        return headless_dialog_calls().empty() ? std::string("?") : headless_dialog_calls().back().initial_dir;
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::string start; // "" for the working folder
    };
    const Case cases[] = {
        {"nothing on display", [] {}, ""},
        {"a model", [&] { open_model_file((dir / "q2/sample.md2").c_str()); }, (dir / "q2").string()},
        {"a player", [&] { player_open_folder("sample", (dir / "players/sample").c_str()); },
         (dir / "players/sample").string()},
        {"a model inside an archive", [&] { open_model_file((archive + "/models/sample.md2").c_str()); },
         dir.string()},
        {"a failed open", [&] { open_model_file((dir / "q2/missing.md2").c_str()); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        EXPECT_EQ(start_of(open_model_dialog), c.start);
        EXPECT_EQ(start_of(open_skin_dialog), c.start);
        EXPECT_EQ(start_of(open_player_dialog), c.start);
    }
    // Typed in the dialog, a relative name is found where it starts.
    open_model_file((dir / "q2/sample.md2").c_str());
    fs::current_path(dir / "q2" / "deeper");
    headless_script_file("sample.md2");
    open_model_dialog();
    EXPECT_EQ(display.model_kind, MODEL_MD2);
    EXPECT_EQ(fs::path(display.model_path), dir / "q2/sample.md2");
}
