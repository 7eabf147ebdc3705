// The Texture object and the five readers on a real offscreen context: texels read back with
// glGetTexImage, live GL names counted, and the readers' log lines.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/log.h"
#include "base/mem.h"
#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"
#include "textures/image_cache.h"
#include "textures/image_lookup.h"
#include "textures/image_origin.h"
#include "textures/texture.h"
#include "tools/fixture_bytes.h"
#include "tools/fixture_images.h"
#include "viewer/viewer_state.h"

namespace {

// Each test gets its own scratch folder, GL context and log file, and most load into the global
// display.main_texture, which TearDown releases. Texture objects that a test declares itself are
// not released here, so the test must do it, or their GL names would still count in
// live_texture_names.
class TextureGl : public testing::Test {
protected:
    TempWorkDir work; // "none" and relative names resolve here

    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, but googletest still
        // calls TearDown. log_close and texture_release therefore have to cope with a log that was
        // not opened and a context that does not exist.
        if (!headless_gl_init(64, 64)) GTEST_SKIP() << "no offscreen OpenGL context";
        ASSERT_FALSE(work.path.empty()) << "no temporary folder";
        // The name is relative, so the log lands in the scratch folder; that is why the folder is
        // checked first. log_lines reads the file back under this same name.
        ASSERT_TRUE(log_open("sorva_debug.txt"));
    }
    void TearDown() override {
        log_close();
        texture_release(&display.main_texture);
    }

    // Creates or truncates a file in the current folder. A fatal assertion inside a helper returns
    // from the helper alone, so if the file cannot be opened the test is marked failed but goes on
    // without it.
    static void write(const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Closes the log so that what was written is complete on disk, reads it, and opens it again
    // for what follows. The PNG test calls this once just to drop earlier lines, so it relies on
    // the reopened log starting empty.
    static std::vector<std::string> log_lines() {
        log_close();
        std::ifstream in("sorva_debug.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        log_open("sorva_debug.txt");
        return lines;
    }
};

struct Texels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // level 0, row t = 0 first
    // Three bytes a texel with no padding between rows: in a 4 x 4 image, at(3, 3) is byte (3 * 4
    // + 3) * 3 = 45. There is no range check, so callers assert the size before they index.
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Takes the size from GL rather than from tex.width, because the two can differ: a 250-wide
// picture is stored 256 wide after scaling. The texture stays bound on return, and the PNG test
// queries its alpha bits through that binding.
Texels read_level0(const Texture& tex) {
    Texels t;
    texture_bind(&tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
    t.rgb.resize(static_cast<size_t>(t.width) * t.height * 3);
    // GL pads rows to 4 bytes by default when it packs. A 3 x 4 texture has 9-byte rows, which GL
    // would space 12 apart and so write past the 36 bytes reserved here.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A Texture whose load failed has a level 0 of size 0, which leaves the vector empty and gives
    // GL no buffer to write to.
    if (!t.rgb.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, t.rgb.data());
    return t;
}

// GL has no call that counts textures, so this probes the names 1 to 255. It depends on the driver
// handing out small numbers, and glIsTexture is true for a generated name only after it has first
// been bound. Name 0 is the default texture and does not count.
int live_texture_names() {
    int n = 0;
    for (GLuint name = 1; name < 256; name++) n += glIsTexture(name) ? 1 : 0;
    return n;
}

// An 8-bit PCX of literal indices, rows padded to an even length as PCX writers pad them;
// palette entry i is (i, 2 i, 255 - i).
std::vector<uint8_t> pcx(int width, int height, int (*index)(int x, int y)) {
    std::vector<uint8_t> f(128, 0);
    // Rounds up to an even number: width 3 gives 4 bytes a row, width 4 stays 4. The extra byte is
    // written as index 0 and lies outside the picture.
    int bpl = width + (width & 1);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    // PCX stores the last column and row, not the size, hence the minus one. Just the low byte of
    // each 16-bit field is set, so these builders suit small pictures; the bytes per row at offset
    // 66 must fit in one byte as well.
    f[8] = static_cast<uint8_t>(width - 1);
    f[10] = static_cast<uint8_t>(height - 1);
    f[65] = 1;
    f[66] = static_cast<uint8_t>(bpl);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < bpl; x++) {
            // A byte with its top two bits set is a run marker whose low six bits are the count,
            // so 0xC1 means one pixel. Writing it before each index keeps indices of 192 and above
            // from being read as markers themselves.
            f.push_back(0xC1);
            f.push_back(static_cast<uint8_t>(x < width ? index(x, y) : 0));
        }
    // The marker byte 12 announces the 256-colour palette, which takes up the last 768 bytes of
    // the file. EveryReaderPutsTheTopRowAtTZero finds the palette by counting back from the end,
    // so nothing may be appended after it.
    f.push_back(12);
    // The green value wraps at 256: entry 160 has 320 - 256 = 64. Tests that use indices of 128
    // and above must expect the wrapped value.
    for (int i = 0; i < 256; i++) f.insert(f.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)});
    return f;
}

