// A player's skin sets: listed by name from the *_NAME.skin files of its folder or archive, the
// one bound checked in the "&Skins" popup, picked there, and a player part opened alone taking
// its skin and standing pose from its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/ui.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "models/skin_sets.h"
#include "platform/headless/headless.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_support.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

const std::string samples = SORVA_SAMPLES_DIR;

// The three files of a set that draws the legs, torso and head with the images given.
std::map<std::string, std::string> full_set(const std::string& name, const std::string& legs, const std::string& torso,
                                            const std::string& head) {
    // Each file holds one "mesh,image" line. For name "red" and legs "torso.tga", lower_red.skin
    // reads "l_legs,models/players/sample/torso.tga".
    return {{"lower_" + name + ".skin", "l_legs,models/players/sample/" + legs + "\n"},
            {"upper_" + name + ".skin", "u_torso,models/players/sample/" + torso + "\n"},
            {"head_" + name + ".skin", "h_head,models/players/sample/" + head + "\n"}};
}

// Every test gets its own folder, main window, log and GL context. A failed ASSERT in SetUp skips
// the test body, but TearDown still runs.
class SkinSets : public ::testing::Test {
protected:
    TempDir temp;
    // Members are initialised in the order they are declared, so temp must stay above dir, and dir
    // before log_path.
    std::string dir = temp.path.string(), log_path = dir + "/sorva_debug.txt";

    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        ASSERT_TRUE(host_open_main_window(""));
        ASSERT_TRUE(log_open(log_path.c_str()));
        ASSERT_TRUE(headless_gl_init(64, 64));
        // Drops any error left by the steps above, so that log_last_error() speaks only of what
        // the test does.
        log_error_reset();
    }
    void TearDown() override {
        free_model_on_display();
        log_close();
    }
    // Reads the whole file, earlier cases included, so a search should hold something of its own
    // case, such as the player's path.
    std::string log_text() const { return test_file_text(log_path); }
    // A copy of the sample player without its default skins, with `files` written beside it.
    std::string player_with(const std::string& name, const std::map<std::string, std::string>& files,
                            bool keep_defaults = false) {
        // Copies the files of the sample into a folder that must not hold them yet: fs::copy
        // throws on a file that already exists.
        const std::string p = dir + "/" + name;
        fs::copy(samples + "/players/sample", p);
        if (!keep_defaults)
            for (const char* part : {"lower", "upper", "head"}) fs::remove(p + "/" + part + "_default.skin");
        // Written last, so an entry named like a copied file replaces it. Each stream is a
        // temporary, closed before the next file, so all the text is on disk when the player is
        // opened.
        for (const auto& [file, text] : files) std::ofstream(p + "/" + file, std::ios::binary) << text;
        return p;
    }
    // Found by its place in the main menu and looked up again at each call, since the popup comes
    // and goes with the model. The 6 must follow any change in the order of that menu.
    static PlatMenu* skins_popup() { return headless_menu_item(viewer.main_menu, 6).popup; }
    // Gives an empty list both for no popup and for a popup without entries.
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        PlatMenu* popup = skins_popup();
        for (int i = 0; popup && i < headless_menu_count(popup); i++) out.push_back(headless_menu_item(popup, i).label);
        return out;
    }
    // The entries checked, by label.
    static std::vector<std::string> checked() {
        // Collects every checked entry rather than stopping at the first, so a check left behind
        // on the old set makes the comparison fail.
        std::vector<std::string> out;
        PlatMenu* popup = skins_popup();
        for (int i = 0; popup && i < headless_menu_count(popup); i++) {
            const HeadlessMenuItem item = headless_menu_item(popup, i);
            if (headless_menu_is_checked(popup, static_cast<uint16_t>(item.id))) out.push_back(item.label);
        }
        return out;
    }
    // The file name of the image bound to the surface of that mesh name, "" when none is.
    static std::string image_of(const std::string& mesh) {
        for (int32_t i = 0; i < md3_surface_slots_in_use(); i++) {
            const SurfaceSlot& s = md3_surface_slots[i];
            // A slot counts only with an owner and a loaded image. The folder is cut off, so
            // models/players/sample/torso.tga and a bare torso.tga compare equal.
            if (s.owner && s.mesh_name && mesh == s.mesh_name && s.loaded && s.image_path)
                return fs::path(s.image_path).filename().string();
        }
        return "";
    }
    // Calls the window procedure directly instead of posting, so the command has been handled when
    // this returns and the next line can check its effect.
    static void command(uint32_t id) { window_proc(headless_main_window(), PLAT_WM_COMMAND, id, 0); }
};

} // namespace

