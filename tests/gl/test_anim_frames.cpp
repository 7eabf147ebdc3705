// Playback drawn by the frame on an offscreen context: wherever the clock puts an animation
// exactly on a frame, the picture is that frame's, the same as the frame shown still; and the
// sample player opens standing rather than on the floor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/ui.h"
#include "models/anim.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
constexpr int W = 256, H = 256;

class AnimFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless_gl_init(W, H));
        test_gl_view(W, H);
        viewer.background_color = {85, 85, 85};
        viewer.wire_color = {256, 256, 256};
        viewer.cull_on = true;
    }

    std::vector<uint8_t> frame_at(float seconds) {
        viewer.fTime = seconds;
        render_frame();
        return test_gl_read(W, H).rgba;
    }

    static long differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        long n = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) n++;
        return n;
    }

    // Width and height of what is not background.
    static void extent(const std::vector<uint8_t>& px, int* width, int* height) {
        int x0 = W, x1 = -1, y0 = H, y1 = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * W + x) * 4];
                if (std::abs(p[0] - 85) + std::abs(p[1] - 85) + std::abs(p[2] - 85) <= 6) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        *width = x1 - x0 + 1;
        *height = y1 - y0 + 1;
    }
};

} // namespace

TEST_F(AnimFrames, PlayingOntoAFrameDrawsThatFrameExactly) {
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void(int)> still; // shows the frame k steps from where it opened
    } cases[] = {
        {"MD3 on its own", [] { open_model_file((samples + "/lantern.md3").c_str()); },
         [](int k) { display.pose.frame = k; }},
        {"MD2", [] { open_model_file((samples + "/models/q2/sample.md2").c_str()); }, [](int k) { display.pose.frame = k; }},
        {"MDL", [] { open_model_file((samples + "/models/q1/sample.mdl").c_str()); }, [](int k) { display.pose.frame = k; }},
        {"player",
         [] {
             headless_script_folder((samples + "/players/sample").c_str());
             open_player_dialog();
         },
         [](int k) {
             // Legs at LEGS_IDLE's first frame + k, torso at TORSO_STAND's + k: both play at 10 fps.
             display.pose.frame = 28 + k;
             display.torso_pose.frame = 20 + k;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_NE(display.model_kind, MODEL_NONE);
        // One frame first: the overlay (here the red error line of a missing skin.pcx) leaves its
        // switches for the frames after it, so every frame compared follows another.
        frame_at(0.0f);
        std::vector<std::vector<uint8_t>> still;
        for (int k = 0; k < 4; k++) {
            c.still(k);
            still.push_back(frame_at(0.0f));
        }
        EXPECT_GT(differences(still[1], still[2]), 50) << "the frames differ";

        c.still(0);
        viewer.fTime = 0.0f;
        anim_toggle_play(viewer.fTime);
        ASSERT_TRUE(anim_playing());
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            // On the frame's own time (a hair past it, so that rounding never lands on the frame
            // before) the picture is that frame's. The blend a millionth of the way on is computed
            // in floats where the still frame is not, so a few edge pixels may round the other way.
            EXPECT_LE(differences(frame_at(k * 0.1f + 1e-6f), still[k]), 8);
        }
        anim_toggle_play(viewer.fTime);
        EXPECT_EQ(differences(frame_at(50.0f), frame_at(0.0f)), 0) << "paused, the clock moves nothing";
        free_model_on_display();
    }
}

TEST_F(AnimFrames, ThePlayerOpensStandingNotLyingOnTheFloor) {
    headless_script_folder((samples + "/players/sample").c_str());
    open_player_dialog();
    int width, height;
    extent(frame_at(0.0f), &width, &height);
    EXPECT_GT(height, width * 3 / 2);

    // Frame 0 of the sample lies on its side.
    display.pose.frame = 0;
    display.torso_pose.frame = 0;
    extent(frame_at(0.0f), &width, &height);
    EXPECT_GT(width, height * 2);
}

TEST_F(AnimFrames, TheOverlayNamesWhatPlaysBelowItsTwoLines) {
    headless_script_folder((samples + "/players/sample").c_str());
    open_player_dialog();
    viewer.text_on = true;
    TextLine& third = viewer.overlay.text_queue[2];
    third.text[0] = 0;
    frame_at(1.0f);
    EXPECT_STREQ(third.text, "") << "nothing while paused";

    anim_toggle_play(viewer.fTime); // at 1.0
    frame_at(1.35f);    // the lines are queued before the clock is read: they show the frame before
    frame_at(1.40f);
    EXPECT_STREQ(third.text, "legs LEGS_IDLE 3/12  torso TORSO_STAND 3/10");
    EXPECT_FLOAT_EQ(third.x, viewer.overlay.text_queue[1].x);
    EXPECT_LT(third.y, viewer.overlay.text_queue[1].y);
    EXPECT_STREQ(viewer.overlay.text_queue[1].text, "curframe 31 ...");
}
