// MD3 models drawn by the frame on an offscreen context: the sample player assembled at its tags
// and skinned, a surface with a chosen image, and surfaces showing the placeholder checkerboard.
#include <gtest/gtest.h>

#include <filesystem>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/ui.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
constexpr int W = 384, H = 441; // the client area of the 400 x 500 window

struct Rgb {
    int r, g, b;
};

class Md3Render : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless_gl_init(W, H));
        test_gl_view(W, H); // what start-up sets before the first frame
        viewer.background_color = {85, 85, 85};
        viewer.wire_color = {256, 256, 256};
        viewer.cull_on = true;
    }

    void frame() {
        render_frame();
        picture = test_gl_read(W, H);
    }

    // Window position of a model point (model units, z up) as the frame places it with the
    // camera at rest.
    void project(double x, double y, double z, int* wx, int* wy, double* depth = nullptr) {
        test_gl_project_at_rest(x, y, z, wx, wy, depth);
    }

    Rgb at(int x, int y) const {
        const uint8_t* p = picture.at(x, y);
        return {p[0], p[1], p[2]};
    }

    // Every pixel of the (2rx+1) x (2ry+1) block around (x, y).
    std::vector<Rgb> block(int x, int y, int rx, int ry = -1) const {
        if (ry < 0) ry = rx;
        std::vector<Rgb> out;
        for (int dy = -ry; dy <= ry; dy++)
            for (int dx = -rx; dx <= rx; dx++) out.push_back(at(x + dx, y + dy));
        return out;
    }

    float depth_at(int x, int y) {
        float d = 0;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }

    static bool is_background(Rgb c) { return std::abs(c.r - 85) < 3 && std::abs(c.g - 85) < 3 && std::abs(c.b - 85) < 3; }
    // The 2 x 2 black-and-white placeholder, filtered: grey pixels only, from dark to bright.
    static bool checkerboard(const std::vector<Rgb>& px) {
        int lo = 255, hi = 0;
        for (Rgb c : px) {
            if (std::abs(c.r - c.g) > 12 || std::abs(c.g - c.b) > 12) return false;
            lo = std::min(lo, c.g);
            hi = std::max(hi, c.g);
        }
        return lo < 70 && hi > 185;
    }

    GlPicture picture;
};

} // namespace

TEST_F(Md3Render, PlayerShowsTorsoAndHeadAtTheirTagsInTheirSkins) {
    headless_script_folder((samples + "/players/sample").c_str());
    open_player_dialog();
    ASSERT_NE(display.md3_root, nullptr);
    frame();
    // Frame 0: tag_torso at z 1 on the legs, tag_head at z 19 on the torso; the boxes' front
    // faces (y = -4 for the torso, -5 for the head) face the eye.
    struct Region {
        const char* name;
        double x, y_front, y_back, z;
        bool (*skin)(Rgb);
    } regions[] = {
        {"torso", 0, -4, 4, 1 + 9, [](Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; }},   // torso.tga, red
        {"head", 0, -5, 5, 1 + 19 + 2.5, [](Rgb c) { return c.g > c.r + 60 && c.g > c.b + 60; }}, // head.jpg, green
        {"legs", -4, -3, 3, -13, [](Rgb c) { return c.b > c.r + 60 && c.b > c.g + 60; }},      // legs.tga, blue
    };
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        int x, y;
        double front, back;
        project(r.x, r.y_front, r.z, &x, &y, &front);
        project(r.x, r.y_back, r.z, &x, &y, &back);
        for (Rgb c : block(x, y, 3)) {
            EXPECT_FALSE(is_background(c));
            EXPECT_TRUE(r.skin(c)) << c.r << " " << c.g << " " << c.b;
        }
        // The outside faces are kept and the inside ones culled: what is seen is the near side.
        const double d = depth_at(x, y);
        EXPECT_LT(std::abs(d - front), std::abs(d - back));
    }
    // Above the head there is only background.
    int x, y;
    project(0, 0, 40, &x, &y);
    EXPECT_TRUE(is_background(at(x, y)));
}

