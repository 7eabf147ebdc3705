// MD3 models in the viewer: loading with its log lines, the "&Texture" and "Ta&gs" entries and
// their slots, clicks on them, attaching at tags, skin files, players, frames, and freeing.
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
#include "models/md3.h"
#include "models/md3_model.h"
#include "platform/headless/headless.h"
#include "tests/support/draw_style.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_state.h"

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
const std::string lantern = samples + "/lantern.md3";
const std::string player_dir = samples + "/players/sample";

struct Entry {
    std::string label;
    int id;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << e.id << " " << e.label; }

std::vector<Entry> entries(PlatMenu* menu) {
    std::vector<Entry> out;
    for (int i = 0; i < headless_menu_count(menu); i++) {
        HeadlessMenuItem item = headless_menu_item(menu, i);
        out.push_back({item.label, item.id});
    }
    return out;
}

std::string model_label(const std::string& path) { return "... " + path + " ..."; }

class Md3Host : public ::testing::Test {
protected:
    TempDir temp;
    std::string dir = temp.path.string();
    std::string log_path;

    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        log_path = dir + "/sorva_debug.txt";
        ASSERT_TRUE(log_open(log_path.c_str()));
        ASSERT_TRUE(headless_gl_init(64, 64)); // the slot placeholders are real textures
    }
    void TearDown() override { log_close(); }
    std::string log_text() {
        std::fflush(log_stream());
        std::ifstream in(log_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void open_single(const std::string& path) {
        std::snprintf(display.model_path, sizeof display.model_path, "%s", path.c_str());
        md3_open_single(display.model_path);
        display.model_kind = MODEL_MD3;
    }
    void open_player(const std::string& path) {
        headless_script_folder(path.c_str());
        open_player_dialog();
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void pick(int kind, int index) {
        display.slot_request = {kind, kind == SLOT_TEXTURE_MENU ? index : 0, kind == SLOT_TAGS_MENU ? index : 0};
        md3_menu_pick();
    }
};

} // namespace

TEST_F(Md3Host, SingleModelLogsAndRegistersItsEntriesInFileOrder) {
    display.frame_count = 99; // md3_open_single starts the count again
    open_single(lantern);
    Md3Node* m = display.md3_root;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(display.frame_count, 24);
    EXPECT_EQ(entries(viewer.texture_menu), (std::vector<Entry>{{model_label(lantern), 20000},
                                                                {"lantern_base", 20001},
                                                                {"lantern_glass", 20002},
                                                                {"lantern_cap", 20003}}));
    EXPECT_EQ(entries(viewer.tags_menu),
              (std::vector<Entry>{{model_label(lantern), 30000}, {"tag_top", 30001}, {"tag_side", 30002}}));
    EXPECT_EQ(md3_surface_slots[0].surface_number, 0);
    EXPECT_EQ(md3_surface_slots[0].owner, m);
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(md3_surface_slots[i].surface_number, i);
        EXPECT_EQ(md3_surface_slots[i].owner, m);
        EXPECT_EQ(md3_surface_slots[i].loaded, 1);
        EXPECT_NE(md3_surface_slots[i].texture.gl_name_plus_one, 0u);
    }
    // The shader names models/sorva/lantern_base and _glass lead to the images beside the model;
    // the cap's leads nowhere and keeps the checkerboard.
    EXPECT_STREQ(md3_surface_slots[1].image_path, (samples + "/lantern_base.tga").c_str());
    EXPECT_STREQ(md3_surface_slots[2].image_path, (samples + "/lantern_glass.jpg").c_str());
    EXPECT_EQ(md3_surface_slots[3].image_path, nullptr);
    EXPECT_STREQ(md3_surface_slots[2].mesh_name, "lantern_glass");
    for (int j = 0; j <= 2; j++) {
        EXPECT_EQ(md3_tag_slots[j].tag_number, j);
        EXPECT_EQ(md3_tag_slots[j].owner, m);
    }
    const std::string expect = "\n" + lantern +
                               " -----------------------------\n"
                               "id: IDP3\nversion: 15\nfilename: models/sorva/lantern.md3\n"
                               "boneframes ....\ntags ....\ntag_top\ntag_side\n";
    EXPECT_NE(log_text().find(expect), std::string::npos) << log_text();
}

