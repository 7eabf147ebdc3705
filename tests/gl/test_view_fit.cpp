// Framing: the model on display, whatever its size and kind and however the camera turns it,
// filling about 80% of the view's shorter side, centred and still; at every open while "Fit on
// Open" is on, and never while it is off.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "host/host_internal.h"
#include "models/display.h"
#include "models/md3.h"
#include "models/model_bounds.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "tests/support/real_player.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_models.h"
#include "viewer/projection.h"
#include "viewer/render.h"
#include "viewer/view_fit.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int W = 384, H = 441; // the client area of the 400 x 500 window

// The box's eight corners as indices 0..7 (bit 0 x, bit 1 y, bit 2 z) and its twelve triangles.
const int box_triangles[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                  {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};

// An MD3 box from lo to hi (model units; an MD3 holds about 512 units either way at most).
std::vector<uint8_t> box_md3(const float lo[3], const float hi[3]) {
    FixtureMd3 m;
    m.name = "box.md3";
    m.frames.push_back({{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, {0, 0, 0}, 1.0f, "box"});
    FixtureMd3Surface& s = m.surfaces.emplace_back();
    s.name = "box";
    s.shaders = {{"box", 0}};
    for (const auto& t : box_triangles) s.triangles.insert(s.triangles.end(), t, t + 3);
    std::vector<FixtureMd3Vertex>& f = s.frames.emplace_back();
    for (int k = 0; k < 8; k++) {
        s.st.insert(s.st.end(), {static_cast<float>(k & 1), static_cast<float>((k >> 1) & 1)});
        f.push_back({static_cast<int16_t>(std::lround(64 * ((k & 1) ? hi[0] : lo[0]))),
                     static_cast<int16_t>(std::lround(64 * ((k & 2) ? hi[1] : lo[1]))),
                     static_cast<int16_t>(std::lround(64 * ((k & 4) ? hi[2] : lo[2]))), 0});
    }
    return fixture_md3(m);
}

// An MD2 box `size` units across from `corner` (the packed bytes span 0..255).
std::vector<uint8_t> box_md2(const float corner[3], const float size[3]) {
    FixtureMd2 m;
    m.num_vertices = 8;
    m.st = {{0, 0}, {64, 32}};
    for (const auto& t : box_triangles)
        m.tris.push_back({static_cast<int16_t>(t[0]), static_cast<int16_t>(t[1]), static_cast<int16_t>(t[2]), 0, 1, 0});
    FixtureMd2Frame frame = {{size[0] / 255, size[1] / 255, size[2] / 255}, {corner[0], corner[1], corner[2]}, "box", {}};
    for (int k = 0; k < 8; k++)
        frame.vertices.push_back({static_cast<uint8_t>((k & 1) ? 255 : 0), static_cast<uint8_t>((k & 2) ? 255 : 0),
                                  static_cast<uint8_t>((k & 4) ? 255 : 0), 0});
    m.frames = {frame};
    return fixture_md2(m);
}

// The same box as a Quake 1 model, which the frame turns z-up.
std::vector<uint8_t> box_mdl(const float corner[3], const float size[3]) {
    FixtureMdl m;
    for (int k = 0; k < 3; k++) m.scale[k] = size[k] / 255, m.translate[k] = corner[k];
    m.skin_width = m.skin_height = 8;
    m.num_verts = 8;
    m.skins.push_back({0, {}, {std::vector<uint8_t>(64, 15)}});
    for (int k = 0; k < 8; k++) m.st.push_back({0, (k & 1) * 7, ((k >> 1) & 1) * 7});
    for (const auto& t : box_triangles) m.tris.push_back({1, t[0], t[1], t[2]});
    FixtureMdlSimpleFrame frame = {{0, 0, 0, 0}, {255, 255, 255, 0}, "box", {}};
    for (int k = 0; k < 8; k++)
        frame.vertices.push_back({static_cast<uint8_t>((k & 1) ? 255 : 0), static_cast<uint8_t>((k & 2) ? 255 : 0),
                                  static_cast<uint8_t>((k & 4) ? 255 : 0), 0});
    m.frames = {{false, {}, {}, {}, {frame}}};
    return fixture_mdl(m);
}

// Where the model shows in a picture: the box around the pixels that are not the background.
struct Shown {
    int x0 = W, y0 = H, x1 = -1, y1 = -1; // inclusive pixel bounds; x1 < x0 when nothing shows
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    double mid_x() const { return (x0 + x1) / 2.0; }
    double mid_y() const { return (y0 + y1) / 2.0; }
};

class ViewFit : public ::testing::Test {
protected:
    TempWorkDir work;

    void SetUp() override {
        ASSERT_FALSE(work.path.empty()) << "no temporary folder";
        ASSERT_TRUE(headless_gl_init(W, H));
        ASSERT_TRUE(log_open(work.file("sorva_debug.txt").c_str()));
        // What start-up sets: the view at the window's aspect, depth 1 to 400.
        test_gl_view(W, H);
        viewer.client_width = W;
        viewer.client_height = H;
        viewer.view_aspect = static_cast<double>(W) / H;
        view_set_depth_range(VIEW_NEAR_PLANE, VIEW_FAR_PLANE);
        viewer.background_color = {0, 0, 256}; // blue: no skin of these models is blue
        viewer.cull_on = false;
    }
    void TearDown() override {
        free_model_on_display();
        log_close();
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(real_player::write_file(work.file(name), bytes));
        return work.file(name);
    }

    static Shown frame() {
        log_error_forget(); // a missing skin's red line would count as the model
        render_frame();
        const GlPicture p = test_gl_read(W, H);
        Shown s;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const uint8_t* c = p.at(x, y);
                if (c[0] < 8 && c[1] < 8 && c[2] > 247) continue;
                s.x0 = std::min(s.x0, x), s.x1 = std::max(s.x1, x);
                s.y0 = std::min(s.y0, y), s.y1 = std::max(s.y1, y);
            }
        return s;
    }

    // The picture fills the share of the shorter side asked for, and sits in the middle.
    static void expect_framed(const Shown& s) {
        ASSERT_GE(s.x1, s.x0) << "nothing shows";
        const double want = VIEW_FIT_SHARE * std::min(W, H);
        EXPECT_NEAR(std::max(s.width(), s.height()), want, 0.03 * want);
        EXPECT_NEAR(s.mid_x(), (W - 1) / 2.0, 3.0);
        EXPECT_NEAR(s.mid_y(), (H - 1) / 2.0, 3.0);
        EXPECT_GT(s.x0, 0);
        EXPECT_GT(s.y0, 0);
        EXPECT_LT(s.x1, W - 1);
        EXPECT_LT(s.y1, H - 1);
    }
};

} // namespace