TEST_F(SkinSets, APlayerListsItsSetsByNameAndTakesDefaultElseTheFirst) {
    std::map<std::string, std::string> red_blue = full_set("red", "torso.tga", "torso.tga", "torso.tga");
    red_blue.merge(full_set("blue", "visor.tga", "visor.tga", "visor.tga"));
    // Three files spelled in different cases make up "red", and one file is enough for "zebra".
    // The last three must be left out: no set name, another extension, and a prefix that is no
    // part. Were torso_red.skin taken, u_torso would show visor.tga instead of torso.tga.
    std::map<std::string, std::string> mixed = {{"LOWER_red.skin", "l_legs,torso.tga\n"},
                                                {"upper_red.SKIN", "u_torso,torso.tga\n"},
                                                {"Head_red.skin", "h_head,torso.tga\n"},
                                                {"lower_zebra.skin", "l_legs,visor.tga\n"},
                                                {"lower_.skin", "l_legs,visor.tga\n"},
                                                {"lower_red.txt", ""},
                                                {"torso_red.skin", "u_torso,visor.tga\n"}};
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool keep_defaults;
        std::vector<std::string> sets; // the popup, in order
        std::string in_use;            // "" for none
        std::string legs, torso;       // the images bound to l_legs and u_torso
        std::string log_line;          // a line the log must hold, "" for none
    };
    // With the same red and blue files, "default" wins in the first row although "blue" sorts
    // before it; without it the second row falls to "blue", whose images are all visor.tga.
    const Case cases[] = {
        {"default among others", red_blue, true, {"blue", "default", "red"}, "default", "legs.tga", "torso.tga", ""},
        {"no default: the first by name", red_blue, false, {"blue", "red"}, "blue", "visor.tga", "visor.tga",
         "skin set blue instead"},
        {"letter case aside, other files left out", mixed, false, {"red", "zebra"}, "red", "torso.tga", "torso.tga",
         "skin set red instead"},
        {"no set at all: the default files are missing", {}, false, {}, "", "", "", "skin"},
    };
    // Numbers the folders player0, player1 and so on, which keeps the copies apart and makes the
    // path in each log line unique to its case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = player_with("player" + std::to_string(n++), c.files, c.keep_defaults);
        log_error_reset();
        // The answer has to be queued before the dialog is opened, as open_player_dialog() takes
        // it during the call.
        headless_script_folder(p.c_str());
        open_player_dialog();
        // Holds for the last case too: a player without any skin file still opens, only with no
        // images bound.
        ASSERT_NE(display.md3_root, nullptr);
        EXPECT_EQ(listed(), c.sets);
        EXPECT_EQ(checked(), c.in_use.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.in_use});
        EXPECT_EQ(skin_sets_in_use() >= 0, !c.in_use.empty());
        EXPECT_EQ(image_of("l_legs"), c.legs);
        EXPECT_EQ(image_of("u_torso"), c.torso);
        const std::string log = log_text();
        if (c.in_use.empty()) {
            EXPECT_NE(log.find("ERROR: skin " + p + "/lower_default.skin open faild"), std::string::npos);
        } else {
            EXPECT_STREQ(log_last_error(), "") << "a player with a set opens without an error";
            if (!c.log_line.empty()) {
                // For the second case the whole line ends in "/player1: skin set blue instead".
                EXPECT_NE(log.find("no default skin set in " + p + ": " + c.log_line + "\n"), std::string::npos) << log;
            }
        }
        free_model_on_display();
        EXPECT_EQ(skins_popup(), nullptr) << "the popup goes with the player";
    }
}

TEST_F(SkinSets, PickingASetBindsAllThreePartsAndMovesTheCheck) {
    // Red gives each part an image other than its default (legs.tga, torso.tga, head.jpg), so a
    // part that was not bound again shows up.
    std::map<std::string, std::string> files = full_set("red", "torso.tga", "visor.tga", "visor.tga");
    files["lower_green.skin"] = "l_legs,visor.tga\n"; // a set for the legs alone
    const std::string p = player_with("player", files, true);
    headless_script_folder(p.c_str());
    open_player_dialog();
    // An ASSERT, because the command ids below are the first id plus the position in this list:
    // default 0, green 1, red 2.
    ASSERT_EQ(listed(), (std::vector<std::string>{"default", "green", "red"}));
    EXPECT_EQ(image_of("h_head"), "head.jpg");

    command(SKIN_SET_MENU_FIRST_ID + 2); // red
    EXPECT_EQ(checked(), (std::vector<std::string>{"red"}));
    EXPECT_EQ(image_of("l_legs"), "torso.tga");
    EXPECT_EQ(image_of("u_torso"), "visor.tga");
    EXPECT_EQ(image_of("h_head"), "visor.tga");
    EXPECT_STREQ(log_last_error(), "");

    // A set lacking a part's file says which one, on the view too; the part keeps its image.
    command(SKIN_SET_MENU_FIRST_ID + 1); // green
    EXPECT_EQ(checked(), (std::vector<std::string>{"green"}));
    EXPECT_EQ(image_of("l_legs"), "visor.tga");
    // Still the image from red, since green has no upper file; the default would be torso.tga.
    EXPECT_EQ(image_of("u_torso"), "visor.tga");
    // Both upper_green.skin and head_green.skin are missing. Only the latest error is kept, so the
    // head's is the one seen here.
    EXPECT_EQ(std::string(log_last_error()), "ERROR: skin " + p + "/head_green.skin open faild");

    command(SKIN_SET_MENU_FIRST_ID + 0); // default again
    EXPECT_EQ(image_of("l_legs"), "legs.tga");
    EXPECT_EQ(image_of("h_head"), "head.jpg");
    command(SKIN_SET_MENU_FIRST_ID + 40); // past the entries: nothing
    EXPECT_EQ(checked(), (std::vector<std::string>{"default"}));
}

