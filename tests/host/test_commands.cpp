// Menu commands: the requests they leave for the next frame, the exit path, the colour chooser
// and the About box.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"
#include "host/menus.h"
#include "platform/headless/headless.h"
#include "resources/resources.h"
#include "viewer/viewer_state.h"

namespace {

// EXPECT_TRUE records a failed open but lets the caller go on, because the ASSERT macros can't be
// used in a function that returns a value.
PlatWindow* open_window() {
    EXPECT_TRUE(host_open_main_window(""));
    return headless_main_window();
}

// Calls the window procedure directly instead of posting, so whatever the command does at once is
// visible when this returns. Only what it posts still needs the message loop.
void command(uint32_t id) { window_proc(headless_main_window(), PLAT_WM_COMMAND, id, 0); }

// Needs at least one recorded dialog, since back() on an empty list is undefined. Call it after
// the command that opens the chooser.
uint32_t last_initial_rgb() { return headless_dialog_calls().back().initial_rgb; }

} // namespace

TEST(Commands, FrameAndMotionCommandsLeaveRequestsAndResetTheSlotRequest) {
    open_window();
    display.pose.frame = 5;
    // Seeded with a kind and index that differ from the reset state, so that the checks below can
    // tell a reset from a request that was never touched.
    display.slot_request = {SLOT_TAGS_MENU, 4, 9};
    command(10011);
    EXPECT_EQ(viewer.pending_step, 1);
    EXPECT_EQ(display.slot_request.kind, SLOT_NONE);
    EXPECT_EQ(display.slot_request.tags_index, 0);
    command(10012);
    EXPECT_EQ(viewer.pending_step, -1);
    EXPECT_EQ(display.pose.frame, 5); // steps wait for the next frame
    command(10010);
    EXPECT_TRUE(viewer.reset_motion_pending);
    command(40004); // "&Rest Frames" acts at once
    EXPECT_EQ(display.pose.frame, 0);
    command(12345); // unknown: nothing
    // Still the -1 left by command 10012: neither the rest command nor the unknown id clears or
    // changes a waiting step.
    EXPECT_EQ(viewer.pending_step, -1);
}

TEST(Commands, ExitClosesThroughTheQueueAndEndsTheLoopWithCodeZero) {
    open_window();
    command(10003);
    EXPECT_TRUE(headless_window_alive()); // only posted so far
    // The loop takes the posted message, the window goes away during it, and the quit code comes
    // back as the return value.
    EXPECT_EQ(host_message_loop(), 0);
    EXPECT_FALSE(headless_window_alive());
    EXPECT_EQ(viewer.main_window, nullptr);
}

TEST(Commands, OpenCommandsRunTheirDialogsAtOnce) {
    open_window();
    // No file is scripted, so both dialogs are cancelled. The test only shows that they ran inside
    // the command, in this order, without leaving a request in pending_open.
    command(10001);
    command(10002);
    ASSERT_EQ(headless_dialog_calls().size(), 2u);
    EXPECT_EQ(headless_dialog_calls()[0].title, "Open Model");
    EXPECT_EQ(headless_dialog_calls()[1].title, "Open Skin");
    EXPECT_EQ(viewer.pending_open, OPEN_NONE);
}

TEST(Commands, WireColourStartsAtBlackAndConfirmingBlackGivesZero) {
    open_window();
    // 256 is 0x100, so cutting each component to a byte gives 0 and the chooser starts at black.
    // Confirming that same black must still store 0 and not keep 256.
    viewer.wire_color = {256, 256, 256};
    headless_script_color(true, 0x000000);
    command(10014);
    EXPECT_EQ(last_initial_rgb(), 0u); // 256 has no bits in its low byte
    EXPECT_EQ(viewer.wire_color.red, 0);
    EXPECT_EQ(viewer.wire_color.green, 0);
    EXPECT_EQ(viewer.wire_color.blue, 0);
}

TEST(Commands, ColourComponentsTravelAsRedGreenBlueBytes) {
    open_window();
    // Red takes the lowest byte, then green, then blue: 85 is 0x55, 0x1A2 is cut to 0xA2 and 7 is
    // 0x07, which packs to 0x0007A255. The confirmed 0x00332211 is unpacked the same way, so red
    // is 0x11.
    viewer.background_color = {85, 0x1A2, 7};
    headless_script_color(true, 0x00332211);
    command(10013);
    EXPECT_EQ(last_initial_rgb(), 0x0007A255u); // the low 8 bits of each component
    EXPECT_EQ(viewer.background_color.red, 0x11);
    EXPECT_EQ(viewer.background_color.green, 0x22);
    EXPECT_EQ(viewer.background_color.blue, 0x33);
}