TEST_F(Md3Render, SurfacesStartWithTheImagesTheirShaderNamesLeadTo) {
    // The lantern's shaders are models/sorva/lantern_base and models/sorva/lantern_glass, with the
    // images beside it as .tga and .jpg.
    std::snprintf(display.model_path, sizeof display.model_path, "%s", (samples + "/lantern.md3").c_str());
    md3_open_single(display.model_path);
    display.model_kind = MODEL_MD3;
    ASSERT_NE(display.md3_root, nullptr);
    int gx, gy, bx, by;
    project(7 * -0.3827, 7 * -0.9239, -2, &gx, &gy);
    project(0, -10, -14, &bx, &by);
    frame();
    for (Rgb c : block(gx, gy, 7)) EXPECT_TRUE(c.r > 140 && c.g > 120 && c.b < 110) << c.r << " " << c.g << " " << c.b;
    for (Rgb c : block(bx, by, 5)) EXPECT_TRUE(c.r > c.b + 40 && c.g > c.b + 20) << c.r << " " << c.g << " " << c.b;
}

TEST_F(Md3Render, SurfacesShowTheCheckerboardUntilAnImageIsChosen) {
    {
        // Alone in a folder, the lantern's shader names lead to no image.
        const TempDir alone;
        ASSERT_FALSE(alone.path.empty());
        std::filesystem::copy_file(samples + "/lantern.md3", alone.path / "lantern.md3");
        std::snprintf(display.model_path, sizeof display.model_path, "%s", alone.file("lantern.md3").c_str());
        md3_open_single(display.model_path);
    }
    display.model_kind = MODEL_MD3;
    ASSERT_NE(display.md3_root, nullptr);
    int gx, gy, bx, by;
    project(7 * -0.3827, 7 * -0.9239, -2, &gx, &gy); // middle of the glass face nearest the eye
    project(0, -10, -14, &bx, &by);                   // middle of the base's front face
    frame();
    EXPECT_TRUE(checkerboard(block(gx, gy, 8, 30)));
    EXPECT_TRUE(checkerboard(block(bx, by, 30, 5)));

    headless_script_file((samples + "/lantern_glass.jpg").c_str());
    display.slot_request = {SLOT_TEXTURE_MENU, 2, 0}; // lantern_glass
    md3_menu_pick();
    frame();
    for (Rgb c : block(gx, gy, 7)) EXPECT_TRUE(c.r > 140 && c.g > 120 && c.b < 110) << c.r << " " << c.g << " " << c.b;
    EXPECT_TRUE(checkerboard(block(bx, by, 30, 5)));
}

TEST_F(Md3Render, AttachedModelIsDrawnAtTheTagOfItsParentsFrame) {
    // Away from its player's folder, whose skin it would take, the head shows the checkerboard.
    const TempDir alone;
    ASSERT_FALSE(alone.path.empty());
    std::filesystem::copy_file(samples + "/players/sample/head.md3", alone.path / "head.md3");
    std::snprintf(display.model_path, sizeof display.model_path, "%s", alone.file("head.md3").c_str());
    md3_open_single(display.model_path);
    display.model_kind = MODEL_MD3;
    int x, y;
    project(0, -5, 40, &x, &y); // well above the head
    frame();
    EXPECT_TRUE(is_background(at(x, y)));
    // The head's tag_head is at its origin: the torso attached there stands on the head's base
    // and reaches z 18, the head itself z 11.
    headless_script_file((samples + "/players/sample/upper.md3").c_str());
    display.slot_request = {SLOT_TAGS_MENU, 0, 1};
    md3_menu_pick();
    ASSERT_NE(display.md3_root->children[0], nullptr);
    project(0, -4, 15, &x, &y);
    frame();
    EXPECT_FALSE(is_background(at(x, y)));
    EXPECT_TRUE(checkerboard(block(x, y, 25, 25)));
}