// Type 2 Targa from top-first RGB, stored in the order its origin bit says.
std::vector<uint8_t> tga(int width, int height, const std::vector<uint8_t>& rgb, bool top_left) {
    std::vector<uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    fixture_put16(f, width);
    fixture_put16(f, height);
    f.push_back(24);
    // Bit 0x20 of the descriptor byte says that the first stored row is the top one. Without it
    // the loop below writes the bottom row first: for height 4, k = 0 stores y = 3.
    f.push_back(top_left ? 0x20 : 0);
    for (int k = 0; k < height; k++) {
        int y = top_left ? k : height - 1 - k;
        for (int x = 0; x < width; x++) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            f.insert(f.end(), {p[2], p[1], p[0]});
        }
    }
    return f;
}

// Builds an uncompressed bitmap from top-first RGB. The rows are stored bottom first unless
// top_down is set, which the file expresses as a negative height.
std::vector<uint8_t> bmp(int width, int height, const std::vector<uint8_t>& rgb, int bits, bool top_down) {
    int bpp = bits / 8;
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 9 bytes, and (9 + 3) /
    // 4 * 4 = 12. At 32 bits the width already gives a multiple of 4.
    int stride = (width * bpp + 3) / 4 * 4;
    std::vector<uint8_t> f = {'B', 'M'};
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header. A 3 x 4
    // picture at 24 bits makes 54 + 12 * 4 = 102 bytes.
    fixture_put32(f, static_cast<uint32_t>(54 + stride * height));
    fixture_put32(f, 0);
    fixture_put32(f, 54);
    fixture_put32(f, 40);
    fixture_put32(f, static_cast<uint32_t>(width));
    fixture_put32(f, static_cast<uint32_t>(top_down ? -height : height));
    fixture_put16(f, 1);
    fixture_put16(f, bits);
    fixture_put32(f, 0);
    fixture_put32(f, 0); // image size computed
    // 38 bytes have been written so far; the resize adds the remaining 16 bytes of the info
    // header, resolution and colour counts, as zeros.
    f.resize(54, 0);
    for (int k = 0; k < height; k++) {
        int y = top_down ? k : height - 1 - k;
        size_t start = f.size();
        for (int x = 0; x < width; x++) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            f.insert(f.end(), {p[2], p[1], p[0]});
            // The fourth byte of a 32-bit pixel is neither 0 nor 255. The comparisons read back
            // RGB, so the colours must come out the same as from the 24-bit file.
            if (bpp == 4) f.push_back(0x80);
        }
        // Fills the row with zeros up to the stride, measured from where the row began.
        f.resize(start + static_cast<size_t>(stride), 0);
    }
    return f;
}

// One flat colour at quality 100 still passes through JPEG's colour conversion and rounding, so
// its test allows a difference of 2 instead of asking for exact bytes.
std::vector<uint8_t> jpeg_flat(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < width * height; i++) px.insert(px.end(), {r, g, b});
    return fixture_encode_jpeg(px.data(), width, height, {.quality = 100});
}