TEST_F(Md3Host, FailedLoadsChangeNothingAndNameTheReason) {
    texture_menu_create();
    tags_menu_create();
    const std::string missing = dir + "/missing.md3";
    EXPECT_EQ(md3_load(missing.c_str()), nullptr);
    const std::string junk = write("junk.md3", "IDP3 too short");
    EXPECT_EQ(md3_load(junk.c_str()), nullptr);
    EXPECT_EQ(viewer.texture_menu_next_id, 20000);
    EXPECT_EQ(viewer.tags_menu_next_id, 30000);
    EXPECT_EQ(display.frame_count, 0);
    EXPECT_EQ(log_text(), "ERROR: model " + missing + " open faild\n\n" + junk +
                              " -----------------------------\nERROR: model " + junk + " truncated header\n");
}

TEST_F(Md3Host, PlayerAssemblesInLoadOrderAndReadsItsSkins) {
    open_player(player_dir);
    Md3Node* legs = display.md3_root;
    ASSERT_NE(legs, nullptr);
    EXPECT_EQ(display.model_kind, MODEL_MD3);
    EXPECT_EQ(display.frame_count, 40);
    const std::string lower = player_dir + "/lower.md3", upper = player_dir + "/upper.md3",
                      head = player_dir + "/head.md3";
    EXPECT_EQ(entries(viewer.texture_menu),
              (std::vector<Entry>{{model_label(lower), 20000}, {"l_legs", 20001}, {"l_belt", 20002},
                                  {model_label(upper), 20003}, {"u_torso", 20004}, {"u_arms", 20005},
                                  {model_label(head), 20006}, {"h_head", 20007}, {"h_visor", 20008}}));
    EXPECT_EQ(entries(viewer.tags_menu),
              (std::vector<Entry>{{model_label(lower), 30000}, {"tag_torso", 30001}, {model_label(upper), 30002},
                                  {"tag_head", 30003}, {"tag_weapon", 30004}, {"tag_torso", 30005},
                                  {model_label(head), 30006}, {"tag_head", 30007}}));
    Md3Node* torso = legs->children[0];
    ASSERT_NE(torso, nullptr);
    EXPECT_EQ(torso, md3_tag_slots[2].owner);
    EXPECT_EQ(torso->children[0], md3_tag_slots[6].owner);
    EXPECT_EQ(torso->children[1], nullptr);
    // Skin images are looked up in the player directory, whatever folders the .skin names.
    EXPECT_EQ(std::string(md3_surface_slots[1].image_path), player_dir + "/legs.tga");
    EXPECT_EQ(std::string(md3_surface_slots[5].image_path), player_dir + "/arms.jpg");
    EXPECT_EQ(std::string(md3_surface_slots[7].image_path), player_dir + "/head.jpg");

    const std::string log = log_text();
    const std::vector<std::string> in_order = {
        "\nloading player directory sample " + player_dir + " ....\n",
        "\n" + lower + " -----------------------------\n", "tags ....\ntag_torso\n",
        "\n" + upper + " -----------------------------\n", "tags ....\ntag_head\ntag_weapon\ntag_torso\n",
        "\n" + head + " -----------------------------\n",
        // each image's reader adds its own line after the mesh line
        "\nloading skin file " + player_dir + "/lower_default.skin ....\nmesh: l_legs models/players/sample/legs.tga\n",
        "mesh: l_belt models/players/sample/belt.tga\n",
        "\nloading skin file " + player_dir + "/upper_default.skin ....\nmesh: u_torso models/players/sample/torso.tga\n",
        "mesh: u_arms models/players/sample/arms.jpg\n",
        "\nloading skin file " + player_dir + "/head_default.skin ....\nmesh: h_head models/players/sample/head.jpg\n",
        "mesh: h_visor models/players/sample/visor.tga\n",
    };
    size_t at = 0;
    for (const std::string& line : in_order) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin\n" << log;
        at = found + line.size();
    }
}

TEST_F(Md3Host, PlayerWithoutTorsoTagShowsLegsAloneButReadsAllSkins) {
    // A copy of the player whose lower.md3 is the lantern: it has no "tag_torso".
    const std::string p = dir + "/odd";
    (void)std::system(("mkdir -p '" + p + "' && cp '" + lantern + "' '" + p + "/lower.md3' && cp '" + player_dir +
                       "'/*.skin '" + player_dir + "'/upper.md3 '" + p + "/'")
                          .c_str());
    open_player(p);
    ASSERT_NE(display.md3_root, nullptr);
    EXPECT_EQ(display.md3_root->children[0], nullptr);
    EXPECT_EQ(viewer.tags_menu_next_id, 30003); // the lantern's entries only
    const std::string log = log_text();
    EXPECT_EQ(log.find("upper.md3 -----"), std::string::npos);
    EXPECT_NE(log.find("head_default.skin ....\n"), std::string::npos);

    // A missing lower.md3: its error line, empty menus, nothing shown.
    (void)std::system(("mkdir -p '" + dir + "/nowhere'").c_str());
    open_player(dir + "/nowhere");
    EXPECT_EQ(display.md3_root, nullptr);
    EXPECT_EQ(display.model_kind, MODEL_NONE);
    EXPECT_EQ(viewer.texture_menu_next_id, 20000);
    EXPECT_NE(log_text().find("ERROR: model " + dir + "/nowhere/lower.md3 open faild\n"), std::string::npos);
}

