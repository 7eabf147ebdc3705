// render_frame on an offscreen context: the clear colour, the inertial camera and its wrap, the
// motion reset, FPS sampling, bounded frame steps and the pending dialogs.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/ui.h"
#include "platform/headless/headless.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

// Loads identity into the modelview matrix so that expect_modelview_identity can later tell
// whether render_frame put it back. The 32 by 32 surface covers the pixel read at 16, 16.
void gl_start() {
    ASSERT_TRUE(headless_gl_init(32, 32));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Depth 1 means that each matrix pushed during the frames was popped again. In the 16 values the
// diagonal sits at 0, 5, 10 and 15, hence the test on i % 5.
void expect_modelview_identity() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
}

} // namespace

TEST(ViewerRender, ClearsToTheBackgroundColourOverTwoHundredFiftySix) {
    gl_start();
    struct Case {
        ColorRgb color;
        uint8_t expected[3];
    };
    // The channel over 256 is scaled to 255 and rounded: 85 gives 84.67, read back as 85, and 64
    // gives 63.75, read back as 64.
    const Case cases[] = {
        {{85, 85, 85}, {85, 85, 85}}, // the start-up grey
        {{256, 0, 64}, {255, 0, 64}}, // 256 is full intensity
    };
    for (const Case& c : cases) {
        viewer.background_color = c.color;
        render_frame();
        uint8_t px[4];
        headless_read_pixels(16, 16, 1, 1, px);
        EXPECT_EQ(px[0], c.expected[0]);
        EXPECT_EQ(px[1], c.expected[1]);
        EXPECT_EQ(px[2], c.expected[2]);
    }
}

TEST(ViewerRender, AnglesPastAFullTurnRestartAtZeroButExactlyAFullTurnStays) {
    gl_start();
    // Pointers to the angle and its spin let one loop check both axes in both directions.
    struct Case {
        float spin;
        float* angle;
        float* spin_field;
    };
    const Case cases[] = {
        {2.0f, &viewer.angle_x, &viewer.spin_x},
        {-2.0f, &viewer.angle_x, &viewer.spin_x},
        {2.0f, &viewer.angle_y, &viewer.spin_y},
        {-2.0f, &viewer.angle_y, &viewer.spin_y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.angle == &viewer.angle_x ? "x" : "y") << " spin " << c.spin);
        // The viewer is global, so the last case's angle and spin would otherwise carry over into
        // this one.
        viewer.angle_x = viewer.angle_y = 0.0f;
        viewer.spin_x = viewer.spin_y = 0.0f;
        *c.spin_field = c.spin;
        std::vector<float> seen;
        // seen[i] is the angle after i + 1 frames. At 2 degrees a frame, index 179 holds 360,
        // index 180 is the first past the turn and index 181 shows the count starting over. A spin
        // of -2 mirrors this at -360.
        for (int frame = 0; frame < 182; frame++) {
            render_frame();
            seen.push_back(*c.angle);
        }
        EXPECT_FLOAT_EQ(seen[0], c.spin);
        EXPECT_FLOAT_EQ(seen[178], 179 * c.spin); // 358
        EXPECT_FLOAT_EQ(seen[179], 180 * c.spin); // exactly a full turn stays
        EXPECT_FLOAT_EQ(seen[180], 0.0f);         // 362 becomes 0, not 2
        EXPECT_FLOAT_EQ(seen[181], c.spin);
    }
    expect_modelview_identity();
}

TEST(ViewerRender, PositionsFollowTheSpeedsWithYSubtracted) {
    gl_start();
    viewer.move_x = 1.0f;
    viewer.move_y = 0.5f;
    viewer.move_z = -2.0f;
    // The speeds are not damped: four frames at 0.5 move y by exactly 2, downwards because it is
    // subtracted.
    for (int i = 0; i < 4; i++) render_frame();
    EXPECT_FLOAT_EQ(viewer.pos_x, 4.0f);
    EXPECT_FLOAT_EQ(viewer.pos_y, -2.0f);
    EXPECT_FLOAT_EQ(viewer.pos_z, -8.0f);
    expect_modelview_identity();
}

TEST(ViewerRender, MotionResetStopsTheModelWhereThisFrameLeftIt) {
    gl_start();
    viewer.spin_x = 3.0f;
    viewer.spin_y = -1.0f;
    viewer.move_x = 1.0f;
    viewer.move_y = 1.0f;
    viewer.move_z = 1.0f;
    viewer.reset_motion_pending = true;
    render_frame();
    // This frame still advanced with the old speeds.
    EXPECT_FLOAT_EQ(viewer.angle_x, 3.0f);
    EXPECT_FLOAT_EQ(viewer.angle_y, -1.0f);
    EXPECT_FLOAT_EQ(viewer.pos_y, -1.0f);
    EXPECT_FALSE(viewer.reset_motion_pending);
    for (float speed : {viewer.spin_x, viewer.spin_y, viewer.move_x, viewer.move_y, viewer.move_z})
        EXPECT_EQ(speed, 0.0f);
    // A second frame shows that the speeds are really gone: angle_x stays at 3 where a surviving
    // spin would make it 6.
    render_frame();
    EXPECT_FLOAT_EQ(viewer.angle_x, 3.0f);
    EXPECT_FLOAT_EQ(viewer.pos_x, 1.0f);
    EXPECT_FLOAT_EQ(viewer.pos_z, 1.0f);
}