// A 4 x 4 picture whose rows are red, green, blue and grey, top to bottom, with a white
// top-left pixel that shows which corner lands at (s, t) = (0, 0).
std::vector<uint8_t> marked_rows() {
    const uint8_t rows[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) rgb.insert(rgb.end(), rows[y], rows[y] + 3);
    rgb[0] = rgb[1] = rgb[2] = 255;
    return rgb;
}

// Exact bytes can be asked for because 4 x 4 is already a power of two and is not scaled. The
// single white texel also catches a left-to-right flip, which rows of one colour would hide.
void expect_marked_rows(const Texels& t) {
    ASSERT_EQ(t.width, 4);
    ASSERT_EQ(t.height, 4);
    std::vector<uint8_t> want = marked_rows();
    EXPECT_EQ(t.rgb, want);
}

TEST_F(TextureGl, CreateSetsSamplingAndReplacesTheOldName) {
    Texture tex = {};
    std::string long_name(100, 'p');
    texture_create(&tex, long_name.c_str());
    // The 100-character name is cut to its first 63 characters.
    EXPECT_EQ(std::string(tex.name), long_name.substr(0, 63));
    GLint v;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR_MIPMAP_NEAREST);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    // The field holds the GL name plus one, so that a zeroed Texture means no name. The parameter
    // queries above name no texture and rely on texture_create leaving the new one bound.
    EXPECT_EQ(static_cast<uint32_t>(v), tex.gl_name_plus_one - 1);

    uint32_t first = tex.gl_name_plus_one;
    texture_create(&tex, "second");
    EXPECT_NE(tex.gl_name_plus_one, 0u);
    // GL may hand the freed number out again, so an equal name is not a failure. The check fails
    // when the old number is still a texture and differs from the new one; the count of 1 below
    // then rules out a second live name.
    EXPECT_FALSE(glIsTexture(first - 1) && first != tex.gl_name_plus_one);
    EXPECT_EQ(live_texture_names(), 1);
    texture_release(&tex);
    EXPECT_EQ(tex.gl_name_plus_one, 0u);
    EXPECT_EQ(live_texture_names(), 0);
    texture_release(&tex); // empty: nothing to do

    // An empty Texture binds 0 - 1 in unsigned arithmetic.
    texture_bind(&tex);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ(static_cast<uint32_t>(v), 4294967295u);
}

TEST_F(TextureGl, OneLiveNamePerTextureAcrossFailedAndGoodLoads) {
    write("good.pcx", pcx(4, 4, [](int x, int y) { return x + 4 * y; }));
    // Three bytes are fewer than the 18 of a Targa header, so this load fails on a file that can
    // be opened, unlike those on absent files.
    write("bad.tga", {0, 1, 1});
    Texture* tex = &display.main_texture;
    EXPECT_FALSE(load_pcx_texture(tex, "missing.pcx"));
    // Even a load that fails leaves the Texture with a GL name. The mix of failed and good loads
    // that follows must keep the total at one, which shows that each load gives up the name before
    // it.
    EXPECT_EQ(live_texture_names(), 1);
    EXPECT_TRUE(load_pcx_texture(tex, "good.pcx"));
    EXPECT_FALSE(load_tga_texture(tex, "bad.tga"));
    EXPECT_FALSE(load_bmp_texture(tex, "missing.bmp"));
    EXPECT_FALSE(load_jpg_texture(tex, "missing.jpg"));
    EXPECT_TRUE(load_pcx_texture(tex, "good.pcx"));
    EXPECT_EQ(live_texture_names(), 1);
    Texels t = read_level0(*tex);
    ASSERT_EQ(t.width, 4);
    EXPECT_EQ(t.at(3, 3)[0], 15); // palette entry 15 = (15, 30, 240)
    EXPECT_EQ(t.at(3, 3)[2], 240);
    // A failed load leaves a Texture with a GL name but no image.
    EXPECT_FALSE(load_pcx_texture(tex, "missing.pcx"));
    // Starting from -1 means that a query which wrote nothing cannot pass for a width of 0.
    GLint w = -1;
    texture_bind(tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 0);
}

