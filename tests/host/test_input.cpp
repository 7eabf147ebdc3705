// Keys and mouse: requests left for the next frame, the quit keys, and the camera speeds that
// drags set.
#include <gtest/gtest.h>

#include "host/host.h"
#include "host/host_internal.h"
#include "platform/headless/headless.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

// Returns the headless platform's current window. The helpers below look that window up again for
// each message, so a test has to open one before it sends any key or mouse input.
PlatWindow* open_window() {
    EXPECT_TRUE(host_open_main_window(""));
    return headless_main_window();
}

// Calls the window procedure directly rather than posting, so whatever the key changes can be
// checked as soon as this returns, with no message loop or frame run in between.
void key(uint32_t code) { EXPECT_EQ(window_proc(headless_main_window(), PLAT_WM_KEYDOWN, code, 0), 0); }

// The cursor is where the desktop says at the time of the message, not in the message.
void mouse(uint32_t message, int x, int y) {
    headless_set_cursor(x, y);
    // Both halves of 0x7FFF7FFF are 32767, far from the positions used here, so a handler that
    // read the message's coordinates would fail the checks on speeds and last position.
    EXPECT_EQ(window_proc(headless_main_window(), message, 0, 0x7FFF7FFF), 0);
}

} // namespace

TEST(Keys, LetterKeysLeaveOneRequestForTheNextFrame) {
    open_window();
    struct {
        uint32_t code;
        int32_t step, open;
        bool reset;
    } cases[] = {
        {'A', 1, 0, false}, {'Z', -1, 0, false}, {'R', 0, 0, true}, {'M', 0, OPEN_MODEL, false},
        {'S', 0, OPEN_SKIN, false}, {'D', 0, OPEN_PLAYER, false}, {'Q', 0, 0, false}, {PLAT_VK_SPACE, 0, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Requests stay until a frame takes them and no frame runs in this loop, so each row
        // clears the three fields or it would see the previous row's request.
        viewer.pending_step = 0;
        viewer.pending_open = 0;
        viewer.reset_motion_pending = false;
        key(c.code);
        EXPECT_EQ(viewer.pending_step, c.step);
        EXPECT_EQ(viewer.pending_open, c.open);
        EXPECT_EQ(viewer.reset_motion_pending, c.reset);
        EXPECT_TRUE(headless_window_alive());
    }
    // A later request replaces an earlier one; a key release does nothing.
    key('M');
    key('D');
    EXPECT_EQ(viewer.pending_open, OPEN_PLAYER);
    EXPECT_EQ(window_proc(headless_main_window(), PLAT_WM_KEYUP, 'A', 0), 0);
}

TEST(Keys, EscapeEAndXDestroyTheWindowAtOnce) {
    for (uint32_t code : {uint32_t(PLAT_VK_ESCAPE), uint32_t('E'), uint32_t('X')}) {
        SCOPED_TRACE(code);
        // Each key destroys the window, so every round needs a new one.
        open_window();
        key(code);
        EXPECT_FALSE(headless_window_alive());
        EXPECT_EQ(viewer.gl_context, nullptr);
        EXPECT_EQ(host_message_loop(), 0); // the quit message is already queued
    }
}

TEST(Keys, ThreePressesOfABetweenTwoFramesStepOnce) {
    open_window();
    // Ten frames leave room to tell the cases apart: presses that added up would end on frame 3,
    // while a request that is merely set again ends on frame 1.
    display.frame_count = 10;
    display.pose.frame = 0;
    key('A');
    key('A');
    key('A');
    render_frame();
    EXPECT_EQ(display.pose.frame, 1);
    EXPECT_EQ(viewer.pending_step, 0);
}

TEST(Mouse, LeftDragSetsSpinSpeedsThatOutlastTheRelease) {
    open_window();
    mouse(PLAT_WM_LBUTTONDOWN, 100, 100);
    EXPECT_TRUE(headless_mouse_captured());
    EXPECT_EQ(viewer.drag_mode, DRAG_ROTATE);
    // From (100, 100) this is 3 across and -7 down. Vertical movement drives spin_x and horizontal
    // drives spin_y, at 0.05 per pixel: -0.35 and 0.15.
    mouse(PLAT_WM_MOUSEMOVE, 103, 93); // up and right
    EXPECT_EQ(viewer.spin_x, static_cast<float>(-7) * 0.05f);
    EXPECT_EQ(viewer.spin_y, static_cast<float>(3) * 0.05f);
    // Movement counts from the previous message, not from the press, and adds to the speed: 90 -
    // 93 = -3 takes spin_x from -0.35 to -0.5.
    mouse(PLAT_WM_MOUSEMOVE, 103, 90);
    EXPECT_EQ(viewer.spin_x, static_cast<float>(-7) * 0.05f + static_cast<float>(-3) * 0.05f);
    mouse(PLAT_WM_LBUTTONUP, 50, 60);
    EXPECT_FALSE(headless_mouse_captured());
    EXPECT_EQ(viewer.drag_mode, DRAG_NONE);
    EXPECT_EQ(viewer.last_mouse_x, 50);
    EXPECT_EQ(viewer.last_mouse_y, 60);
    float spin_x = viewer.spin_x;
    mouse(PLAT_WM_MOUSEMOVE, 500, 500); // no drag: nothing
    EXPECT_EQ(viewer.spin_x, spin_x);
    EXPECT_EQ(viewer.last_mouse_x, 50);
}

TEST(Mouse, ASpinPastPlusOrMinus360DropsToZero) {
    open_window();
    struct {
        float start;
        int dy;
        float want;
    } cases[] = {
        {359.0f, 20, 360.0f}, // exactly 360 stays
        {360.0f, 20, 0.0f},
        {-359.0f, -20, -360.0f},
        {-360.0f, -20, 0.0f},
        {0.0f, 7300, 0.0f}, // one long drag of 365 degrees per frame
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.start);
        viewer.spin_x = c.start;
        viewer.spin_y = 359.9f; // untouched by a vertical move, stays
        mouse(PLAT_WM_LBUTTONDOWN, 0, 0);
        mouse(PLAT_WM_MOUSEMOVE, 0, c.dy);
        EXPECT_EQ(viewer.spin_x, c.want);
        EXPECT_EQ(viewer.spin_y, 359.9f);
        mouse(PLAT_WM_LBUTTONUP, 0, c.dy);
    }
}

