// Playback: a player standing from its animation.cfg, Space and the "A&nimation" popup, legs and
// torso on frames of their own with everything else following the model it hangs on, A and Z
// while playing, the overlay's line, the log of the file, and the MD2, MDL and MD3 animations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "formats/anim_cfg.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/ui.h"
#include "models/anim.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/draw_style.h"
#include "tests/support/temp_dir.h"
#include "viewer/render_pacing.h"
#include "viewer/viewer_state.h"

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
const std::string player_dir = samples + "/players/sample";

// The sample player's animation.cfg, frames of lower.md3 and upper.md3: LEGS_IDLE 28..39 and
// TORSO_STAND 20..29 at 10 fps, BOTH_DEATH1 7 down to 0 at 15 fps.
constexpr int LEGS_IDLE_FIRST = 28, TORSO_STAND_FIRST = 20;

class Anim : public ::testing::Test {
protected:
    TempDir temp;
    std::string dir = temp.path.string(), log_path;

    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        log_path = dir + "/sorva_debug.txt";
        ASSERT_TRUE(host_open_main_window(""));
        ASSERT_TRUE(log_open(log_path.c_str()));
        ASSERT_TRUE(headless_gl_init(64, 64));
    }
    void TearDown() override { log_close(); }
    std::string log_text() {
        std::fflush(log_stream());
        std::ifstream in(log_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A copy of the sample player whose animation.cfg is `cfg` (none when null).
    std::string player_with(const char* cfg) {
        const std::string p = dir + "/player";
        std::filesystem::remove_all(p);
        std::filesystem::copy(player_dir, p);
        std::filesystem::remove(p + "/animation.cfg");
        if (cfg) std::ofstream(p + "/animation.cfg", std::ios::binary) << cfg;
        return p;
    }
    void open_player(const std::string& path) {
        headless_script_folder(path.c_str());
        open_player_dialog();
    }
    Md3Node* legs() { return display.md3_root; }
    Md3Node* torso() { return display.md3_root->children[0]; }
    Md3Node* head() { return torso()->children[0]; }
    static void key(uint32_t code) { window_proc(headless_main_window(), PLAT_WM_KEYDOWN, code, 0); }
    static void command(uint32_t id) { window_proc(headless_main_window(), PLAT_WM_COMMAND, id, 0); }
    // The frame's work without drawing: the clock, then the hand-out md3_render does.
    static void tick(float seconds) {
        viewer.fTime = seconds;
        anim_update(viewer.fTime);
        md3_render(test_style());
    }
    static PlatMenu* animation_popup() { return headless_menu_item(viewer.main_menu, 5).popup; }
    static std::string overlay() {
        char text[256];
        return anim_overlay_text(text, sizeof text) ? text : "";
    }
};

struct Frames {
    int shown, next;
    float fraction;
};
void expect_frames(const Md3Node* m, Frames want) {
    const FramePose p = md3_node_pose(m);
    EXPECT_EQ(p.frame, want.shown);
    EXPECT_EQ(p.next_frame, want.next);
    EXPECT_NEAR(p.fraction, want.fraction, 1e-3);
}

} // namespace

