// The entry: its failure paths, fullscreen selection, size and paint messages, and whole runs
// from the first message to the exit statistics in the log.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"
#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;

namespace {

class InTempDir : public TempDirTest {};

// Peeking with false leaves the message in the queue, so asking doesn't change what a later check
// or the loop sees. Only the message that the peek returns is looked at.
bool queue_holds_paint() {
    PlatMessage m;
    return plat_peek_message(&m, false) && m.message == PLAT_WM_PAINT;
}

// What the About box's modal loop sees of the running viewer.
struct Seen {
    // Copied while the viewer runs, because the window is gone by the time host_main returns and
    // the test can compare.
    bool cull_checked, blend_checked, text_checked, wire_checked, cull_on, rendering;
    int swaps;
} seen;

void look_at_running_viewer() {
    // The initialisers follow the order of the fields, not of the command ids: 10006 is cull,
    // 10004 blend, 10005 text and 10007 wire.
    seen = {headless_menu_is_checked(viewer.main_menu, 10006), headless_menu_is_checked(viewer.main_menu, 10004),
            headless_menu_is_checked(viewer.main_menu, 10005), headless_menu_is_checked(viewer.main_menu, 10007),
            viewer.cull_on, viewer.rendering_enabled, headless_paints_swapped()};
}

} // namespace