TEST_F(TextureGl, ReleaseWithoutAContextOnlyClearsTheName) {
    Texture tex = {};
    texture_create(&tex, "x");
    // The context goes away while the Texture still records a name. texture_release must then
    // reset the field without GL, and TearDown releases display.main_texture in the same state.
    headless_gl_shutdown();
    texture_release(&tex);
    EXPECT_EQ(tex.gl_name_plus_one, 0u);
}

TEST_F(TextureGl, EveryReaderPutsTheTopRowAtTZero) {
    std::vector<uint8_t> rgb = marked_rows();
    write("rows.pcx", [] {
        // Palette indices 1..5 for white, red, green, blue, grey.
        std::vector<uint8_t> f = pcx(4, 4, [](int x, int y) { return x == 0 && y == 0 ? 5 : y + 1; });
        // Overwrites the first six palette entries and leaves the rest: 1 is red, 2 green, 3 blue,
        // 4 grey and 5 white. The index function gives y + 1 for each row and 5 for the top-left
        // pixel, which reproduces marked_rows.
        uint8_t* pal = &f[f.size() - 768];
        const uint8_t colours[6][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {255, 255, 255}};
        std::memcpy(pal, colours, sizeof colours);
        return f;
    }());
    write("bottom.tga", tga(4, 4, rgb, false));
    write("top.tga", tga(4, 4, rgb, true));
    write("bottom24.bmp", bmp(4, 4, rgb, 24, false));
    write("top24.bmp", bmp(4, 4, rgb, 24, true));
    write("bottom32.bmp", bmp(4, 4, rgb, 32, false));
    write("top32.bmp", bmp(4, 4, rgb, 32, true));
    Texture* tex = &display.main_texture;
    struct {
        const char* path;
        bool (*load)(Texture*, const char*);
    } cases[] = {
        {"rows.pcx", load_pcx_texture},      {"bottom.tga", load_tga_texture},   {"top.tga", load_tga_texture},
        {"bottom24.bmp", load_bmp_texture}, {"top24.bmp", load_bmp_texture},    {"bottom32.bmp", load_bmp_texture},
        {"top32.bmp", load_bmp_texture},
    };
    // The cases share one Texture, so each load also replaces the image before it. Their order
    // matters to the size check after the loop, which sees the values of top32.bmp, the last one.
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(c.load(tex, c.path));
        expect_marked_rows(read_level0(*tex));
    }
    EXPECT_EQ(tex->width, 4);
    EXPECT_EQ(tex->height, -4); // the top-down bitmap's own value
}

TEST_F(TextureGl, OddWidthsUploadWithoutShearing) {
    // 3 x 4 PCX (rows padded to 4 in the file) and BMP (rows padded to 12 bytes): each row one
    // colour, so a wrong row length would mix colours of neighbouring rows.
    write("thin.pcx", pcx(3, 4, [](int, int y) { return 40 * (y + 1); }));
    // Red rises by 60 a row from 0 to 180 while green falls from 200 to 80, so every row has its
    // own colour and a shifted row start shows in either channel.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++) rgb.insert(rgb.end(), {uint8_t(60 * y), uint8_t(200 - 40 * y), 77});
    write("thin.bmp", bmp(3, 4, rgb, 24, false));
    Texture* tex = &display.main_texture;
    ASSERT_TRUE(load_pcx_texture(tex, "thin.pcx"));
    Texels t = read_level0(*tex);
    // The 3-wide picture is stretched to 4. Each row is one colour, so scaling across it leaves
    // the values unchanged and they can be compared exactly.
    ASSERT_EQ(t.width, 4);
    ASSERT_EQ(t.height, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            ASSERT_EQ(t.at(x, y)[0], 40 * (y + 1)) << x << "," << y;
            // Green is twice the index and wraps: the last row has index 160, and 320 becomes 64.
            ASSERT_EQ(t.at(x, y)[1], static_cast<uint8_t>(80 * (y + 1))) << x << "," << y;
        }
    ASSERT_TRUE(load_bmp_texture(tex, "thin.bmp"));
    t = read_level0(*tex);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            ASSERT_EQ(t.at(x, y)[0], 60 * y) << x << "," << y;
            ASSERT_EQ(t.at(x, y)[1], 200 - 40 * y) << x << "," << y;
        }
}

