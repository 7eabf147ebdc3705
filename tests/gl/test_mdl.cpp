// The MDL model on an offscreen context: what mdl_render and mdl_render_normals send to GL (read
// back through GL feedback), the seam rule, palette skins read back from the texture, the log,
// the Texture menu, and the sample drawn by the frame.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/mem.h"
#include "models/mdl.h"
#include "platform/headless/headless.h"
#include "tests/support/draw_style.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_models.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int W = 384, H = 441;
const std::string samples = SORVA_SAMPLES_DIR;

// A file that cannot be opened gives an empty string instead of an error, so callers notice it by
// size or content, as open_sample does with its 768-byte check.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using Packed = FixtureMd2Vertex;
struct TexCoord {
    int32_t on_seam, s, t;
};
struct Tri {
    int32_t faces_front, a, b, c;
};
// Zero in group means a plain skin with one picture; any other value makes a skin group, which may
// hold several pictures of the same size.
struct Skin {
    int32_t group;
    std::vector<std::vector<uint8_t>> pictures;
};

// A one-frame MDL, written straight through as the format lays it out.
std::vector<uint8_t> tiny_mdl(const float scale[3], const float translate[3], int32_t w, int32_t h,
                              const std::vector<Skin>& skins, const std::vector<TexCoord>& st,
                              const std::vector<Tri>& tris, const std::vector<Packed>& verts) {
    // Counts and sizes are derived here from the arguments, but indices and picture sizes are
    // passed on unchecked, so a case can build a broken model on purpose.
    FixtureMdl m;
    for (int k = 0; k < 3; k++) m.scale[k] = scale[k], m.translate[k] = translate[k];
    m.skin_width = w;
    m.skin_height = h;
    m.num_verts = static_cast<int32_t>(verts.size());
    // A grouped skin also needs one time value per picture, so each gets 0.1; a plain skin gets an
    // empty list.
    for (const Skin& s : skins)
        m.skins.push_back({s.group, s.group ? std::vector<float>(s.pictures.size(), 0.1f) : std::vector<float>{}, s.pictures});
    for (const TexCoord& t : st) m.st.push_back({t.on_seam, t.s, t.t});
    for (const Tri& t : tris) m.tris.push_back({t.faces_front, t.a, t.b, t.c});
    m.frames = {{false, {}, {}, {}, {{{}, {}, "", verts}}}};
    return fixture_mdl(m);
}

const float unit_scale[3] = {1, 1, 1}, no_translate[3] = {0, 0, 0};
const std::vector<TexCoord> three_st = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<Tri> one_tri = {{1, 0, 1, 2}};
const std::vector<Packed> three_verts = {{10, 10, 0, 0}, {50, 10, 0, 0}, {10, 50, 0, 0}};

std::vector<uint8_t> filled(int n, uint8_t index) { return std::vector<uint8_t>(n, index); }