TEST_F(Md3Host, MenuPickActsOnSurfaceAndTagEntriesOnly) {
    open_single(lantern);
    ASSERT_NE(md3_load(lantern.c_str()), nullptr); // a second model: entries 4-7 and 3-5
    struct Case {
        int kind, index;
        const char* dialog; // title of the dialog shown, or null
    } cases[] = {
        {SLOT_TEXTURE_MENU, 0, nullptr}, {SLOT_TAGS_MENU, 0, nullptr},   {SLOT_TEXTURE_MENU, 2, "Open Skin"},
        {SLOT_TAGS_MENU, 1, "Open Model"}, {SLOT_TEXTURE_MENU, 4, nullptr}, {SLOT_TAGS_MENU, 3, nullptr},
        {SLOT_TEXTURE_MENU, 64, nullptr}, {SLOT_TAGS_MENU, 35535, nullptr}, {SLOT_NONE, 1, nullptr},
        {SLOT_TEXTURE_MENU, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.index);
        headless_clear_dialog_calls();
        pick(c.kind, c.index); // nothing scripted: a dialog shown is cancelled
        const auto& calls = headless_dialog_calls();
        if (!c.dialog) {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(display.slot_request.kind, c.kind);
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].title, c.dialog);
        EXPECT_EQ(display.slot_request.kind, SLOT_NONE);
        if (std::string(c.dialog) == "Open Model") {
            ASSERT_EQ(calls[0].filters.size(), 1u);
            EXPECT_STREQ(calls[0].filters[0].description, "Quake 3 MD3 file (*.md3)");
        } else {
            ASSERT_EQ(calls[0].filters.size(), 7u);
            EXPECT_STREQ(calls[0].filters[5].patterns, "*.png");
            EXPECT_STREQ(calls[0].filters[6].patterns, "*.skin");
        }
    }
}