TEST(Mouse, RightDragZoomsOnVerticalMovementOnlyAndMiddleDragPans) {
    open_window();
    viewer.last_mouse_x = 77;
    mouse(PLAT_WM_RBUTTONDOWN, 10, 10);
    EXPECT_EQ(viewer.drag_mode, DRAG_ZOOM);
    EXPECT_TRUE(headless_mouse_captured());
    mouse(PLAT_WM_MOUSEMOVE, 300, 10); // sideways: nothing
    EXPECT_EQ(viewer.move_z, 0.0f);
    // Only the 30 pixels from y 10 to y 40 count, giving 0.15; the 50 pixels back in x change
    // nothing.
    mouse(PLAT_WM_MOUSEMOVE, 250, 40);
    EXPECT_EQ(viewer.move_z, static_cast<float>(30) * 0.005f);
    EXPECT_EQ(viewer.move_x, 0.0f);
    EXPECT_EQ(viewer.spin_y, 0.0f);
    mouse(PLAT_WM_RBUTTONUP, 250, 45);
    EXPECT_EQ(viewer.last_mouse_x, 77); // the right button never follows x
    EXPECT_EQ(viewer.last_mouse_y, 45);
    EXPECT_FALSE(headless_mouse_captured());

    // The press must record x afresh: last_mouse_x is still 77, and measuring from there would
    // make the next move -53 instead of 4.
    mouse(PLAT_WM_MBUTTONDOWN, 20, 20);
    EXPECT_EQ(viewer.drag_mode, DRAG_PAN);
    mouse(PLAT_WM_MOUSEMOVE, 24, 10);
    EXPECT_EQ(viewer.move_x, static_cast<float>(4) * 0.005f);
    EXPECT_EQ(viewer.move_y, static_cast<float>(-10) * 0.005f);
    mouse(PLAT_WM_MBUTTONUP, 24, 10);
    EXPECT_EQ(viewer.drag_mode, DRAG_NONE);
}

TEST(Mouse, ASecondButtonSwitchesTheDragAndReleasingEitherEndsIt) {
    open_window();
    mouse(PLAT_WM_LBUTTONDOWN, 0, 0);
    // Only one drag mode is held at a time, so the newer button's replaces rotation and the next
    // move feeds move_z alone.
    mouse(PLAT_WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(viewer.drag_mode, DRAG_ZOOM);
    mouse(PLAT_WM_MOUSEMOVE, 50, 10);
    EXPECT_EQ(viewer.spin_x, 0.0f);
    EXPECT_EQ(viewer.move_z, static_cast<float>(10) * 0.005f);
    mouse(PLAT_WM_RBUTTONUP, 50, 10); // the left button is still held
    EXPECT_EQ(viewer.drag_mode, DRAG_NONE);
    EXPECT_FALSE(headless_mouse_captured());
    mouse(PLAT_WM_MOUSEMOVE, 90, 90);
    EXPECT_EQ(viewer.spin_x, 0.0f);
    EXPECT_EQ(viewer.move_z, static_cast<float>(10) * 0.005f);
}
