// The MD2 model on an offscreen context: what md2_render and md2_render_normals send to GL (read
// back through GL feedback), the log, the Texture menu, skin switching, and the sample drawn by
// the frame.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "models/md2.h"
#include "platform/headless/headless.h"
#include "tests/support/draw_style.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_bytes.h"
#include "tools/fixture_models.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int W = 384, H = 441; // the client area of the 400 x 500 window
const std::string samples = SORVA_SAMPLES_DIR;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The float's bits are copied, not its value, so s and t can sit in the same 32-bit word list as
// the counts and indices: 0.5f becomes 0x3F000000, where a plain conversion would give 0.
uint32_t f2u(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

using Packed = FixtureMd2Vertex;

// A one-frame MD2 with the given vertices, command list and triangle list, no skins.
std::vector<uint8_t> tiny_md2(const float scale[3], const float translate[3], const std::vector<Packed>& verts,
                              const std::vector<uint32_t>& glcmds,
                              const std::vector<std::vector<int16_t>>& tris = {},
                              const std::vector<int16_t>& st = {}) {
    FixtureMd2 m;
    m.num_vertices = static_cast<int32_t>(verts.size());
    // The flat list is read as s, t pairs, and an odd last value is dropped. Testing i + 1 < size,
    // not i < size - 1, keeps an empty list from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < st.size(); i += 2) m.st.push_back({st[i], st[i + 1]});
    m.tris = tris;
    m.frames = {{{scale[0], scale[1], scale[2]}, {translate[0], translate[1], translate[2]}, "", verts}};
    m.glcmds = glcmds;
    return fixture_md2(m);
}

// Cases put a model in place with load() or open_sample(), then either call md2_render directly
// under a view they set, or draw whole pictures through frame(). Results come back as GL feedback,
// current GL state, pixels or the log text. Nearly all of it passes through the globals display
// and viewer, so a case sets the fields it depends on. The member order matters: dir copies
// temp.path and so must follow temp.
class Md2Gl : public ::testing::Test {
protected:
    TempDir temp;
    SavedCurrentDir cwd; // the cases change directory
    std::filesystem::path dir = temp.path;

    void SetUp() override {
        // A failed ASSERT here skips the body of the case, but TearDown still runs.
        ASSERT_TRUE(headless_gl_init(W, H));
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        ASSERT_TRUE(log_open((dir / "sorva_debug.txt").c_str()));
        viewer.background_color = {85, 85, 85};
        // Wire colours are scaled by 1/256, not 1/255: 256 gives exactly 1.0, while 255 gives
        // 0.99609375, as the colour case below expects.
        viewer.wire_color = {256, 256, 256};
        viewer.cull_on = true;
        std::strcpy(display.model_path, "none");
    }
    void TearDown() override {
        // The textures go with the context here, not in the exit handlers after the driver's own.
        headless_gl_shutdown();
        log_close();
    }

    std::string log_text() {
        // The log is closed before it is read, so cases call this after the last action whose
        // lines they check. TearDown then closes it a second time.
        log_close();
        return read_file(dir / "sorva_debug.txt"); // later lines go nowhere
    }

    void load(const std::vector<uint8_t>& bytes) {
        const std::filesystem::path p = dir / "tiny.md2";
        // The stream is a temporary that dies at the end of this statement, which flushes and
        // closes the file before md2_load opens it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::snprintf(display.model_path, sizeof display.model_path, "%s", p.c_str());
        md2_load(display.model_path);
        display.model_kind = MODEL_MD2;
    }

    static void perspective() {
        test_gl_view(W, H);
        viewer.gl_state = {false, false, false, false, true};
    }

    std::vector<uint8_t> frame() {
        render_frame();
        // The bytes are RGBA, four to a pixel, which is why the counting helpers below step by 4.
        return test_gl_read(W, H).rgba;
    }

    void open_sample() {
        // The skins are loaded by bare names such as skin.pcx, so the current directory must be
        // the sample's folder for them to be found.
        std::filesystem::current_path(samples + "/models/q2");
        std::snprintf(display.model_path, sizeof display.model_path, "%s/models/q2/sample.md2", samples.c_str());
        md2_load(display.model_path);
        display.model_kind = MODEL_MD2;
    }
};

int differing_pixels(const std::vector<uint8_t>& px, int r, int g, int b) {
    int n = 0;
    // The comparison binds tighter than +=, so a pixel adds 0 or 1. The three channel differences
    // are summed: against 85, (89, 89, 89) gives 12 and is not counted, (90, 90, 88) gives 13 and
    // is.
    for (size_t i = 0; i < px.size(); i += 4) n += std::abs(px[i] - r) + std::abs(px[i + 1] - g) + std::abs(px[i + 2] - b) > 12;
    return n;
}
int green_pixels(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] < 40 && px[i + 1] > 215 && px[i + 2] < 40;
    return n;
}
// Returns the share of red in the summed light of the pixels that differ from a grey background,
// so bright pixels weigh more than dark ones. A single pixel of (200, 100, 60) gives 200 / 361,
// about 0.55. A picture of background alone gives 0.
double mean_red_share(const std::vector<uint8_t>& px, int bg) {
    double red = 0, all = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        if (std::abs(px[i] - bg) + std::abs(px[i + 1] - bg) + std::abs(px[i + 2] - bg) <= 12) continue;
        red += px[i];
        all += px[i] + px[i + 1] + px[i + 2] + 1;
    }
    return all > 0 ? red / all : 0;
}