TEST_F(TextureGl, WidthOnlyScalingKeepsTheLastRow) {
    // 63 x 64: the width alone needs scaling, where GLU on its own blackens the last row.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 63 * 64; i++) rgb.insert(rgb.end(), {200, 100, 50});
    write("flat.tga", tga(63, 64, rgb, false));
    ASSERT_TRUE(load_tga_texture(&display.main_texture, "flat.tga"));
    Texels t = read_level0(display.main_texture);
    ASSERT_EQ(t.width, 64);
    ASSERT_EQ(t.height, 64);
    // Every texel is compared, so a blackened row 63 would show as red 0 instead of 200.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(t.at(x, y)[0], 200) << x << "," << y;
}

TEST_F(TextureGl, JpegImageAndCheckerboard) {
    Texture* tex = &display.main_texture;
    // The name "none" counts as a failed load, yet leaves a 2 x 2 checkerboard in the texture,
    // unlike the other readers' failures, which leave no image.
    EXPECT_FALSE(load_jpg_texture(tex, "none"));
    EXPECT_EQ(tex->width, 2);
    EXPECT_EQ(tex->height, 2);
    texture_bind(tex);
    // The buffer starts at 1, a value not expected anywhere, so a texel that GL did not write
    // cannot pass. With the default pack alignment the 2-byte rows would be spaced 4 apart and
    // overrun these 4 bytes.
    uint8_t lum[4] = {1, 1, 1, 1};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum);
    EXPECT_EQ(std::vector<uint8_t>(lum, lum + 4), (std::vector<uint8_t>{0, 255, 255, 0}));

    write("not.jpg", std::vector<uint8_t>(300, 0x55));
    EXPECT_FALSE(load_jpg_texture(tex, "not.jpg"));
    EXPECT_EQ(tex->width, 2);

    // 250 wide: 750-byte rows under an unpack alignment of 1.
    write("flat.jpg", jpeg_flat(250, 64, 40, 160, 220));
    EXPECT_TRUE(load_jpg_texture(tex, "flat.jpg"));
    EXPECT_EQ(tex->width, 250);
    EXPECT_EQ(tex->height, 64);
    Texels t = read_level0(*tex);
    // The stored texture is 256 wide, scaled from 250, while tex->width above keeps the picture's
    // own width.
    ASSERT_EQ(t.width, 256);
    for (int y = 0; y < t.height; y++)
        for (int x = 0; x < t.width; x++) {
            ASSERT_NEAR(t.at(x, y)[0], 40, 2) << x << "," << y;
            ASSERT_NEAR(t.at(x, y)[2], 220, 2) << x << "," << y;
        }
}

// A PNG with alpha uploads its pixels the way a 32-bit Targa does: the texture keeps no alpha. Any
// letter case of the extension reaches the reader; a file it cannot read logs the readers' lines.
TEST_F(TextureGl, PngUploadsItsPixelsAndABadOneLogsTheFailure) {
    const std::vector<uint8_t> rgb = marked_rows();
    // The alpha of each pixel is its byte offset i, from 0 to 45, so the white corner is fully
    // transparent. A reader that blended or multiplied by alpha would change the colours that
    // expect_marked_rows compares.
    std::vector<uint16_t> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], static_cast<uint16_t>(i % 255)});
    write("rows.png", fixture_encode_png(rgba.data(), 4, 4, {.color_type = 6, .interlaced = true}));
    write("ROWS.PNG", fixture_encode_png(rgba.data(), 4, 4, {.color_type = 6}));
    // The first byte matches the PNG signature and the second does not, so the file is refused as
    // not being a PNG.
    write("bad.png", std::vector<uint8_t>(100, 0x89));
    std::vector<uint8_t> cut = fixture_encode_png(rgba.data(), 4, 4, {.color_type = 6});
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes 8 bytes from the chunk
    // before it. The header stays whole, and the failure is reported as damaged pixel data.
    cut.resize(cut.size() - 20);
    write("cut.png", cut);
    Texture* tex = &display.main_texture;
    ASSERT_TRUE(load_png_texture(tex, "rows.png"));
    expect_marked_rows(read_level0(*tex));
    GLint alpha_bits = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha_bits);
    EXPECT_EQ(alpha_bits, 0);
    ASSERT_TRUE(image_load_file(tex, "ROWS.PNG"));
    expect_marked_rows(read_level0(*tex));
    // The result is dropped on purpose: the call clears the lines of the good loads, so the list
    // below holds those of the three failures alone.
    log_lines();
    EXPECT_FALSE(load_png_texture(tex, "bad.png"));
    EXPECT_FALSE(image_load_file(tex, "cut.png"));
    EXPECT_FALSE(load_png_texture(tex, "missing.png"));
    GLint w = -1;
    texture_bind(tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 0); // a failed load leaves no image behind
    EXPECT_EQ(live_texture_names(), 1);
    const std::vector<std::string> want = {
        "loading png texture bad.png ....",
        "LoadPNG: bad.png is not a PNG image it can read",
        "ERROR: Couldn't load texture bad.png",
        "loading png texture cut.png ....",
        "LoadPNG: cut.png is damaged in its pixel data",
        "ERROR: Couldn't load texture cut.png",
        "loading png texture missing.png ....",
        "LoadPNG: Couldn't read missing.png",
        "ERROR: Couldn't load texture missing.png",
    };
    EXPECT_EQ(log_lines(), want);
}