TEST_F(SkinSets, APlayerInsideAnArchiveListsTheSetsOfItsFolderThere) {
    std::vector<aw::ZipMember> members;
    for (const fs::directory_entry& e : fs::directory_iterator(samples + "/players/sample")) {
        const std::string name = e.path().filename().string();
        // Without the default files the choice falls to the first set by name, which the checks
        // below rely on.
        if (name.find("_default.skin") != std::string::npos) continue;
        std::ifstream in(e.path(), std::ios::binary);
        members.push_back(aw::stored("models/players/sample/" + name,
                                     std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
    }
    // Red goes into the archive before blue, yet blue is expected first: the list follows the
    // names, not the order of the members.
    for (const auto& [file, text] : full_set("red", "torso.tga", "torso.tga", "torso.tga"))
        members.push_back(aw::stored("models/players/sample/" + file, text));
    for (const auto& [file, text] : full_set("blue", "visor.tga", "visor.tga", "visor.tga"))
        members.push_back(aw::stored("models/players/sample/" + file, text));
    ASSERT_TRUE(aw::write(dir + "/pak0.pk3", aw::zip(members)));
    const char* reason = nullptr;
    // The path runs through the archive file as if it were a folder.
    ASSERT_TRUE(host_open_path((dir + "/pak0.pk3/models/players/sample").c_str(), &reason)) << reason;
    EXPECT_EQ(listed(), (std::vector<std::string>{"blue", "red"}));
    EXPECT_EQ(checked(), (std::vector<std::string>{"blue"}));
    EXPECT_EQ(image_of("l_legs"), "visor.tga");
    // Entry 1 is red, so its skin file and image must be readable from the archive after the
    // player was opened as well.
    command(SKIN_SET_MENU_FIRST_ID + 1);
    EXPECT_EQ(image_of("u_torso"), "torso.tga");
}

// LEGS_IDLE starts at frame 28 of the sample's animation.cfg, TORSO_STAND at 20.
TEST_F(SkinSets, APartOpenedAloneTakesItsDefaultSkinAndStandingPoseFromItsFolder) {
    // Only the upper part gets a red file, so "red" may appear when upper.md3 is opened but not
    // for the legs or the head.
    const std::string p = player_with("player", {{"upper_red.skin", "u_torso,visor.tga\n"}}, true);
    // Holds the model and nothing else, so there is no skin or animation.cfg to find: no image,
    // frame 0, no sets, and no error either.
    const std::string bare = dir + "/bare";
    fs::create_directories(bare);
    fs::copy_file(p + "/lower.md3", bare + "/lower.md3");
    struct Case {
        std::string path;
        std::string mesh, image; // the image bound to that mesh, "" for none
        int32_t frame;
        std::vector<std::string> sets;
    };
    const Case cases[] = {
        {p + "/lower.md3", "l_legs", "legs.tga", 28, {"default"}},
        {p + "/upper.md3", "u_torso", "torso.tga", 20, {"default", "red"}},
        {p + "/head.md3", "h_head", "head.jpg", 0, {"default"}},
        {bare + "/lower.md3", "l_legs", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log_error_reset();
        // Nothing is freed between the cases, so each open also has to replace the model, images
        // and popup of the one before.
        open_model_file(c.path.c_str());
        ASSERT_EQ(display.model_kind, MODEL_MD3);
        EXPECT_EQ(image_of(c.mesh), c.image);
        EXPECT_EQ(md3_node_pose(display.md3_root).frame, c.frame);
        EXPECT_EQ(listed(), c.sets);
        EXPECT_STREQ(log_last_error(), "");
    }
}
