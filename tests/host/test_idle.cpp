// The message loop's choice between rendering and waiting: frames back to back while the window
// can be seen, a wait for the desktop's next message (and no frame) while it cannot.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/host.h"
#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;

namespace {

class Idle : public TempDirTest {};

int waits_seen = 0;
int frames_at_wait = -1;

// The desktop, while the window is hidden: a menu command on the second wait, the quit key on
// the fourth.
void hidden_desktop() {
    waits_seen++;
    frames_at_wait = viewer.nrtotalframes;
    if (waits_seen == 2) headless_post(PLAT_WM_COMMAND, 10005, 0); // "&Text"
    if (waits_seen == 4) headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);
}

int dialogs_seen = 0;

// The window comes back on the second wait. Each frame then opens the model dialog (the 'M'
// request), which is cancelled; the third quits.
void restoring_desktop() {
    if (headless_waits() == 2) {
        headless_set_window_visible(true);
        viewer.pending_open = OPEN_MODEL;
    }
}

void frame_dialog() {
    dialogs_seen++;
    if (dialogs_seen < 3)
        viewer.pending_open = OPEN_MODEL;
    else
        headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);
}

} // namespace

TEST_F(Idle, AHiddenWindowWaitsDrawsNothingAndStillHandlesMessages) {
    headless_set_window_visible(false);
    headless_set_wait_hook(hidden_desktop);
    EXPECT_EQ(host_main(""), 0);
    // One wait for each time the queue ran dry: before the command, after it, and twice around the key.
    EXPECT_EQ(headless_waits(), 4);
    EXPECT_EQ(frames_at_wait, 0);
    EXPECT_EQ(viewer.nrtotalframes, 0);
    EXPECT_EQ(headless_paints_swapped(), 0);
    EXPECT_TRUE(viewer.text_on);
    EXPECT_FALSE(headless_window_alive());
}

TEST_F(Idle, AWindowSeenAgainRendersBackToBackWithoutWaiting) {
    headless_set_window_visible(false);
    headless_set_wait_hook(restoring_desktop);
    headless_set_modal_hook(frame_dialog);
    EXPECT_EQ(host_main(""), 0);
    EXPECT_EQ(dialogs_seen, 3);
    EXPECT_EQ(headless_waits(), 2); // none once it could be seen
    EXPECT_GE(viewer.nrtotalframes, 3);
    EXPECT_EQ(headless_paints_swapped(), viewer.nrtotalframes);
}

namespace {

int frames_seen_at_wait[8];
int still_waits = 0;

// The desktop while the window stands still: the first waits bring nothing; the third a drag's
// press, which keeps frames coming (the swap hook below moves the mouse and lets go); the next
// wait, once the motion has been stopped, brings the quit key.
void still_desktop() {
    if (still_waits < 8) frames_seen_at_wait[still_waits] = viewer.nrtotalframes;
    still_waits++;
    if (still_waits == 3) {
        headless_set_cursor(100, 100);
        headless_post(PLAT_WM_LBUTTONDOWN, 0, (100 << 16) | 100);
    }
    if (still_waits == 4) headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);
}

// Frames shown during the drag: the mouse moves on the second, the button comes up on the fourth
// (the camera keeps turning), and R stops the motion on the tenth.
int drag_frames = 0;
void drag_swaps() {
    if (viewer.drag_mode == DRAG_NONE && viewer.spin_y == 0.0f) return;
    drag_frames++;
    if (drag_frames == 2) {
        headless_set_cursor(110, 104);
        headless_post(PLAT_WM_MOUSEMOVE, 0, (104 << 16) | 110);
    }
    if (drag_frames == 4) headless_post(PLAT_WM_LBUTTONUP, 0, (104 << 16) | 110);
    if (drag_frames == 10) headless_post(PLAT_WM_KEYDOWN, 'R', 0);
}

} // namespace

// A window that can be seen but shows nothing moving draws one frame and waits, untimed, for the
// desktop: no frame comes between the waits. During a drag, and while the camera turns after it,
// frames come back to back without a wait; once R stops the motion it waits again.
TEST_F(Idle, AStillWindowDrawsOnceAndWaitsUntilSomethingChanges) {
    headless_set_wait_hook(still_desktop);
    headless_set_swap_hook(drag_swaps);
    EXPECT_EQ(host_main(""), 0);
    headless_set_swap_hook(nullptr);
    ASSERT_EQ(still_waits, 4);
    EXPECT_EQ(frames_seen_at_wait[0], 1); // the first frame, then the wait
    EXPECT_EQ(frames_seen_at_wait[1], 1); // nothing between two waits
    EXPECT_EQ(frames_seen_at_wait[2], 1);
    // The press, the drag and the turning after it, up to the frame that took R: no wait.
    EXPECT_GE(frames_seen_at_wait[3], 1 + 10);
    EXPECT_LE(frames_seen_at_wait[3], 1 + 12);
    EXPECT_EQ(viewer.spin_y, 0.0f);
    EXPECT_EQ(headless_last_wait_ms(), -1); // untimed: nothing is due
    EXPECT_EQ(headless_paints_swapped(), viewer.nrtotalframes);
}

namespace {

int timed_waits = 0;
int timed_frames[4];

// With the overlay on, a still window is drawn again once a second, for its frame rate: the
// waits are timed, the fixed clock moves on by each, and a frame follows each.
void timed_desktop() {
    if (timed_waits < 4) timed_frames[timed_waits] = viewer.nrtotalframes;
    if (++timed_waits == 4) headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);
}

} // namespace

TEST_F(Idle, WithTheOverlayOnAStillWindowIsDrawnOnceASecondForItsFrameRate) {
    headless_set_perf_counter(0);
    headless_set_wait_hook(timed_desktop);
    headless_post(PLAT_WM_COMMAND, 10005, 0); // "&Text"
    EXPECT_EQ(host_main(""), 0);
    headless_set_perf_counter(-1);
    ASSERT_EQ(timed_waits, 4);
    EXPECT_TRUE(viewer.text_on);
    // Each wait lasts up to the next sample of the frame rate, a second after the last one.
    EXPECT_GT(headless_last_wait_ms(), 0);
    EXPECT_LE(headless_last_wait_ms(), 1001);
    EXPECT_EQ(timed_frames[1], timed_frames[0] + 1);
    EXPECT_EQ(timed_frames[2], timed_frames[1] + 1);
    EXPECT_GE(viewer.fTime, 2.0f); // the run's length, waits included
}