TEST_F(ViewFit, ModelsOfEverySizeAndKindFillFourFifthsOfTheShorterSideCentred) {
    const float weapon_lo[3] = {-2, -0.4f, 3.5f}, weapon_hi[3] = {9, 0.6f, 4.2f}; // a tiny gun, off its origin
    const float map_corner[3] = {-3000, 500, -200}, map_size[3] = {5000, 2400, 900}; // a map model
    const float crate_corner[3] = {10, 10, 0}, crate_size[3] = {32, 24, 40};
    const std::string player = work.file("player");
    std::filesystem::create_directories(player);
    ASSERT_TRUE(real_player::write_folder(player));
    struct Case {
        const char* name;
        std::function<void()> open;
        float angle_x, angle_y; // the camera's turn, degrees
    };
    const Case cases[] = {
        {"tiny MD3 weapon", [&] { open_model_file(write("gun.md3", box_md3(weapon_lo, weapon_hi)).c_str()); }, 0, 0},
        {"tiny MD3 weapon, turned", [&] { open_model_file(write("gun.md3", box_md3(weapon_lo, weapon_hi)).c_str()); },
         35, -60},
        {"huge MD2 map model", [&] { open_model_file(write("map.md2", box_md2(map_corner, map_size)).c_str()); }, 0, 0},
        {"huge MD2 map model, turned", [&] { open_model_file(write("map.md2", box_md2(map_corner, map_size)).c_str()); },
         -20, 130},
        {"MDL crate, turned", [&] { open_model_file(write("crate.mdl", box_mdl(crate_corner, crate_size)).c_str()); },
         15, 40},
        {"player", [&] { player_open_folder(player.c_str(), player.c_str()); }, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_NE(display.model_kind, MODEL_NONE);
        viewer.angle_x = c.angle_x;
        viewer.angle_y = c.angle_y;
        viewer.spin_x = 3;
        viewer.move_z = 0.5f;
        ASSERT_TRUE(view_fit());
        EXPECT_EQ(viewer.spin_x, 0.0f);
        EXPECT_EQ(viewer.move_z, 0.0f);
        EXPECT_EQ(viewer.angle_x, c.angle_x); // the direction the model is seen from stays
        expect_framed(frame());
        free_model_on_display();
    }
}

TEST_F(ViewFit, TheBoundsAreThoseOfTheFrameDrawnAfterTheZUpTurn) {
    // Frames 0 and 1 of the real player's legs differ; the box follows the frame shown.
    const std::string player = work.file("player");
    std::filesystem::create_directories(player);
    ASSERT_TRUE(real_player::write_folder(player));
    open_model_file((player + "/lower.md3").c_str());
    ASSERT_EQ(display.model_kind, MODEL_MD3);
    display.pose = FramePose{0, 0, 0.0f};
    float lo[3], hi[3];
    ASSERT_TRUE(model_bounds(lo, hi));
    // The legs are a tube of radius about 9 from z -24 to 0 in the file: after the turn z runs
    // along y, and the file's y along -z.
    EXPECT_NEAR(lo[1], -24.0f, 0.05f);
    EXPECT_NEAR(hi[1], 0.0f, 0.05f);
    EXPECT_NEAR(hi[2], -lo[2], 2.5f);
    EXPECT_GT(hi[0], 8.0f);
    EXPECT_LT(hi[0], 11.0f);
    float lo2[3], hi2[3];
    display.pose = FramePose{0, 1, 0.5f};
    ASSERT_TRUE(model_bounds(lo2, hi2));
    EXPECT_NE(std::vector<float>(hi, hi + 3), std::vector<float>(hi2, hi2 + 3));

    free_model_on_display();
    EXPECT_FALSE(model_bounds(lo, hi));
    EXPECT_FALSE(view_fit());
}

TEST_F(ViewFit, FitOnOpenFramesEachOpenAndWithoutItTheCameraStaysFixed) {
    const float lo[3] = {-1, -1, 0}, hi[3] = {4, 1, 2};
    const std::string gun = write("gun.md3", box_md3(lo, hi));
    // Off (as --no-fit starts): the camera the frame starts with, the depth range untouched.
    viewer.fit_on_open = false;
    open_model_file(gun.c_str());
    frame();
    EXPECT_EQ(viewer.pos_x, 0.0f);
    EXPECT_EQ(viewer.pos_y, 0.0f);
    EXPECT_EQ(viewer.pos_z, 0.0f);
    EXPECT_EQ(viewer.near_plane, VIEW_NEAR_PLANE);
    EXPECT_EQ(viewer.far_plane, VIEW_FAR_PLANE);

    // On: the next open is framed by the first frame after it, and only that one.
    viewer.fit_on_open = true;
    open_model_file(gun.c_str());
    expect_framed(frame());
    viewer.pos_z -= 30; // the user zooms out
    const Shown moved = frame();
    EXPECT_LT(moved.width(), 200);

    // F frames again and stops the motion.
    viewer.spin_y = 4;
    input_key_down(nullptr, 'F');
    expect_framed(frame());
    EXPECT_EQ(viewer.spin_y, 0.0f);
}