TEST_F(Anim, PlayerStandsAndListsItsAnimations) {
    open_player(player_dir);
    ASSERT_NE(display.md3_root, nullptr);
    tick(0.0f);
    expect_frames(legs(), {LEGS_IDLE_FIRST, LEGS_IDLE_FIRST, 0});
    expect_frames(torso(), {TORSO_STAND_FIRST, TORSO_STAND_FIRST, 0});
    expect_frames(head(), {0, 0, 0}); // one frame: it keeps it
    EXPECT_EQ(display.pose.frame, LEGS_IDLE_FIRST);

    PlatMenu* popup = animation_popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 5).label, "A&nimation");
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 3).label, "&Texture");
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 4).label, "Ta&gs");
    ASSERT_EQ(headless_menu_count(popup), 1 + 25);
    EXPECT_EQ(headless_menu_item(popup, 0).label, "&Play");
    EXPECT_EQ(headless_menu_item(popup, 0).id, 10017);
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(headless_menu_item(popup, 1 + i).id, 50000 + i);
        EXPECT_FALSE(headless_menu_item(popup, 1 + i).checked);
    }
    EXPECT_EQ(headless_menu_item(popup, 1 + TORSO_STAND).label, "TORSO_STAND");
    EXPECT_EQ(headless_menu_item(popup, 1 + LEGS_IDLE).label, "LEGS_IDLE");

    const std::string log = log_text();
    EXPECT_NE(log.find("\n" + player_dir + "/animation.cfg -----------------------------\n"
                       "animations: 25\nlegs offset: 22\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(Anim, SpacePlaysLegsAndTorsoOnTheirOwnFramesAndPausesAgain) {
    open_player(player_dir);
    tick(5.0f);
    key(PLAT_VK_SPACE);
    EXPECT_TRUE(anim_playing());
    PlatMenu* popup = animation_popup();
    EXPECT_TRUE(headless_menu_is_checked(popup, 10017));
    EXPECT_TRUE(headless_menu_is_checked(popup, 50000 + LEGS_IDLE));
    EXPECT_TRUE(headless_menu_is_checked(popup, 50000 + TORSO_STAND));
    EXPECT_FALSE(headless_menu_is_checked(popup, 50000 + LEGS_WALK));

    tick(5.25f); // 2.5 frames at 10 fps
    expect_frames(legs(), {LEGS_IDLE_FIRST + 2, LEGS_IDLE_FIRST + 3, 0.5f});
    expect_frames(torso(), {TORSO_STAND_FIRST + 2, TORSO_STAND_FIRST + 3, 0.5f});
    EXPECT_EQ(overlay(), "legs LEGS_IDLE 2/12  torso TORSO_STAND 2/10");
    tick(6.05f); // the torso's 10 frames loop, the legs' 12 go on
    expect_frames(legs(), {LEGS_IDLE_FIRST + 10, LEGS_IDLE_FIRST + 11, 0.5f});
    expect_frames(torso(), {TORSO_STAND_FIRST, TORSO_STAND_FIRST + 1, 0.5f});

    command(10017); // "&Play" pauses like Space
    EXPECT_FALSE(anim_playing());
    EXPECT_FALSE(headless_menu_is_checked(popup, 10017));
    EXPECT_FALSE(headless_menu_is_checked(popup, 50000 + LEGS_IDLE));
    EXPECT_EQ(overlay(), "");
    tick(9.0f);
    expect_frames(legs(), {LEGS_IDLE_FIRST + 10, LEGS_IDLE_FIRST + 10, 0});
    expect_frames(torso(), {TORSO_STAND_FIRST, TORSO_STAND_FIRST, 0});

    // Going on later starts where it stopped, not where the clock has got to.
    key(PLAT_VK_SPACE);
    tick(9.1f);
    expect_frames(legs(), {LEGS_IDLE_FIRST + 11, LEGS_IDLE_FIRST, 0.5f});
}

TEST_F(Anim, PickingAnAnimationPlaysItAndANonLoopingOneHoldsItsLastFrame) {
    open_player(player_dir);
    tick(1.0f);
    command(50000 + BOTH_DEATH1); // 7 down to 0 at 15 fps, for legs and torso
    EXPECT_TRUE(anim_playing());
    tick(1.0f);
    expect_frames(legs(), {7, 6, 0});
    expect_frames(torso(), {7, 6, 0});
    tick(1.1f);
    expect_frames(legs(), {6, 5, 0.5f});
    EXPECT_EQ(overlay(), "legs BOTH_DEATH1 1/8  torso BOTH_DEATH1 1/8");
    tick(30.0f);
    expect_frames(legs(), {0, 0, 0});
    expect_frames(torso(), {0, 0, 0});

    // A torso animation leaves the legs on theirs.
    command(50000 + TORSO_GESTURE); // 8..19, 15 fps
    tick(30.0f + 2.5f / 15);
    expect_frames(torso(), {10, 11, 0.5f});
    expect_frames(legs(), {0, 0, 0});
    EXPECT_TRUE(headless_menu_is_checked(animation_popup(), 50000 + TORSO_GESTURE));
    EXPECT_TRUE(headless_menu_is_checked(animation_popup(), 50000 + BOTH_DEATH1)); // still the legs'
}

// The loop keeps drawing while playback moves a part, and lets a still picture be: paused,
// holding the last frame of an animation that does not loop, or back at rest.
TEST_F(Anim, FramesAreNeededWhilePlaybackMovesAPartAndNotWhileItHolds) {
    open_player(player_dir);
    tick(1.0f);
    EXPECT_FALSE(render_needs_frames()); // opened paused
    key(PLAT_VK_SPACE);
    tick(1.5f);
    EXPECT_TRUE(anim_moving());
    EXPECT_TRUE(render_needs_frames());
    command(50000 + BOTH_DEATH1); // 8 frames at 15 fps, then it holds frame 0
    tick(1.7f);
    EXPECT_TRUE(render_needs_frames());
    tick(30.0f);
    EXPECT_TRUE(anim_playing());
    EXPECT_FALSE(anim_moving());
    EXPECT_FALSE(render_needs_frames());
    EXPECT_LT(render_seconds_until_due(30.0), 0.0); // nothing is due with the overlay off
    command(50000 + TORSO_GESTURE); // the torso moves again, the legs still hold
    tick(30.2f);
    EXPECT_TRUE(render_needs_frames());
    key(PLAT_VK_SPACE);
    EXPECT_FALSE(render_needs_frames());
}

TEST_F(Anim, AAndZPauseAndStepEachPartWithinItsFrames) {
    open_player(player_dir);
    viewer.fTime = 0.0f;
    key(PLAT_VK_SPACE);
    tick(0.25f);
    viewer.pending_step = 1;
    // The step as the frame carries it out.
    viewer.fTime = 0.3f;
    EXPECT_TRUE(anim_step(viewer.pending_step, viewer.fTime));
    EXPECT_FALSE(anim_playing());
    md3_render(test_style());
    const int legs_frame = md3_node_pose(legs()).frame, torso_frame = md3_node_pose(torso()).frame;
    EXPECT_EQ(legs_frame, LEGS_IDLE_FIRST + 3);
    EXPECT_EQ(torso_frame, TORSO_STAND_FIRST + 3);
    EXPECT_EQ(display.pose.frame, legs_frame);
    expect_frames(legs(), {legs_frame, legs_frame, 0});

    // Never past either end: the torso has 30 frames, the legs 40.
    for (int i = 0; i < 20; i++) anim_step(1, viewer.fTime);
    EXPECT_EQ(md3_node_pose(legs()).frame, 39);
    EXPECT_EQ(md3_node_pose(torso()).frame, 29);
    for (int i = 0; i < 50; i++) anim_step(-1, viewer.fTime);
    EXPECT_EQ(md3_node_pose(legs()).frame, 0);
    EXPECT_EQ(md3_node_pose(torso()).frame, 0);

    // "&Rest Frames" puts both at 0 and R leaves playback alone.
    key(PLAT_VK_SPACE);
    key('R');
    EXPECT_TRUE(anim_playing());
    command(40004);
    EXPECT_FALSE(anim_playing());
    EXPECT_EQ(md3_node_pose(legs()).frame, 0);
    EXPECT_EQ(display.pose.frame, 0);
}

TEST_F(Anim, AModelAttachedToThePlayerFollowsTheModelItHangsOn) {
    open_player(player_dir);
    // Tags entries: legs 0, its tag_torso 1, torso 2, tag_head 3, tag_weapon 4.
    headless_script_file((samples + "/lantern.md3").c_str());
    display.slot_request = {SLOT_TAGS_MENU, 0, 4};
    md3_menu_pick();
    Md3Node* lantern = torso()->children[1];
    ASSERT_NE(lantern, nullptr); // 24 frames
    viewer.fTime = 0.0f;
    key(PLAT_VK_SPACE);
    tick(0.0f);
    tick(0.15f);
    expect_frames(lantern, {TORSO_STAND_FIRST + 1, TORSO_STAND_FIRST + 2, 0.5f});
    tick(0.35f);
    // The torso blends 23 into 24, a frame the lantern does not have: it shows 23 still.
    expect_frames(lantern, {TORSO_STAND_FIRST + 3, TORSO_STAND_FIRST + 3, 0});
    tick(0.45f);
    // Torso frames 24 and 25 are past the lantern's 24: it keeps its last, still.
    expect_frames(lantern, {TORSO_STAND_FIRST + 3, TORSO_STAND_FIRST + 3, 0});
}

TEST_F(Anim, AFileThatCannotBeUsedLeavesFrameZeroAndOneLogLine) {
    std::string rows;
    for (int i = 0; i < 25; i++) rows += "0 1 0 10\n";
    struct Case {
        const char* name;
        const char* cfg;
        std::string line; // after "ERROR: animation <path>"
    } cases[] = {
        {"missing", nullptr, " open faild"},
        {"short", "sex m\n0 1 0 10\n", " has 1 of the 25 animations"},
        {"malformed", "0 1 0 10\n0 one 0 10\n", " line 2 is not four numbers (BOTH_DEAD1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = player_with(c.cfg);
        const size_t before = log_text().size();
        open_player(p);
        ASSERT_NE(display.md3_root, nullptr) << "the player opens all the same";
        EXPECT_EQ(display.model_kind, MODEL_MD3);
        tick(0.0f);
        EXPECT_EQ(md3_node_pose(legs()).frame, 0);
        EXPECT_EQ(md3_node_pose(torso()).frame, 0);
        const std::string log = log_text().substr(before);
        const std::string want = "ERROR: animation " + p + "/animation.cfg" + c.line + "\n";
        EXPECT_NE(log.find(want), std::string::npos) << log;
        EXPECT_EQ(log.find("ERROR"), log.rfind("ERROR")) << "one line";
        EXPECT_EQ(log.find("animation.cfg ---"), std::string::npos);
        // No named animations: the popup holds "&Play" alone, and it plays nothing.
        ASSERT_NE(animation_popup(), nullptr);
        EXPECT_EQ(headless_menu_count(animation_popup()), 1);
        key(PLAT_VK_SPACE);
        EXPECT_FALSE(anim_playing());
        EXPECT_FALSE(anim_player_active());
    }
}

TEST_F(Anim, FramesPastAPartsOwnAreClampedAndLogged) {
    std::string cfg;
    for (int i = 0; i < 25; i++) {
        if (i == TORSO_STAND) cfg += "25 10 10 0\n"; // torso 25..34 of 30; fps 0
        else if (i == LEGS_IDLE) cfg += "500 3 0 10\n"; // past the legs' 40
        else cfg += "0 1 0 10\n";
    }
    const std::string p = player_with(cfg.c_str());
    open_player(p);
    const std::string log = log_text();
    EXPECT_NE(log.find("correction: TORSO_STAND fps 0 counted as 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("correction: TORSO_STAND frame count set to 5 (the torso has 30 frames)\n"), std::string::npos);
    EXPECT_NE(log.find("correction: TORSO_STAND looping frames set to 5 (the torso has 30 frames)\n"), std::string::npos);
    EXPECT_NE(log.find("correction: LEGS_IDLE first frame set to 39 (the legs have 40 frames)\n"), std::string::npos);
    EXPECT_NE(log.find("correction: LEGS_IDLE frame count set to 1 (the legs have 40 frames)\n"), std::string::npos);
    tick(0.0f);
    expect_frames(legs(), {39, 39, 0});
    expect_frames(torso(), {25, 25, 0});
    key(PLAT_VK_SPACE);
    tick(7.5f); // one frame a second over 25..29
    expect_frames(torso(), {27, 28, 0.5f});
    expect_frames(legs(), {39, 39, 0});
}

TEST_F(Anim, AliasModelsPlayTheirNamedFrameGroupsAtTenFramesASecond) {
    struct Case {
        std::string path;
        std::vector<std::string> labels;
    } cases[] = {
        {samples + "/models/q2/sample.md2", {"&Play", "bend"}},
        {samples + "/models/q1/sample.mdl", {"&Play", "pulse", "twirl"}},
        {samples + "/lantern.md3", {"&Play", "all frames"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        open_model_file(c.path.c_str());
        PlatMenu* popup = animation_popup();
        ASSERT_NE(popup, nullptr);
        std::vector<std::string> labels;
        for (int i = 0; i < headless_menu_count(popup); i++) labels.push_back(headless_menu_item(popup, i).label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(display.pose.frame, 0);
    }
    // The orb: pulse1..pulse12 then twirl1..twirl4 (frames 12..15), looping over all four.
    open_model_file((samples + "/models/q1/sample.mdl").c_str());
    viewer.fTime = 2.0f;
    command(50001);
    tick(2.0f + 0.35f);
    EXPECT_EQ(display.pose.frame, 15);
    EXPECT_EQ(display.pose.next_frame, 12);
    EXPECT_NEAR(display.pose.fraction, 0.5f, 1e-3);
    EXPECT_EQ(overlay(), "twirl 3/4");
    key(PLAT_VK_SPACE);
    tick(3.0f);
    EXPECT_EQ(display.pose.frame, 15);
    EXPECT_EQ(display.pose.next_frame, 15);
    EXPECT_EQ(display.pose.fraction, 0.0f);
    // "&Rest Frames" while playing stops on frame 0.
    key(PLAT_VK_SPACE);
    tick(3.25f);
    command(40004);
    tick(3.5f);
    EXPECT_FALSE(anim_playing());
    EXPECT_EQ(display.pose.frame, 0);

    // The lantern's frames all play, and every model shows the viewer's frame.
    open_model_file((samples + "/lantern.md3").c_str());
    viewer.fTime = 0.0f;
    key(PLAT_VK_SPACE);
    tick(2.55f);
    EXPECT_EQ(display.pose.frame, 1); // 25.5 frames round 24
    expect_frames(display.md3_root, {1, 2, 0.5f});
    EXPECT_EQ(overlay(), "all frames 1/24");

    // Opening another model stops playback and forgets the popup's entries.
    open_model_file((samples + "/models/q2/sample.md2").c_str());
    EXPECT_FALSE(anim_playing());
    EXPECT_EQ(headless_menu_count(animation_popup()), 2);
}
