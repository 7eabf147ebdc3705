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