TEST(Entry, FailuresToRegisterOrCreateShowAFatalBlowAndExitWithZero) {
    struct {
        void (*fail)(bool);
        const char* text;
    } cases[] = {
        {headless_fail_register_class, "Failed to register the idiot window class, right before creating the window."},
        {headless_fail_create_window, "Failed to create the effect window."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case expects exactly one dialog, so those of earlier cases must not be counted.
        headless_clear_dialog_calls();
        c.fail(true);
        EXPECT_EQ(host_main(""), 0);
        // Switched off again before the next case. Otherwise registration would still fail there
        // and window creation would never be reached.
        c.fail(false);
        ASSERT_EQ(headless_dialog_calls().size(), 1u);
        EXPECT_EQ(headless_dialog_calls()[0].kind, "message");
        EXPECT_EQ(headless_dialog_calls()[0].title, c.text);
        EXPECT_EQ(headless_dialog_calls()[0].caption, "Fatal Blow");
        EXPECT_EQ(headless_main_window(), nullptr);
        EXPECT_FALSE(viewer.rendering_enabled);
    }
}

TEST(Entry, FullscreenIsAPlainCaseSensitiveSubstringOfTheCommandLine) {
    struct {
        const char* line;
        bool fullscreen;
    } cases[] = {
        {"", false}, {"-fullscreen", true}, {"a b-fullscreenish", true}, {"-FULLSCREEN", false}, {"-full screen", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(host_open_main_window(c.line));
        EXPECT_EQ(viewer.fullscreen, c.fullscreen);
        // The mode is switched before the pixel format is chosen and given back with the window.
        EXPECT_EQ(headless_display_mode_switched(), c.fullscreen);
        EXPECT_NE(viewer.main_menu, nullptr); // both modes have the menu bar
        // Destroying the window, not leaving the loop, is what gives the display mode back, so the
        // check comes before the loop runs.
        plat_destroy_window(headless_main_window());
        EXPECT_FALSE(headless_display_mode_switched());
        // A quit message left in the queue would end the next message loop at once.
        host_message_loop(); // takes the quit message
    }
}

TEST(Entry, CreationSetsUpTheContextAndLogsThePixelFormat) {
    ASSERT_TRUE(host_open_main_window(""));
    EXPECT_NE(viewer.gl_context, nullptr);
    EXPECT_TRUE(plat_gl_has_current());
    EXPECT_EQ(viewer.main_window, headless_main_window());
    // The format is read back from the debug output, where the number and the colour depth must
    // stand on adjacent lines.
    EXPECT_NE(headless_debug_output().find("PixelFormat Selected: 1\nBPP: 32\n"), std::string::npos);
    // The first size message came with showing the window.
    EXPECT_EQ(viewer.client_width, 384);
    EXPECT_EQ(viewer.client_height, 441);
}

TEST(Entry, SizeMessagesSetTheClientSizeAndTheViewport) {
    ASSERT_TRUE(host_open_main_window(""));
    struct {
        // Width is the low word and height the high word: 0x01F40280 gives 0x0280 = 640 and 0x01F4
        // = 500. Both are unsigned, so 0xFFFF is 65535 and not -1.
        uint32_t lparam;
        int32_t width, height, viewport_height;
    } cases[] = {
        {0x01F40280u, 640, 500, 500},
        {0x00000000u, 0, 0, 1}, // minimised: a zero height becomes 1 for the viewport only
        {0xFFFF0010u, 16, 65535, 65535},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.lparam);
        EXPECT_EQ(window_proc(headless_main_window(), PLAT_WM_SIZE, 0, static_cast<int32_t>(c.lparam)), 0);
        EXPECT_EQ(viewer.client_width, c.width);
        EXPECT_EQ(viewer.client_height, c.height);
        // Filled with -1, which no case expects, so a query that writes nothing can't pass for a
        // viewport.
        GLint vp[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[2], c.width);
        // GL clamps a viewport to its largest size; compare only what fits.
        GLint max_dims[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_dims);
        EXPECT_EQ(vp[3], std::min(c.viewport_height, max_dims[1]));
    }
}

TEST(Entry, APaintBeforeStartUpRendersNothingAndLeavesTheWindowInvalid) {
    ASSERT_TRUE(host_open_main_window(""));
    EXPECT_EQ(headless_paints_swapped(), 0);
    // Opening the window already led to a paint. It stays pending because rendering isn't enabled
    // yet, and the direct paint below must leave it pending too.
    EXPECT_TRUE(queue_holds_paint()); // the update's paint did not validate
    window_proc(headless_main_window(), PLAT_WM_PAINT, 0, 0);
    EXPECT_EQ(headless_paints_swapped(), 0);
    EXPECT_EQ(viewer.nrtotalframes, 0);
    EXPECT_EQ(viewer.fTime, 0.0f);
    EXPECT_TRUE(queue_holds_paint());
}

TEST(Entry, APaintSetsTheTimeRendersSwapsAndValidates) {
    ASSERT_TRUE(host_open_main_window(""));
    // The time is the counter's advance since the start divided by the frequency: (3000000 -
    // 500000) / 1000000 = 2.5 seconds.
    viewer.perf_frequency = 1000000;
    viewer.perf_start = 500000;
    headless_set_perf_counter(3000000);
    // Without this flag the paint would return without drawing or validating, as the test above
    // shows.
    viewer.rendering_enabled = true;
    window_proc(headless_main_window(), PLAT_WM_PAINT, 0, 0);
    EXPECT_EQ(viewer.fTime, 2.5f);
    EXPECT_EQ(viewer.nrtotalframes, 1);
    EXPECT_EQ(headless_paints_swapped(), 1);
    EXPECT_FALSE(queue_holds_paint());
}

TEST(Entry, WithoutAGlContextTheWindowRunsOnAndDrawsNothing) {
    // Must be set before the window opens, since the context is made during creation.
    headless_fail_gl_context(true);
    ASSERT_TRUE(host_open_main_window(""));
    EXPECT_EQ(viewer.gl_context, nullptr);
    EXPECT_FALSE(plat_gl_has_current());
    // 0x0064 is 100 in both words. The client size is still recorded although there is no viewport
    // to set.
    window_proc(headless_main_window(), PLAT_WM_SIZE, 0, 0x00640064);
    EXPECT_EQ(viewer.client_width, 100);
    // With rendering enabled, the missing context is the only thing that keeps this paint from
    // swapping, unlike a paint before start-up.
    viewer.rendering_enabled = true;
    window_proc(headless_main_window(), PLAT_WM_PAINT, 0, 0);
    EXPECT_EQ(headless_paints_swapped(), 0);
    EXPECT_FALSE(queue_holds_paint()); // validated all the same, so the loop does not spin on it
    window_proc(headless_main_window(), PLAT_WM_COMMAND, 10005, 0);
    EXPECT_TRUE(viewer.text_on); // menus work
}

// Adds a parameter to the temporary folder fixture. True means that the GL context is refused, and
// the run must pass the same checks either way.
class WholeRun : public InTempDir, public ::testing::WithParamInterface<bool> {};

TEST_P(WholeRun, FromTheFirstMessageToTheExitStatistics) {
    // Set before host_main, which creates the window and its context itself.
    const bool gl_fails = GetParam();
    headless_fail_gl_context(gl_fails);
    // The hook runs inside the About box's modal loop, the one point in this test where the
    // viewer's state can be read between start-up and exit.
    headless_set_modal_hook(look_at_running_viewer);
    // Queued before the window exists; they reach it once the loop runs.
    headless_post(PLAT_WM_COMMAND, 10015, 0);
    // Presses the Ok button so that the box closes and the outer loop goes on to the Escape queued
    // behind it, which ends the run.
    headless_script_dialog_commands({1019});
    headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);

    EXPECT_EQ(host_main(""), 0);

    // Culling is the only one of the four options that starts checked, and the menu mark must
    // agree with the flag itself.
    EXPECT_TRUE(seen.cull_checked);
    EXPECT_FALSE(seen.blend_checked);
    EXPECT_FALSE(seen.text_checked);
    EXPECT_FALSE(seen.wire_checked);
    EXPECT_TRUE(seen.cull_on);
    // Rendering is enabled even when the context was refused. It must be off again after the exit.
    EXPECT_TRUE(seen.rendering);
    EXPECT_FALSE(viewer.rendering_enabled);
    EXPECT_FALSE(headless_window_alive());

    std::string log = log_text();
    // rfind from position 0 can only match at the very start, so this tests for a prefix: nothing
    // may be logged before the build line.
    EXPECT_EQ(log.rfind("Sorva Build 123\n", 0), 0u) << log;
    // The leading newline ties the match to the start of a line. The position found is then where
    // the next search begins, so mFPS must come after nrtotalframes.
    size_t stats = log.find("\nnrtotalframes ");
    ASSERT_NE(stats, std::string::npos) << log;
    EXPECT_NE(log.find("\nmFPS ", stats), std::string::npos);
    EXPECT_EQ(log.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Gl, WholeRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "ContextRefused" : "ContextMade"; });