const float unit_scale[3] = {1, 1, 1}, no_translate[3] = {0, 0, 0};

} // namespace

// The packed vertex (10, 20, 30) becomes 10 * 0.5 - 1 = 4, 20 * 0.25 + 4 = 9 and 30 * 2 + 8 = 68.
// Model z is up and turns into GL y, so the point is expected at window (4, 68), and the normal's
// 0.850651 likewise shows up in its y.
TEST_F(Md2Gl, WorkedVertexIsDrawnWithTurnedNormalAndNormalLine) {
    const float scale[3] = {0.5f, 0.25f, 2}, translate[3] = {-1, 4, 8};
    // A count of -3 opens a fan of three vertices, each an s, t, index triple; the nine zeros make
    // them all vertex 0, and the tenth ends the list.
    load(tiny_md2(scale, translate, {{10, 20, 30, 0}}, {static_cast<uint32_t>(-3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    test_gl_window_view(W, H);
    md2_render(test_style());
    // The normal last sent stays behind as GL state, so it can be read after drawing even though
    // the fan has no area.
    GLfloat normal[4];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_NEAR(normal[0], -0.525731f, 1e-6);
    EXPECT_NEAR(normal[1], 0.850651f, 1e-6);
    EXPECT_NEAR(normal[2], 0, 1e-6);

    GlFeedback f = test_gl_feedback([] { md2_render_normals(); });
    // One line, although the fan names the vertex three times: normals are drawn per vertex of the
    // frame, not per command.
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_NEAR(f.lines[0][0].x, 4, 1e-3);
    EXPECT_NEAR(f.lines[0][0].y, 68, 1e-3);
    // The line ends one normal length from the vertex: 4 - 0.525731 and 68 + 0.850651.
    EXPECT_NEAR(f.lines[0][1].x, 3.474269, 1e-3);
    EXPECT_NEAR(f.lines[0][1].y, 68.850651, 1e-3);
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[0], 0);
    EXPECT_EQ(color[1], 1);
    EXPECT_EQ(color[2], 0);
}

TEST_F(Md2Gl, CommandListDrawsStripsAndFansAndAnEmptyListDrawsNothing) {
    // Four corners of a square at window (10..50, 10..50): packed x -> x, packed z -> y.
    const std::vector<Packed> square = {{10, 0, 10, 0}, {50, 0, 10, 0}, {10, 0, 50, 0}, {50, 0, 50, 0}};
    auto triple = [](std::vector<uint32_t>& w, float s, float t, uint32_t i) { w.insert(w.end(), {f2u(s), f2u(t), i}); };
    // A positive count opens a strip, a negative one a fan, and 0 ends the list.
    std::vector<uint32_t> words = {4};
    // s grows by 0.25 with the index, so vertex 2 carries the 0.5 checked below.
    for (uint32_t i = 0; i < 4; i++) triple(words, 0.25f * i, 0.5f, i);
    words.push_back(static_cast<uint32_t>(-3));
    for (uint32_t i : {0u, 1u, 3u}) triple(words, 1, 0.125f, i);
    words.push_back(0);
    load(tiny_md2(unit_scale, no_translate, square, words));
    test_gl_window_view(W, H);
    GlFeedback f = test_gl_feedback([] { md2_render(test_style()); });
    ASSERT_EQ(f.polygons.size(), 3u); // a strip of 4 gives two triangles, a fan of 3 one
    EXPECT_NEAR(f.polygons[0][2].x, 10, 1e-3);
    EXPECT_NEAR(f.polygons[0][2].y, 50, 1e-3);
    EXPECT_NEAR(f.polygons[0][2].s, 0.5f, 1e-6); // s and t go to GL unchanged
    EXPECT_NEAR(f.polygons[2][1].s, 1, 1e-6);
    EXPECT_NEAR(f.polygons[2][1].t, 0.125f, 1e-6);
    md2_free();

    // The leading 0 ends the list at once, so the 4 after it must not be taken as the count of a
    // strip.
    load(tiny_md2(unit_scale, no_translate, square, {0, 4, 0, 0, 0}));
    test_gl_window_view(W, H);
    EXPECT_TRUE(test_gl_feedback([] { md2_render(test_style()); }).polygons.empty());
}

TEST_F(Md2Gl, WithoutCommandListTheTriangleListIsDrawn) {
    const std::vector<Packed> square = {{10, 0, 10, 0}, {50, 0, 10, 0}, {10, 0, 50, 0}, {50, 0, 50, 0}};
    // A triangle is three vertex indices followed by three texture coordinate indices. Corner 1 of
    // the second one is vertex 3 with coordinate 3, that is (50, 50) and (64, 32).
    load(tiny_md2(unit_scale, no_translate, square, {}, {{0, 1, 2, 0, 1, 2}, {1, 3, 2, 1, 3, 2}},
                  {0, 0, 64, 0, 0, 32, 64, 32}));
    test_gl_window_view(W, H);
    GlFeedback f = test_gl_feedback([] { md2_render(test_style()); });
    ASSERT_EQ(f.polygons.size(), 2u);
    EXPECT_NEAR(f.polygons[1][1].x, 50, 1e-3);
    EXPECT_NEAR(f.polygons[1][1].y, 50, 1e-3);
    EXPECT_NEAR(f.polygons[1][1].s, 1, 1e-6); // 64 / skin_width 64
    EXPECT_NEAR(f.polygons[1][1].t, 1, 1e-6); // 32 / skin_height 32
}

TEST_F(Md2Gl, ColourFollowsTheWireframeSwitch) {
    load(tiny_md2(unit_scale, no_translate, {{1, 1, 1, 0}}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    viewer.wire_color = {255, 0, 128};
    struct Case {
        bool wireframe;
        float r, g, b;
    };
    // 255, 0 and 128 over 256 are exact in a float. With the wireframe off the colour must be
    // white whatever the wire colour is.
    for (Case c : {Case{true, 0.99609375f, 0, 0.5f}, Case{false, 1, 1, 1}}) {
        viewer.wireframe_on = c.wireframe;
        md2_render(test_style());
        GLfloat color[4];
        glGetFloatv(GL_CURRENT_COLOR, color);
        EXPECT_FLOAT_EQ(color[0], c.r);
        EXPECT_FLOAT_EQ(color[1], c.g);
        EXPECT_FLOAT_EQ(color[2], c.b);
    }
}

TEST_F(Md2Gl, LoadWritesItsSectionLinesAndTheTwoSkinEntries) {
    std::vector<uint8_t> b = tiny_md2(unit_scale, no_translate, {{1, 1, 1, 0}}, {0});
    std::memcpy(b.data(), "ABCD", 4); // loaded all the same
    // The temporary folder holds no skin.pcx, which gives the log its error line.
    std::filesystem::current_path(dir);
    load(b);
    EXPECT_EQ(display.frame_count, 1);
    ASSERT_NE(viewer.texture_menu, nullptr);
    // The model names no skins, so these two entries are there for any MD2, with ids counting up
    // from 20000.
    ASSERT_EQ(headless_menu_count(viewer.texture_menu), 2);
    EXPECT_EQ(headless_menu_item(viewer.texture_menu, 0).label, "skin.pcx");
    EXPECT_EQ(headless_menu_item(viewer.texture_menu, 0).id, 20000);
    EXPECT_EQ(headless_menu_item(viewer.texture_menu, 1).label, "pain.pcx");
    EXPECT_EQ(headless_menu_item(viewer.texture_menu, 1).id, 20001);
    md2_free();
    EXPECT_EQ(viewer.texture_menu, nullptr);
    const std::string path = display.model_path;
    // The whole log is compared, so a line added, dropped or reordered in md2_load or md2_free
    // fails here.
    EXPECT_EQ(log_text(), "\n" + path + " -----------------------------\n"
                          "magic: ABCD (IDP2)\n"
                          "version: 8 (8)\n"
                          "skins ....\n" // no skins: no skins.name lines
                          "texture coordinates ....\n"
                          "triangles ....\n"
                          "alias frames ....\n"
                          "gl command ....\n"
                          "loading pcx texture skin.pcx ....\n"
                          "ERROR: Couldn't load texture skin.pcx\n"
                          "free " + path + " ....\n");
}

TEST_F(Md2Gl, RefusedFileIsLoggedWithItsReasonAndLeavesNothingToDraw) {
    // Stale values are planted so that the zeros below prove a refused load resets them.
    display.frame_count = 9;
    display.pose.frame = 4;
    // The 7 is the index of the strip's third vertex, while the only valid index is 0. There is no
    // triangle list to fall back on, so the file is refused.
    load(tiny_md2(unit_scale, no_translate, {{1, 1, 1, 0}}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}));
    EXPECT_EQ(display.frame_count, 0);
    EXPECT_EQ(display.pose.frame, 0);
    EXPECT_EQ(viewer.texture_menu, nullptr);
    test_gl_window_view(W, H);
    EXPECT_TRUE(test_gl_feedback([] { md2_render(test_style()); }).polygons.empty());
    const std::string log = log_text();
    EXPECT_NE(log.find("gl command ....\nERROR: model " + std::string(display.model_path) +
                       " gl command vertex 7 out of range (1 vertices), and the triangle list is empty\n"),
              std::string::npos)
        << log;
}

// Unlike a refused file, one that cannot be opened must leave the model already loaded untouched.
TEST_F(Md2Gl, MissingFileLeavesFramesMenuAndTextureAsTheyWere) {
    open_sample();
    display.pose.frame = 3;
    const int32_t frames = display.frame_count;
    PlatMenu* menu = viewer.texture_menu;
    const uint32_t texture = display.main_texture.gl_name_plus_one;
    std::snprintf(display.model_path, sizeof display.model_path, "%s", (dir / "missing.md2").c_str());
    md2_load(display.model_path);
    EXPECT_EQ(display.frame_count, frames);
    EXPECT_EQ(display.pose.frame, 3);
    EXPECT_EQ(viewer.texture_menu, menu);
    EXPECT_EQ(headless_menu_count(menu), 3); // skin.pcx, pain.pcx and the sample's own skin
    EXPECT_EQ(display.main_texture.gl_name_plus_one, texture);
    EXPECT_NE(log_text().find("ERROR: model " + (dir / "missing.md2").string() + " open faild\n"), std::string::npos);
}

TEST_F(Md2Gl, SampleIsDrawnSteppedAndWireframedWithGreenNormals) {
    open_sample();
    ASSERT_GE(display.frame_count, 10);
    ASSERT_NE(display.main_texture.gl_name_plus_one, 0u);
    perspective();
    const std::vector<uint8_t> first = frame();
    EXPECT_GT(differing_pixels(first, 85, 85, 85), W * H / 50); // the model stands in the middle
    // Byte offset of the red value of the middle pixel: row 220, column 192, so (220 * 384 + 192)
    // * 4 = 338688.
    const size_t centre = (static_cast<size_t>(H / 2) * W + W / 2) * 4;
    EXPECT_GT(std::abs(first[centre] - 85) + std::abs(first[centre + 1] - 85) + std::abs(first[centre + 2] - 85), 12);

    for (int i = 0; i < 5; i++) {
        // The step is requested anew before each picture, so five pictures take the pose from 0 to
        // 5; the sample's ten or more frames keep it from running past the end.
        viewer.pending_step = 1;
        frame();
    }
    EXPECT_EQ(display.pose.frame, 5);
    EXPECT_NE(frame(), first); // the figure has moved

    viewer.wireframe_on = true;
    const std::vector<uint8_t> wire = frame();
    // Green comes from the normal lines, which the frame adds in wireframe; the count on the first
    // picture shows that the skin itself has none.
    EXPECT_GT(green_pixels(wire), 50);
    EXPECT_EQ(green_pixels(first), 0);
}

TEST_F(Md2Gl, SkinEntriesLoadSkinAndPain) {
    open_sample();
    perspective();
    const double calm = mean_red_share(frame(), 85);
    // Entry 1 is pain.pcx, following the menu order checked above. A handled request is reset to
    // SLOT_NONE.
    display.slot_request = {SLOT_TEXTURE_MENU, 1, 0};
    md2_select_skin();
    EXPECT_EQ(display.slot_request.kind, SLOT_NONE);
    const double pain = mean_red_share(frame(), 85);
    EXPECT_GT(pain, calm + 0.02); // "pain.pcx" is the flushed one
    display.slot_request = {SLOT_TEXTURE_MENU, 0, 0};
    md2_select_skin();
    // Going back to entry 0 must bring back the first skin, so the share matches the first picture
    // almost exactly.
    EXPECT_NEAR(mean_red_share(frame(), 85), calm, 1e-9);
    display.slot_request = {SLOT_TAGS_MENU, 1, 0};
    md2_select_skin(); // not a Texture-menu click: nothing happens
    // A request of another kind must stay pending, not be swallowed here.
    EXPECT_EQ(display.slot_request.kind, SLOT_TAGS_MENU);
    const std::string log = log_text();
    EXPECT_NE(log.find("loading pcx texture pain.pcx ....\n"), std::string::npos);
    EXPECT_EQ(log.find("ERROR: Couldn't load texture"), std::string::npos) << log;
}