TEST_F(TextureGl, BitmapsThatUploadNothingReturnFalse) {
    // With width 0 the file is a bare 54-byte header, and the empty colour vector is not read
    // because the pixel loop does not run.
    std::vector<uint8_t> zero_width = bmp(0, 2, {}, 24, false);
    write("zero.bmp", zero_width);
    std::vector<uint8_t> cut = bmp(3, 2, std::vector<uint8_t>(18, 9), 24, false);
    // Each row has 9 pixel bytes and 3 of padding. Cutting 4 takes the padding of the last row and
    // one byte of a pixel; cutting 3 would have left the picture complete.
    cut.resize(cut.size() - 4);
    write("cut.bmp", cut);
    Texture* tex = &display.main_texture;
    EXPECT_FALSE(load_bmp_texture(tex, "zero.bmp"));
    EXPECT_EQ(tex->width, 0);
    EXPECT_EQ(tex->height, 2);
    EXPECT_FALSE(load_bmp_texture(tex, "cut.bmp"));
    EXPECT_EQ(tex->width, 3); // the header's values stay
    EXPECT_EQ(live_texture_names(), 1);
}

TEST_F(TextureGl, LogLinesOfEveryReader) {
    write("good.pcx", pcx(2, 2, [](int, int) { return 1; }));
    // Type 1 at 8 bits fails both the type check and the depth check, so it logs two reasons. The
    // grey file is type 3 at 24 bits and logs just the first.
    write("cmap.tga", {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0});
    write("grey.tga", {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0});
    // A size of 65535 x 65535 at 4 bytes is 17,179,344,900 bytes, more than 32 bits can hold. Type
    // and depth are valid, so the final error is the one line after the loading line.
    write("huge.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 32, 0});
    write("flat.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 24, 0});
    // Width 0 with a run-length packet behind it: 0x81 announces a run of 2 pixels, though the
    // rows have room for none. The load must fail instead of unpacking it.
    write("thin.tga", {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 32, 0, 0x81, 1, 2, 3, 4});
    write("big.tga", {0});
    // Extends the one-byte file to 18 bytes, a Targa header, beyond the largest allocation. The
    // added part is a hole, so the test needs hardly any disk space.
    ASSERT_EQ(truncate("big.tga", static_cast<off_t>(MEM_MAX_ALLOCATION) + 18), 0); // sparse
    Texture* tex = &display.main_texture;
    load_pcx_texture(tex, "good.pcx");
    load_pcx_texture(tex, "missing.pcx");
    load_tga_texture(tex, "missing.tga");
    load_tga_texture(tex, "cmap.tga");
    load_tga_texture(tex, "grey.tga");
    load_tga_texture(tex, "huge.tga");
    EXPECT_FALSE(load_tga_texture(tex, "flat.tga"));
    EXPECT_FALSE(load_tga_texture(tex, "thin.tga"));
    EXPECT_FALSE(load_tga_texture(tex, "big.tga"));
    load_bmp_texture(tex, "missing.bmp");
    load_jpg_texture(tex, "missing.jpg");
    // The lines follow the order of the calls above. Readers differ when a file is absent: TGA
    // gives its own reason and the error, PCX the error alone, BMP and JPEG nothing after the
    // loading line.
    std::vector<std::string> want = {
        "loading pcx texture good.pcx ....",
        "loading pcx texture missing.pcx ....",
        "ERROR: Couldn't load texture missing.pcx",
        "loading tga texture missing.tga ....",
        "LoadTGA: Couldn't read missing.tga",
        "ERROR: Couldn't load texture missing.tga",
        "loading tga texture cmap.tga ....",
        "LoadTGA: Only type 2 and 10 targa RGB images supported",
        "LoadTGA: Only 32 or 24 bit images supported (no colormaps)",
        "ERROR: Couldn't load texture cmap.tga",
        "loading tga texture grey.tga ....",
        "LoadTGA: Only type 2 and 10 targa RGB images supported",
        "ERROR: Couldn't load texture grey.tga",
        "loading tga texture huge.tga ....",
        "ERROR: Couldn't load texture huge.tga",
        "loading tga texture flat.tga ....",
        "ERROR: Couldn't load texture flat.tga",
        "loading tga texture thin.tga ....",
        "ERROR: Couldn't load texture thin.tga",
        "loading tga texture big.tga ....",
        "LoadTGA: big.tga is too large to read",
        "ERROR: Couldn't load texture big.tga",
        "loading bmp texture missing.bmp ....",
        "loading jpg texture missing.jpg ....",
    };
    EXPECT_EQ(log_lines(), want);
}

} // namespace

// Uploads held back while the context is made: every reader's image reaches its Texture at the
// flush, in the order asked, the last image asked for each Texture the one it keeps; a Texture
// released before the flush stays empty. The images alone, without the smaller levels, keep
// their odd sizes (3 x 4 is not scaled to 4 x 4) and sample level 0 linearly.
TEST_F(TextureGl, UploadsHeldBackReachTheirTexturesAtTheFlush) {
    std::vector<uint8_t> rgb = marked_rows();
    write("top.tga", tga(4, 4, rgb, true));
    write("rows.bmp", bmp(4, 4, rgb, 24, false));
    write("thin.pcx", pcx(3, 4, [](int, int y) { return 40 * (y + 1); }));
    // Static storage starts zeroed, so each Texture begins empty. The test has to release them
    // itself.
    static Texture kept, replaced, dropped, thin;
    const int names_before = live_texture_names();
    // The mipmap setting belongs to no single Texture, so it is put back after the flush, or later
    // loads would go without smaller levels too. It stays in force from the first load through the
    // flush.
    texture_set_mipmaps(TEXTURE_MIPMAPS_NONE);
    texture_defer_uploads();
    EXPECT_TRUE(load_tga_texture(&kept, "top.tga"));
    EXPECT_TRUE(load_pcx_texture(&replaced, "thin.pcx"));
    EXPECT_TRUE(load_bmp_texture(&replaced, "rows.bmp")); // the later image wins
    EXPECT_TRUE(load_tga_texture(&dropped, "top.tga"));
    texture_release(&dropped);
    EXPECT_TRUE(load_pcx_texture(&thin, "thin.pcx"));
    EXPECT_EQ(kept.gl_name_plus_one, 0u); // nothing reached GL yet
    EXPECT_EQ(live_texture_names(), names_before);
    texture_flush_uploads();
    texture_set_mipmaps(TEXTURE_MIPMAPS_GLU);

    expect_marked_rows(read_level0(kept));
    expect_marked_rows(read_level0(replaced));
    EXPECT_EQ(dropped.gl_name_plus_one, 0u);
    const Texels t = read_level0(thin);
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 4);
    GLint min_filter = 0;
    texture_bind(&thin);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_LINEAR);
    // Three names for kept, replaced and thin. The dropped Texture adds none, and neither does the
    // earlier image asked for replaced.
    EXPECT_EQ(live_texture_names(), names_before + 3);
    for (Texture* tex : {&kept, &replaced, &thin}) texture_release(tex);

    // Sampling asked for while held back is the texture's after the flush, and only its own.
    // A texture sharing one held back (as the image cache hands them out) takes it as well.
    static Texture clamped, plain, source, sharing;
    texture_defer_uploads();
    EXPECT_TRUE(load_tga_texture(&clamped, "top.tga"));
    texture_set_sampling(&clamped, true, true);
    EXPECT_TRUE(load_tga_texture(&plain, "top.tga"));
    EXPECT_TRUE(load_tga_texture(&source, "top.tga"));
    EXPECT_TRUE(texture_share(&source, &sharing));
    // The sampling is set on the sharing Texture, not on the one that was loaded. Both end up with
    // one GL name, so the setting has to reach the image held for the source.
    texture_set_sampling(&sharing, true, true);
    texture_flush_uploads();
    EXPECT_EQ(sharing.gl_name_plus_one, source.gl_name_plus_one);
    for (const Texture* tex : {&clamped, &plain, &sharing}) {
        GLint wrap_s = 0, wrap_t = 0, min = 0;
        texture_bind(tex);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        // The smaller levels are back on for this part, so a clamped texture's GL_LINEAR comes
        // from texture_set_sampling, not from the mipmap setting. Either clamp mode is accepted;
        // plain must have neither, which shows that the setting did not spread.
        const bool clamp = tex != &plain;
        EXPECT_EQ(wrap_s == GL_CLAMP || wrap_s == 0x812F /* GL_CLAMP_TO_EDGE */, clamp) << wrap_s;
        EXPECT_EQ(wrap_t == GL_CLAMP || wrap_t == 0x812F, clamp) << wrap_t;
        if (clamp) {
            EXPECT_EQ(min, GL_LINEAR);
        }
    }
    for (Texture* tex : {&clamped, &plain, &sharing, &source}) texture_release(tex);
    // After the flush, loads upload at once again.
    EXPECT_TRUE(load_tga_texture(&kept, "top.tga"));
    EXPECT_NE(kept.gl_name_plus_one, 0u);
    texture_release(&kept);
}