class MdlGl : public ::testing::Test {
protected:
    TempDir temp;
    SavedCurrentDir cwd; // the cases change directory
    // Initialised from temp, so it must stay declared after it: members are built in declaration
    // order.
    std::filesystem::path dir = temp.path;
    // 256 colours of three bytes, all black until a case sets some. display.palette points into
    // this buffer, so change bytes in place and do not resize it.
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);

    void SetUp() override {
        ASSERT_TRUE(headless_gl_init(W, H));
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        ASSERT_TRUE(log_open((dir / "sorva_debug.txt").c_str()));
        viewer.background_color = {85, 85, 85};
        // Wire colours are divided by 256, not 255, so 256 gives exactly 1.0, full white.
        viewer.wire_color = {256, 256, 256};
        viewer.cull_on = true;
        display.palette = palette.data();
        std::strcpy(display.model_path, "none");
    }
    void TearDown() override {
        // The textures go with the context here, not in the exit handlers after the driver's own.
        headless_gl_shutdown();
        // The palette vector dies with the fixture, so the global pointer must not outlive it.
        display.palette = nullptr;
        log_close();
    }

    // Closes the log before reading it, so that everything written is in the file. Call it once,
    // after the last action whose lines matter.
    std::string log_text() {
        log_close();
        return read_file(dir / "sorva_debug.txt"); // later lines go nowhere
    }

    void load(const std::vector<uint8_t>& bytes) {
        const std::filesystem::path p = dir / "tiny.mdl";
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before mdl_load opens it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::snprintf(display.model_path, sizeof display.model_path, "%s", p.c_str());
        mdl_load(display.model_path);
        display.model_kind = MODEL_MDL;
    }

    // The palette is filled before the load because loading already builds the main texture from
    // it. A failed assertion here leaves only this helper; the calling case runs on.
    void open_sample() {
        const std::string lmp = read_file(samples + "/palette.lmp");
        ASSERT_EQ(lmp.size(), 768u);
        std::memcpy(palette.data(), lmp.data(), 768);
        std::snprintf(display.model_path, sizeof display.model_path, "%s/models/q1/sample.mdl", samples.c_str());
        mdl_load(display.model_path);
        display.model_kind = MODEL_MDL;
    }

    static void perspective() {
        test_gl_view(W, H);
        viewer.gl_state = {false, false, false, false, true};
    }

    std::vector<uint8_t> frame() {
        render_frame();
        return test_gl_read(W, H).rgba;
    }

    // Level 0 of the main texture, RGB.
    static std::vector<uint8_t> main_texels(int w, int h) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
        // The field holds the GL name plus one, with zero for no texture. Call this only once a
        // texture exists, since zero would wrap round to a huge name.
        glBindTexture(GL_TEXTURE_2D, display.main_texture.gl_name_plus_one - 1);
        // By default GL pads each row to a multiple of four bytes. A row of two RGB texels would
        // take 8 bytes instead of 6 and overrun the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

// Counts pixels whose red, green and blue differences from a grey background add up to more than
// 12; alpha is ignored. Against 85, a pixel of 89, 89, 89 sums to 12 and is not counted, while 90,
// 89, 89 is.
int differing_pixels(const std::vector<uint8_t>& px, int bg) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        n += std::abs(px[i] - bg) + std::abs(px[i + 1] - bg) + std::abs(px[i + 2] - bg) > 12;
    return n;
}
int green_pixels(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] < 40 && px[i + 1] > 215 && px[i + 2] < 40;
    return n;
}

} // namespace

TEST_F(MdlGl, WorkedVertexAndItsNormalLineStayInTheFilesAxes) {
    // Position is packed value times scale plus translate: x = 10 * 0.5 - 1 = 4 and y = 20 * 0.25
    // + 4 = 9. Different numbers on each axis would expose a swap.
    const float scale[3] = {0.5f, 0.25f, 2}, translate[3] = {-1, 4, 8};
    load(tiny_mdl(scale, translate, 2, 2, {}, {{0, 0, 0}}, {}, {{10, 20, 30, 0}}));
    test_gl_window_view(W, H);
    GlFeedback f = test_gl_feedback([] { mdl_render_normals(); });
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_NEAR(f.lines[0][0].x, 4, 1e-3);
    EXPECT_NEAR(f.lines[0][0].y, 9, 1e-3);
    // The line ends one normal away from the vertex. Normal 0 of the Quake table has x = -0.525731
    // and y = 0, so x becomes 4 - 0.525731 = 3.474269 and y stays 9.
    EXPECT_NEAR(f.lines[0][1].x, 3.474269, 1e-3);
    EXPECT_NEAR(f.lines[0][1].y, 9, 1e-3);
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[1], 1);
    EXPECT_EQ(color[0] + color[2], 0);
}