TEST_F(Md3Host, AttachingAtATagLoadsRegistersAndReplaces) {
    open_single(player_dir + "/head.md3"); // 1 frame, one tag
    Md3Node* head = display.md3_root;
    EXPECT_EQ(display.frame_count, 1);
    headless_script_file(lantern.c_str());
    pick(SLOT_TAGS_MENU, 1);
    Md3Node* first = head->children[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(display.frame_count, 24); // raised by the attached model
    EXPECT_STREQ(md3_tag_slots[1].md3_path, lantern.c_str());
    EXPECT_EQ(md3_tag_slots[2].owner, first); // its own entries follow
    EXPECT_EQ(viewer.tags_menu_next_id, 30005);

    headless_script_file((player_dir + "/upper.md3").c_str());
    pick(SLOT_TAGS_MENU, 1);
    EXPECT_NE(head->children[0], first); // replaced in the picture, both stay registered
    EXPECT_EQ(display.frame_count, 30);
    EXPECT_EQ(viewer.tags_menu_next_id, 30009);

    // A file that is not an MD3: the path is kept, nothing is loaded.
    const std::string other = write("notes.txt", "x");
    Md3Node* before = head->children[0];
    headless_script_file(other.c_str());
    pick(SLOT_TAGS_MENU, 1);
    EXPECT_STREQ(md3_tag_slots[1].md3_path, other.c_str());
    EXPECT_EQ(head->children[0], before);

    // A broken MD3 empties the tag.
    const std::string broken = write("broken.md3", "IDP3");
    headless_script_file(broken.c_str());
    pick(SLOT_TAGS_MENU, 1);
    EXPECT_EQ(head->children[0], nullptr);

    const std::string log = log_text();
    md3_free_all();
    const std::string freed = log_text().substr(log.size());
    EXPECT_EQ(freed, "\nfree model(s) ....\nfree model " + player_dir + "/head.md3....\nfree model " + lantern +
                         "....\nfree model " + player_dir + "/upper.md3....\n");
    EXPECT_EQ(display.md3_root, nullptr);
    EXPECT_EQ(viewer.texture_menu, nullptr);
    EXPECT_EQ(viewer.tags_menu, nullptr);
}

TEST_F(Md3Host, SurfaceImagesAndSkinFilesBindByMeshName) {
    texture_menu_create();
    tags_menu_create();
    Md3Node* a = md3_load(lantern.c_str());
    Md3Node* b = md3_load(lantern.c_str()); // two models with the same mesh names: slots 1-3 and 5-7
    ASSERT_TRUE(a && b);

    // An image for one surface: only that slot changes.
    headless_script_file((samples + "/lantern_base.tga").c_str());
    pick(SLOT_TEXTURE_MENU, 3);
    EXPECT_EQ(std::string(md3_surface_slots[3].image_path), samples + "/lantern_base.tga");
    EXPECT_EQ(md3_surface_slots[7].image_path, nullptr);

    // A .skin chosen for one surface binds every surface it names, in both models.
    headless_script_file((samples + "/lantern.skin").c_str());
    pick(SLOT_TEXTURE_MENU, 1);
    for (int i : {1, 5}) EXPECT_EQ(std::string(md3_surface_slots[i].image_path), samples + "/lantern_base.tga");
    for (int i : {2, 6}) EXPECT_EQ(std::string(md3_surface_slots[i].image_path), samples + "/lantern_glass.jpg");
    EXPECT_EQ(md3_surface_slots[7].image_path, nullptr);

    // A file of none of the five kinds: the path is kept, the texture stays.
    const std::string other = write("readme.txt", "x");
    const uint32_t texture = md3_surface_slots[7].texture.gl_name_plus_one;
    md3_surface_slots[7].loaded = 0;
    headless_script_file(other.c_str());
    pick(SLOT_TEXTURE_MENU, 7);
    EXPECT_STREQ(md3_surface_slots[7].image_path, other.c_str());
    EXPECT_EQ(md3_surface_slots[7].loaded, 1);
    EXPECT_EQ(md3_surface_slots[7].texture.gl_name_plus_one, texture);
}

TEST_F(Md3Host, SkinFileLinesBindOnlyWhatTheyName) {
    // The lantern alone in a folder with an image its shader names do not lead to.
    const std::string base = dir;
    const std::string model = base + "/lantern.md3", glass = base + "/pane.jpg", skin = base + "/case.skin";
    std::filesystem::copy_file(lantern, model);
    std::filesystem::copy_file(samples + "/lantern_glass.jpg", glass);
    const std::string loading = "loading jpg texture " + glass + " ....\n";
    const std::string passed = "skin " + skin + ": 1 entries passed over, a later one names the same mesh\n";
    struct Case {
        const char* name;
        const char* text;
        std::string log;        // what the file adds to the log after its loading line
        std::string glass_path; // image_path of the glass slot afterwards, "" for none
    } cases[] = {
        {"tags only", "tag_top,\ntag_side,\n", "", ""},
        {"empty", "", "", ""},
        {"blank after comma", "lantern_glass, pane.jpg\n", "", ""},
        {"capitals", "lantern_glass,PANE.JPG\n", "mesh: lantern_glass PANE.JPG\n" + loading, glass},
        {"mesh name in other letters", "LANTERN_Glass,pane.jpg\n",
         "mesh: LANTERN_Glass pane.jpg\n" + loading, glass},
        {"no extension", "lantern_glass,models/sorva/pane\n",
         "mesh: lantern_glass models/sorva/pane\n" + loading, glass},
        {"last word without line break", "lantern_glass,x/pane.jpg",
         "mesh: lantern_glass x/pane.jpg\n" + loading, glass},
        {"unknown mesh", "lantern_handle,h.tga\n", "mesh: lantern_handle h.tga\n", ""},
        {"missing image", "lantern_glass,gone.tga\n",
         "mesh: lantern_glass gone.tga\nimage gone.tga not found in " + base + "\n", ""},
        // the comment hides the rest of its own word only; the later entry of the mesh wins
        {"comment beside an entry", "//old lantern_glass,x.tga\nlantern_glass,a/b/pane.jpg\n",
         "mesh: lantern_glass a/b/pane.jpg\n" + loading + passed, glass},
        {"quoted mesh and image", "\"lantern_glass\",\"pane.jpg\" \n",
         "mesh: lantern_glass pane.jpg\n" + loading, glass},
        // Each mesh binds once, to its last entry, whatever the letter case of the names; the
        // entries before it are not looked up.
        {"last of a mesh wins", "LANTERN_GLASS,gone.tga\nlantern_glass,pane.jpg\n",
         "mesh: lantern_glass pane.jpg\n" + loading + passed, glass},
        // A last entry whose image is missing leaves the surface as it was: the earlier entry is
        // not looked up in its place.
        {"last of a mesh missing", "lantern_glass,pane.jpg\nlantern_glass,gone.tga\n",
         "mesh: lantern_glass gone.tga\nimage gone.tga not found in " + base + "\n" + passed, ""},
        // Two meshes naming one image: one lookup, one read.
        {"one image for two meshes", "lantern_glass,pane.jpg\nlantern_base,pane.jpg\n",
         "mesh: lantern_glass pane.jpg\n" + loading + "mesh: lantern_base pane.jpg\n", glass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        md3_free_all();
        open_single(model); // fresh slots: glass at 2
        const std::string path = write("case.skin", c.text);
        ASSERT_EQ(path, skin);
        const size_t before = log_text().size();
        skin_file_load(path.c_str(), nullptr);
        EXPECT_EQ(log_text().substr(before), "\nloading skin file " + path + " ....\n" + c.log);
        if (!c.glass_path.empty()) EXPECT_STREQ(md3_surface_slots[2].image_path, c.glass_path.c_str());
        else EXPECT_EQ(md3_surface_slots[2].image_path, nullptr);
    }
    skin_file_load((base + "/none.skin").c_str(), base.c_str());
    EXPECT_NE(log_text().find("ERROR: skin " + base + "/none.skin open faild\n"), std::string::npos);
}

TEST_F(Md3Host, WithoutAnimationsEveryModelShowsTheViewersFrameWhileItHasIt) {
    // A player without animation.cfg has one frame for all its parts.
    const std::string plain = dir + "/plain";
    std::filesystem::copy(player_dir, plain);
    std::filesystem::remove(plain + "/animation.cfg");
    open_player(plain); // legs 40 frames, torso 30, head 1
    Md3Node* legs = display.md3_root;
    Md3Node* torso = legs->children[0];
    Md3Node* head = torso->children[0];
    struct Step {
        int curframe, legs, torso, head;
    } steps[] = {{10, 10, 10, 0}, {29, 29, 29, 0}, {35, 35, 29, 0}, {39, 39, 29, 0}, {0, 0, 0, 0}, {12, 12, 12, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.curframe);
        display.pose.frame = s.curframe;
        md3_render(test_style());
        EXPECT_EQ(md3_node_pose(legs).frame, s.legs);
        EXPECT_EQ(md3_node_pose(torso).frame, s.torso);
        EXPECT_EQ(md3_node_pose(head).frame, s.head);
    }
}

TEST_F(Md3Host, ASixtyFifthEntryIsRefusedWholeAndNothingLeaks) {
    texture_menu_create();
    tags_menu_create();
    // The lantern takes 4 Texture and 3 Tags entries: 16 fit in the 64 Texture slots.
    for (int i = 0; i < 16; i++) ASSERT_NE(md3_load(lantern.c_str()), nullptr) << i;
    EXPECT_EQ(viewer.texture_menu_next_id, 20064);
    const size_t before = log_text().size();
    EXPECT_EQ(md3_load(lantern.c_str()), nullptr);
    EXPECT_EQ(viewer.texture_menu_next_id, 20064);
    EXPECT_EQ(viewer.tags_menu_next_id, 30048);
    EXPECT_NE(log_text().find("ERROR: model " + lantern + " needs more menu entries than are free\n", before),
              std::string::npos);
    md3_free_all();
    const std::string log = log_text();
    size_t frees = 0;
    for (size_t at = log.find("free model " + lantern); at != std::string::npos; at = log.find("free model " + lantern, at + 1))
        frees++;
    EXPECT_EQ(frees, 16u);
}

TEST_F(Md3Host, RepeatedOpenCyclesFreeEveryModelOnce) {
    for (int round = 0; round < 3; round++) {
        open_player(player_dir); // frees what is shown first
        headless_script_file(lantern.c_str());
        pick(SLOT_TAGS_MENU, 1); // a lantern at the legs' tag_torso replaces the torso
        md3_free_all();
        display.model_kind = MODEL_NONE;
        open_single(lantern);
        md3_free_all();
        display.model_kind = MODEL_NONE;
    }
    const std::string log = log_text();
    size_t frees = 0;
    for (size_t at = log.find("free model "); at != std::string::npos; at = log.find("free model ", at + 1)) frees++;
    EXPECT_EQ(frees, 3u * 5u); // legs, torso, head, attached lantern; then the single lantern
    for (int i = 0; i < MD3_SLOT_COUNT; i++) EXPECT_EQ(md3_tag_slots[i].owner, nullptr);
}