// While uploads are held back, the open's image cache shares what it read with every later load
// of the path, also after its table has grown, and a share whose source goes first goes too.
TEST_F(TextureGl, CachedImagesHeldBackAreSharedAtTheFlush) {
    std::vector<uint8_t> rgb = marked_rows();
    write("top.tga", tga(4, 4, rgb, true));
    for (int i = 0; i < 40; i++) write(("other" + std::to_string(i) + ".tga").c_str(), tga(4, 4, rgb, true));
    static Texture first, second, others[40];
    const int names_before = live_texture_names();
    texture_defer_uploads();
    EXPECT_TRUE(image_cache_load(&first, "top.tga"));
    for (int i = 0; i < 40; i++) EXPECT_TRUE(image_cache_load(&others[i], ("other" + std::to_string(i) + ".tga").c_str()));
    // Taken after all 41 files have been read, so an unchanged count shows that the second load of
    // top.tga came from the cache.
    const uint64_t reads = texture_reads();
    EXPECT_TRUE(image_cache_load(&second, "top.tga")); // shared, not read again
    EXPECT_EQ(texture_reads(), reads);
    EXPECT_EQ(second.gl_name_plus_one, 0u);
    texture_flush_uploads();
    EXPECT_NE(first.gl_name_plus_one, 0u);
    EXPECT_EQ(second.gl_name_plus_one, first.gl_name_plus_one);
    expect_marked_rows(read_level0(second));
    // One name for top.tga, shared by first and second, and one for each of the 40 others.
    EXPECT_EQ(live_texture_names(), names_before + 41);
    image_cache_clear();
    // first, the source, is released before second, which shares its name. The count below must
    // still come back to where it began, so the pair may leave no name behind.
    for (Texture* tex : {&first, &second}) texture_release(tex);
    for (Texture& tex : others) texture_release(&tex);
    EXPECT_EQ(live_texture_names(), names_before);
}