TEST_F(MdlGl, SeamVerticesOfBackFacingTrianglesTakeTheBackHalf) {
    // 296 x 194: s 148, t 97 is the middle of the skin.
    const std::vector<TexCoord> st = {{1, 148, 97}, {0, 148, 97}, {0, 0, 0}};
    // Both triangles use the same three vertices and differ only in faces_front, so any difference
    // in their texture coordinates comes from the seam rule.
    const std::vector<Tri> tris = {{0, 0, 1, 2}, {1, 0, 1, 2}};
    load(tiny_mdl(unit_scale, no_translate, 296, 194, {{0, {filled(296 * 194, 7)}}}, st, tris, three_verts));
    test_gl_window_view(W, H);
    GlFeedback f = test_gl_feedback([] { mdl_render(test_style()); });
    ASSERT_EQ(f.polygons.size(), 2u);
    struct Case {
        int polygon, vertex;
        float s, t;
    };
    const Case cases[] = {
        {0, 0, 1.0f, 0.5f}, // on the seam, back-facing: half the width added
        {0, 1, 0.5f, 0.5f}, // not on the seam
        {1, 0, 0.5f, 0.5f}, // on the seam, front-facing
        {1, 2, 0, 0},
    };
    // For the first case s = (148 + 296 / 2) / 296 = 1.0, for the next two 148 / 296 = 0.5. The
    // tolerance is tight enough to reject a half-texel shift, which would give 148.5 / 296 =
    // 0.5017.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polygon << "/" << c.vertex);
        EXPECT_NEAR(f.polygons[c.polygon][c.vertex].s, c.s, 1e-6);
        EXPECT_NEAR(f.polygons[c.polygon][c.vertex].t, c.t, 1e-6);
    }
    EXPECT_NEAR(f.polygons[0][2].x, 10, 1e-3);
    EXPECT_NEAR(f.polygons[0][2].y, 50, 1e-3);
}

TEST_F(MdlGl, ColourFollowsTheWireframeSwitch) {
    load(tiny_mdl(unit_scale, no_translate, 2, 2, {}, three_st, one_tri, three_verts));
    viewer.wire_color = {255, 0, 128};
    struct Case {
        bool wireframe;
        float r, g, b;
    };
    // With wireframe on, the colour is wire_color / 256: 255 gives 0.99609375 and 128 gives 0.5.
    // With it off, the model is drawn in white whatever wire_color holds.
    for (Case c : {Case{true, 0.99609375f, 0, 0.5f}, Case{false, 1, 1, 1}}) {
        viewer.wireframe_on = c.wireframe;
        mdl_render(test_style());
        // Reads the current colour that mdl_render leaves behind, so nothing may set a colour
        // between the two calls.
        GLfloat color[4];
        glGetFloatv(GL_CURRENT_COLOR, color);
        EXPECT_FLOAT_EQ(color[0], c.r);
        EXPECT_FLOAT_EQ(color[1], c.g);
        EXPECT_FLOAT_EQ(color[2], c.b);
    }
}

TEST_F(MdlGl, ThreeSkinsGiveThreeEntriesAndEachBuildsTheMainTexture) {
    // Sets red of index 5, green of index 6 and all of index 255, one colour for each skin below.
    // This must come before load, which converts skin 0 at once.
    palette[3 * 5] = 200, palette[3 * 6 + 1] = 150, palette[765] = 11, palette[766] = 22, palette[767] = 33;
    const std::vector<Skin> skins = {{0, {filled(8, 5)}}, {0, {filled(8, 6)}}, {0, {filled(8, 255)}}};
    load(tiny_mdl(unit_scale, no_translate, 4, 2, skins, three_st, one_tri, three_verts));
    ASSERT_EQ(headless_menu_count(viewer.texture_menu), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(headless_menu_item(viewer.texture_menu, i).label, "skin" + std::to_string(i));
        EXPECT_EQ(headless_menu_item(viewer.texture_menu, i).id, 20000 + i);
    }
    EXPECT_EQ(main_texels(4, 2), (std::vector<uint8_t>{200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0,
                                                       0, 200, 0, 0, 200, 0, 0}));
    // Mimics a choice in the Texture menu: the request carries the entry's index, and
    // mdl_select_skin consumes it by setting the kind back to SLOT_NONE.
    display.slot_request = {SLOT_TEXTURE_MENU, 2, 0};
    mdl_select_skin();
    EXPECT_EQ(display.slot_request.kind, SLOT_NONE);
    std::vector<uint8_t> third = main_texels(4, 2);
    EXPECT_EQ(third[0], 11); // index 255 takes palette bytes 765, 766, 767
    EXPECT_EQ(third[1], 22);
    EXPECT_EQ(third[23], 33);
    display.slot_request = {SLOT_TEXTURE_MENU, 1, 0};
    mdl_select_skin();
    EXPECT_EQ(main_texels(4, 2)[1], 150);
    mdl_free();
    EXPECT_EQ(viewer.texture_menu, nullptr);
    const std::string path = display.model_path;
    // The skin texture line appears three times: once for skin 0 during the load and once for each
    // of the two selections.
    EXPECT_EQ(log_text(), "\n" + path + " -----------------------------\n"
                          "ident: IDPO (IDPO)\n"
                          "version: 6 (6)\n"
                          "skins ....\n"
                          "loading skin0 ....\n"
                          "loading skin1 ....\n"
                          "loading skin2 ....\n"
                          "vertices ....\n"
                          "triangles ....\n"
                          "frames ....\n"
                          "loading q1 skin texture ....\n"
                          "loading q1 skin texture ....\n"
                          "loading q1 skin texture ....\n"
                          "free " + path + " ....\n");
}