TEST(Commands, CancelKeepsTheColourButCustomColoursStay) {
    open_window();
    viewer.background_color = {85, 85, 85};
    // White is scripted along with the cancel, so a component of 255 below would mean that the
    // result was taken in spite of it.
    headless_script_color(false, 0x00FFFFFF);
    headless_script_color_custom(3, 0x00102030);
    command(10013);
    EXPECT_EQ(viewer.background_color.red, 85);
    EXPECT_EQ(viewer.background_color.green, 85);
    EXPECT_EQ(viewer.background_color.blue, 85);
    EXPECT_EQ(viewer.custom_colors[3], 0x00102030u);

    // Both colour commands share the same custom colours, kept between calls.
    headless_script_color(true, 0x00405060);
    // The second call changes slot 0 only. Slot 3 must still hold the value from the cancelled
    // background chooser, although this time the wire colour command is used.
    headless_script_color_custom(0, 0x00000001);
    command(10014);
    EXPECT_EQ(viewer.custom_colors[3], 0x00102030u);
    EXPECT_EQ(viewer.custom_colors[0], 0x00000001u);
    EXPECT_EQ(viewer.wire_color.red, 0x60);
    EXPECT_EQ(viewer.wire_color.blue, 0x40);
}

TEST(Commands, AboutBoxClosesOnlyOnItsOkButton) {
    open_window();
    struct {
        // Command ids fed to the box in order. The last case shows that Cancel neither closes the
        // box nor stops the 1019 after it from doing so.
        std::vector<uint32_t> pressed;
        bool left_open;
    } cases[] = {
        {{PLAT_IDCANCEL}, true},
        {{1}, true},
        {{PLAT_IDCANCEL, 1019}, false},
    };
    for (auto& c : cases) {
        headless_script_dialog_commands(c.pressed);
        command(10015);
        EXPECT_EQ(headless_last_dialog_left_open(), c.left_open);
        EXPECT_EQ(headless_dialog_calls().back().kind, "about");
        EXPECT_EQ(headless_dialog_calls().back().title, "About Sorva ...");
    }
}

TEST(Commands, AboutBoxTemplateHasItsLayoutTextsAndLogo) {
    const PlatDialogTemplate* t = resource_about_dialog();
    EXPECT_STREQ(t->caption, "About Sorva ...");
    EXPECT_EQ(t->width, 235);
    EXPECT_EQ(t->height, 161);
    // Listed in the order of the template's controls, because the loop compares by index. The
    // checks after it rely on the same order: 0 is the button and 2 the credits text.
    struct {
        uint8_t kind;
        uint16_t id;
        int x, y, w, h;
    } want[] = {
        {PLAT_CONTROL_BUTTON, 1019, 179, 7, 49, 14}, {PLAT_CONTROL_BITMAP, 0, 13, 131, 67, 17},
        {PLAT_CONTROL_TEXT_LEFT, 0, 14, 7, 166, 63}, {PLAT_CONTROL_TEXT_LEFT, 0, 13, 65, 209, 39},
        {PLAT_CONTROL_TEXT_LEFT, 0, 13, 107, 209, 17}, {PLAT_CONTROL_TEXT_RIGHT, 0, 90, 138, 132, 9},
    };
    // Ends the test on a wrong count, since the loop and the text checks below index the controls
    // directly.
    ASSERT_EQ(t->control_count, 6);
    for (int i = 0; i < 6; i++) {
        const PlatDialogControl& c = t->controls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(c.kind, want[i].kind);
        EXPECT_EQ(c.id, want[i].id);
        EXPECT_EQ(c.x, want[i].x);
        EXPECT_EQ(c.y, want[i].y);
        EXPECT_EQ(c.width, want[i].w);
        EXPECT_EQ(c.height, want[i].h);
    }
    EXPECT_STREQ(t->controls[0].text, "&Ok");
    std::string credits = t->controls[2].text;
    EXPECT_NE(credits.find("Sorva"), std::string::npos);
    EXPECT_NE(credits.find("123"), std::string::npos);
    // The compile date of the resources, which need not be the day this test was compiled.
    EXPECT_TRUE(std::regex_search(credits, std::regex("Compiled [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}"))) << credits;

    // Size and pointer are asserted first because the loop reads 67 * 17 pixels without any other
    // bound.
    ASSERT_EQ(t->bitmap_width, 67);
    ASSERT_EQ(t->bitmap_height, 17);
    ASSERT_NE(t->bitmap_rgba, nullptr);
    // The word mark is drawn: opaque, with ink on the plate.
    int ink = 0;
    for (int i = 0; i < 67 * 17; i++) {
        EXPECT_EQ(t->bitmap_rgba[i] >> 24, 255u);
        // Counts the pixels that differ from the one at row 8, column 1. A bitmap of a single
        // colour would give 0, while more than 100 of the 1139 must differ.
        ink += t->bitmap_rgba[i] != t->bitmap_rgba[67 * 8 + 1] ? 1 : 0;
    }
    EXPECT_GT(ink, 100);
}