TEST(ViewerRender, FpsIsSampledOncePerSecondWithoutCountingTheSampleFrame) {
    gl_start();
    struct Step {
        float time;
        int32_t fps_value, fps_counter;
        float sample_time;
    };
    // A sample is due once a full second has passed since the last sample, not at whole seconds:
    // 2.25 is 1.25 after 1.0 and samples, while 3.0 is only 0.75 after 2.25 and does not. The
    // figure is the plain count, not divided by the 1.25 seconds.
    const Step steps[] = {
        {0.0f, 0, 1, 0.0f}, {0.5f, 0, 2, 0.0f}, {0.99f, 0, 3, 0.0f},
        {1.0f, 3, 0, 1.0f}, // sample: the figure is the frames counted since the last one
        {1.5f, 3, 1, 1.0f}, {2.25f, 1, 0, 2.25f}, {3.0f, 1, 1, 2.25f},
    };
    int32_t frames = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "fTime " << s.time);
        viewer.fTime = s.time;
        render_frame();
        EXPECT_EQ(viewer.fps_value, s.fps_value);
        EXPECT_EQ(viewer.fps_counter, s.fps_counter);
        EXPECT_FLOAT_EQ(viewer.fps_sample_time, s.sample_time);
        // The total goes up on sample frames too, unlike fps_counter, which restarts at 0 there.
        EXPECT_EQ(viewer.nrtotalframes, ++frames);
    }
}

TEST(ViewerRender, FrameStepsStayWithinTheModelAndAreConsumed) {
    gl_start();
    struct Case {
        int32_t frame_count, curframe, step, expected;
    };
    // With a frame count of 0 the last index would be -1, so the rows without a model check that
    // the frame still stays at 0.
    const Case cases[] = {
        {1, 0, 1, 0},  {1, 0, -1, 0}, // a one-frame model never moves
        {0, 0, 1, 0},  {0, 0, -1, 0}, // no model
        {3, 0, 1, 1},  {3, 1, 1, 2},  {3, 2, 1, 2}, // no wrap at the last frame
        {3, 2, -1, 1}, {3, 0, -1, 0}, // nor below frame 0
        {3, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_count << " frames, at " << c.curframe << ", step " << c.step);
        display.frame_count = c.frame_count;
        display.pose.frame = c.curframe;
        viewer.pending_step = c.step;
        render_frame();
        EXPECT_EQ(display.pose.frame, c.expected);
        // A step refused at either end is used up as well, otherwise it would be tried again on
        // the next frame.
        EXPECT_EQ(viewer.pending_step, 0);
    }
}

// Kept outside the test because the hook's lambda captures nothing.
static int nested_frames = 0;

TEST(ViewerRender, APendingDialogIsClearedBeforeItOpensSoANestedFrameDoesNotReopenIt) {
    gl_start();
    // A repaint while the dialog is up runs a whole frame inside it.
    headless_set_modal_hook([] {
        nested_frames++;
        host_run_pending_open(); // a paint runs the pending open, then the frame
        render_frame();
    });
    struct Case {
        int32_t request;
        bool file_dialog; // model and skin ask for a file; the player dialog for a folder
    };
    for (Case c : {Case{OPEN_MODEL, true}, Case{OPEN_SKIN, true}, Case{OPEN_PLAYER, false}}) {
        SCOPED_TRACE(testing::Message() << "pending_open " << c.request);
        headless_clear_dialog_calls();
        nested_frames = 0;
        viewer.pending_open = c.request;
        host_run_pending_open(); // nothing scripted: the dialog is cancelled
        render_frame();
        EXPECT_EQ(viewer.pending_open, OPEN_NONE);
        const auto& shown = headless_dialog_calls();
        // At most one dialog per request holds for all three kinds; the exact count and kind are
        // checked for the file dialogs only.
        EXPECT_LE(shown.size(), 1u);
        EXPECT_LE(nested_frames, 1);
        if (c.file_dialog) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, "file");
        }
        expect_modelview_identity();
    }
    // The hook outlives the test unless removed, and later dialogs in the same process would run
    // frames inside it.
    headless_set_modal_hook(nullptr);
}