TEST_F(MdlGl, SkinGroupIsNotedAndShowsItsFirstPicture) {
    palette[3 * 9 + 2] = 99;
    // The group's two pictures use different indices. Only index 9 has a colour, blue 99, so
    // showing the second picture would read back as 0.
    const std::vector<Skin> skins = {{1, {filled(8, 9), filled(8, 1)}}, {0, {filled(8, 2)}}};
    load(tiny_mdl(unit_scale, no_translate, 4, 2, skins, three_st, one_tri, three_verts));
    EXPECT_EQ(display.frame_count, 1);
    EXPECT_EQ(main_texels(4, 2)[2], 99);
    const std::string log = log_text();
    // The number logged is the group field, 1, not the count of pictures, 2. The reader must also
    // step over both pictures, or skin1 and the vertices would be read from the wrong place.
    EXPECT_NE(log.find("loading skin0 ....\nERROR: skin0 has group 1\nloading skin1 ....\nvertices ....\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("frames ....\nloading q1 skin texture ....\n"), std::string::npos) << log;
}

TEST_F(MdlGl, SkinWithoutMemoryIsSkippedAndCannotBeShown) {
    const std::vector<Skin> skins = {{0, {filled(8, 1)}}, {0, {filled(8, 2)}}, {0, {filled(8, 3)}}};
    // Built before the failure is armed, so that only the load runs between the two mem_fail_nth
    // calls.
    const std::vector<uint8_t> bytes = tiny_mdl(unit_scale, no_translate, 4, 2, skins, three_st, one_tri, three_verts);
    mem_fail_nth(4); // the file, the skins array, skin 0's pixels, skin 1's pixels
    load(bytes);
    mem_fail_nth(0);
    EXPECT_EQ(display.frame_count, 1);
    // The skipped skin keeps its menu entry, so entry numbers still match skin numbers; choosing
    // it only logs an error.
    EXPECT_EQ(headless_menu_count(viewer.texture_menu), 3);
    display.slot_request = {SLOT_TEXTURE_MENU, 1, 0};
    mdl_select_skin();
    const std::string log = log_text();
    EXPECT_NE(log.find("loading skin1 ....\nERROR: skin[1].data is a NULL pointer\nloading skin2 ....\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("loading q1 skin texture ....\nERROR: skin_data is a NULL pointer\n"), std::string::npos)
        << log;
}

TEST_F(MdlGl, NoSkinsLeaveTheMainTextureAndAnEmptyMenu) {
    // A texture made beforehand gives a name to compare, which shows that a load without skins
    // does not replace it.
    ASSERT_TRUE(texture_create(&display.main_texture, "before"));
    const uint32_t texture = display.main_texture.gl_name_plus_one;
    load(tiny_mdl(unit_scale, no_translate, 4, 2, {}, three_st, one_tri, three_verts));
    EXPECT_EQ(display.main_texture.gl_name_plus_one, texture);
    // A model without skins still gets a menu, only an empty one, unlike a refused model, which
    // leaves the pointer null.
    ASSERT_NE(viewer.texture_menu, nullptr);
    EXPECT_EQ(headless_menu_count(viewer.texture_menu), 0);
    EXPECT_NE(log_text().find("frames ....\nloading q1 skin texture ....\nERROR: skin_data is a NULL pointer\n"),
              std::string::npos);
}

TEST_F(MdlGl, RefusedAndMissingFiles) {
    // A triangle naming a vertex the model does not have is refused with its reason.
    load(tiny_mdl(unit_scale, no_translate, 4, 2, {}, three_st, {{1, 0, 1, 3}}, three_verts));
    EXPECT_EQ(display.frame_count, 0);
    EXPECT_EQ(viewer.texture_menu, nullptr);
    test_gl_window_view(W, H);
    EXPECT_TRUE(test_gl_feedback([] { mdl_render(test_style()); }).polygons.empty());
    // Copied now because model_path is overwritten twice before the log is checked.
    const std::string refused = display.model_path;
    mdl_free();

    open_sample();
    // Any frame but 0 will do: it shows that a failed open does not reset the pose. The frame
    // count, menu and texture of the loaded sample must survive as well.
    display.pose.frame = 2;
    const int32_t frames = display.frame_count;
    PlatMenu* menu = viewer.texture_menu;
    const uint32_t texture = display.main_texture.gl_name_plus_one;
    std::snprintf(display.model_path, sizeof display.model_path, "%s", (dir / "missing.mdl").c_str());
    mdl_load(display.model_path);
    EXPECT_EQ(display.frame_count, frames);
    EXPECT_EQ(display.pose.frame, 2);
    EXPECT_EQ(viewer.texture_menu, menu);
    EXPECT_EQ(display.main_texture.gl_name_plus_one, texture);
    const std::string log = log_text();
    EXPECT_NE(log.find("triangles ....\nERROR: model " + refused + " triangle 0 vertex 3 out of range (3 vertices)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: model " + (dir / "missing.mdl").string() + " open faild\n"), std::string::npos);
}

TEST_F(MdlGl, SampleIsDrawnSteppedSkinnedAndWireframedWithGreenNormals) {
    open_sample();
    ASSERT_GE(display.frame_count, 13);
    ASSERT_EQ(headless_menu_count(viewer.texture_menu), 3);
    perspective();
    const std::vector<uint8_t> first = frame();
    // At least 2% of the picture must be covered: 384 * 441 / 50 = 3386 pixels.
    EXPECT_GT(differing_pixels(first, 85), W * H / 50);
    // Byte offset of the middle pixel, four bytes each: row 220, column 192 gives (220 * 384 +
    // 192) * 4 = 338688.
    const size_t centre = (static_cast<size_t>(H / 2) * W + W / 2) * 4;
    EXPECT_GT(std::abs(first[centre] - 85) + std::abs(first[centre + 1] - 85) + std::abs(first[centre + 2] - 85), 12);

    display.slot_request = {SLOT_TEXTURE_MENU, 2, 0};
    mdl_select_skin();
    EXPECT_NE(frame(), first); // another skin

    // A pending step is applied by the next drawn frame, so the pose is checked only after frame()
    // has run.
    viewer.pending_step = 1;
    frame();
    EXPECT_EQ(display.pose.frame, 1);
    display.pose.frame = display.frame_count - 1; // the last frame of the group
    const std::vector<uint8_t> last = frame();
    EXPECT_GT(differing_pixels(last, 85), W * H / 50);
    viewer.pending_step = 1;
    frame();
    // A step from the last frame stays there and does not wrap to 0.
    EXPECT_EQ(display.pose.frame, display.frame_count - 1);

    viewer.wireframe_on = true;
    // The wires are white here, so the green comes from the normal lines. The solid picture taken
    // first has no green pixels, which rules out the skin as their source.
    EXPECT_GT(green_pixels(frame()), 50);
    EXPECT_EQ(green_pixels(first), 0);
}
