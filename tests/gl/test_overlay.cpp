// The text overlay: its tables after start-up, the queue's limits, and glyphs drawn upright from
// the atlas through the state cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_images.h"
#include "viewer/gl_state.h"
#include "viewer/overlay.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int VIEW = 200;

// A 256 x 256 atlas, black but for the upper half of the cell of 'A' (column 1, row 4).
std::vector<uint8_t> atlas_jpeg() {
    std::vector<uint8_t> px(256 * 256 * 3, 0);
    for (int y = 64; y < 72; y++)
        for (int x = 16; x < 32; x++)
            for (int c = 0; c < 3; c++) px[(static_cast<size_t>(y) * 256 + x) * 3 + c] = 255;
    return fixture_encode_jpeg(px.data(), 256, 256, {.quality = 100});
}

class OverlayGl : public testing::Test {
protected:
    TempWorkDir work; // where the font atlas is written and read

    void SetUp() override {
        if (!headless_gl_init(VIEW, VIEW)) GTEST_SKIP() << "no offscreen OpenGL context";
        // A fresh context has every switch off, as the cache must then say.
        viewer.gl_state = GlStateCache{};
        viewer.gl_state.fill_mode = true;
        ASSERT_FALSE(work.path.empty()) << "no temporary folder";
    }
    void TearDown() override { texture_release(&viewer.font_texture); }

    // The frame's view as start-up sets it, with additive blending by source alpha.
    static void frame_view() {
        test_gl_view(VIEW, VIEW);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

TEST_F(OverlayGl, InitFillsTheTablesAndFallsBackWithoutTheFont) {
    overlay_init(); // no Q3Font.jpg here: the checkerboard stands in
    const Overlay& o = viewer.overlay;
    EXPECT_FLOAT_EQ(o.glyph_cell, 0.0625f);
    EXPECT_FLOAT_EQ(o.text_size, 0.0234375f);
    EXPECT_FLOAT_EQ(o.glyph_table[0][0], 0.0f);
    EXPECT_FLOAT_EQ(o.glyph_table['A'][0], 0.0625f);
    EXPECT_FLOAT_EQ(o.glyph_table['A'][1], 0.25f);
    EXPECT_FLOAT_EQ(o.glyph_table[255][0], 0.9375f);
    EXPECT_FLOAT_EQ(o.glyph_table[255][1], 0.9375f);
    EXPECT_FLOAT_EQ(o.text_color[2], 1.0f);
    EXPECT_EQ(o.text_count, 0u);
    EXPECT_EQ(viewer.font_texture.width, 2);
    EXPECT_NE(viewer.font_texture.gl_name_plus_one, 0u);
}

TEST_F(OverlayGl, QueueDropsLinesPastItsEndAndCutsLongText) {
    overlay_init();
    overlay_printf(-0.425f, 0.48f, "FPS %d ...", 61);
    EXPECT_EQ(std::string(viewer.overlay.text_queue[0].text), "FPS 61 ...");
    EXPECT_FLOAT_EQ(viewer.overlay.text_queue[0].y, 0.48f);
    EXPECT_FLOAT_EQ(viewer.overlay.text_queue[0].glyph_width, 0.0234375f);
    for (int i = 1; i < 150; i++) overlay_printf(0, 0, "line %d", i);
    EXPECT_EQ(viewer.overlay.text_count, 101u);
    EXPECT_EQ(std::string(viewer.overlay.text_queue[100].text), "line 100");
    overlay_draw();
    EXPECT_EQ(viewer.overlay.text_count, 0u);

    std::string long_text(3000, 'w');
    overlay_printf(0, 0, "%s", long_text.c_str());
    EXPECT_EQ(std::string(viewer.overlay.text_queue[0].text), long_text.substr(0, 1023));
    overlay_draw();
}

// In wire-frame mode too the glyphs are filled and textured: the frame's line mode and untextured
// state are for the model, not for the text over it.
TEST_F(OverlayGl, GlyphsAreUprightFilledWhateverTheWireFrameAndStateGoesThroughTheCache) {
    std::vector<uint8_t> font = atlas_jpeg();
    FILE* f = std::fopen("Q3Font.jpg", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(font.data(), 1, font.size(), f);
    std::fclose(f);
    overlay_init();
    ASSERT_EQ(viewer.font_texture.width, 256);

    for (bool wire : {false, true}) {
        SCOPED_TRACE(wire ? "wire-frame" : "solid");
        frame_view();
        if (wire) {
            gl_line_mode();
            gl_disable_texture();
        } else {
            gl_fill_mode();
            gl_enable_texture();
        }
        gl_enable_depth_test();
        gl_enable_cull();
        // One large glyph: x from -0.25 to 0.15, y from -0.25 to 0.25 at depth -1.
        viewer.overlay.text_size = 0.4f;
        overlay_printf(-0.25f, -0.25f, "A");
        overlay_draw();
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint modes[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], GL_FILL);
        EXPECT_FALSE(viewer.gl_state.depth_test);
        EXPECT_TRUE(viewer.gl_state.blend);
        EXPECT_FALSE(viewer.gl_state.cull_face);
        EXPECT_TRUE(viewer.gl_state.texture_2d);
        EXPECT_TRUE(viewer.gl_state.fill_mode);
        EXPECT_FLOAT_EQ(viewer.overlay.text_size, 0.0234375f);

        // The half-plane y in [-0.5206, 0.5206] maps onto 200 rows: the quad covers rows 52..148,
        // its upper half (the white half of the cell) rows 100..148, all of it lit, not its edges alone.
        uint8_t upper[4], lower[4], outside[4];
        headless_read_pixels(90, 124, 1, 1, upper);
        headless_read_pixels(90, 76, 1, 1, lower);
        headless_read_pixels(20, 20, 1, 1, outside);
        EXPECT_GT(upper[0], 240);
        EXPECT_LT(lower[0], 16);
        EXPECT_LT(outside[0], 16);
    }
}

TEST_F(OverlayGl, TwoStatusLinesNearTheTopLeft) {
    std::vector<uint8_t> font = atlas_jpeg();
    FILE* f = std::fopen("Q3Font.jpg", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(font.data(), 1, font.size(), f);
    std::fclose(f);
    overlay_init();
    frame_view();
    gl_enable_texture();
    overlay_printf(-0.425f, 0.48f, "AAAA");
    overlay_printf(-0.425f, 0.45f, "AAAA");
    overlay_draw();
    const std::vector<uint8_t> px = test_gl_read(VIEW, VIEW).rgba;
    // Lit pixels only in the top-left corner: x below the middle, y above 0.44 in eye units.
    int lit = 0;
    for (int y = 0; y < VIEW; y++)
        for (int x = 0; x < VIEW; x++)
            if (px[(static_cast<size_t>(y) * VIEW + x) * 4] > 128) {
                lit++;
                ASSERT_LT(x, VIEW / 2) << y;
                ASSERT_GT(y, VIEW * (0.5 + 0.44 / 0.5206 / 2)) << x;
            }
    EXPECT_GT(lit, 20);
}

} // namespace
