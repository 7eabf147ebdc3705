// JPEG: the library's four roles and the decoder on top, against libjpeg-turbo's own decode, with
// corrupt, truncated and oversized files that must fail without ending the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "base/mem.h"
#include "formats/jpeg_lib.h"
#include "formats/jpg_decode.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/jpeg_reference.h"
#include "tools/fixture_images.h"

namespace {

std::vector<uint8_t> encode(int width, int height, int components, int quality = 90, bool progressive = false) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < components; c++)
                px[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>((x * 5 + y * 3 + c * 80) ^ (x * y));
    return fixture_encode_jpeg(px.data(), width, height,
                               {.components = components, .quality = quality, .progressive = progressive});
}

// A colour picture of one grey, every row the same: a file of a few hundred kilobytes however
// large the picture, at full chroma resolution so that a progressive decode keeps two bytes of
// coefficients per sample for the whole image.
std::vector<uint8_t> encode_flat(int width, int height, bool progressive) {
    const std::vector<uint8_t> row(static_cast<size_t>(width) * 3, 128);
    return fixture_encode_jpeg(row.data(), width, height,
                               {.quality = 50, .progressive = progressive, .full_chroma = true, .one_row = true});
}

TEST(JpgDecode, SameRowsAsLibjpegTurbo) {
    struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"250 wide: 750-byte rows", encode(250, 37, 3)},
        {"1 x 1", encode(1, 1, 3)},
        {"greyscale comes out as RGB", encode(19, 21, 1)},
        {"progressive", encode(64, 48, 3, 75, true)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        std::vector<uint8_t> want = jpeg_reference_decode(c.file, &w, &h);
        JpgImage img;
        ASSERT_EQ(jpg_decode(c.file.data(), c.file.size(), &img), JPG_OK);
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
        EXPECT_EQ(std::vector<uint8_t>(img.rgb, img.rgb + want.size()), want);
        mem_free(img.rgb);
    }
}

TEST(JpgDecode, BadFilesFailWithoutEndingTheProcess) {
    std::vector<uint8_t> good = encode(64, 64, 3);
    std::vector<uint8_t> scrambled = good;
    for (size_t i = good.size() / 3; i < good.size() - 2; i++) scrambled[i] = static_cast<uint8_t>(i * 131);
    std::vector<uint8_t> bad_sof = good;
    // Components of 7 in the frame header: libjpeg refuses it.
    for (size_t i = 0; i + 9 < bad_sof.size(); i++) {
        if (bad_sof[i] == 0xFF && bad_sof[i + 1] == 0xC0) {
            bad_sof[i + 9] = 7;
            break;
        }
    }
    struct {
        const char* name;
        std::vector<uint8_t> file;
        bool may_decode; // libjpeg pads a short or damaged stream and carries on
    } cases[] = {
        {"empty", {}, false},
        {"not a JPEG", std::vector<uint8_t>(100, 0x42), false},
        {"only the start marker", {0xFF, 0xD8}, false},
        {"frame header refused", bad_sof, false},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), true},
        {"scan data scrambled", scrambled, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpgImage img;
        JpgStatus s = jpg_decode(c.file.data(), c.file.size(), &img);
        if (c.may_decode) {
            EXPECT_TRUE(s == JPG_OK || s == JPG_BAD_DATA) << s;
        } else {
            EXPECT_TRUE(s == JPG_BAD_HEADER || s == JPG_BAD_DATA) << s;
        }
        if (s != JPG_OK) {
            EXPECT_EQ(img.rgb, nullptr);
        }
        mem_free(img.rgb);
    }
    JpgImage img;
    EXPECT_EQ(jpg_decode(nullptr, 0, &img), JPG_BAD_HEADER);
}

TEST(JpgDecode, BuffersAboveTheLimitAndFailedAllocations) {
    // A tiny file whose frame header claims 65000 x 65000: the 12.7 GB buffer is refused before any
    // decoding starts.
    std::vector<uint8_t> file = encode(16, 16, 3);
    for (size_t i = 0; i + 8 < file.size(); i++) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = 0xFD; // height 65000 = 0xFDE8
            file[i + 6] = 0xE8;
            file[i + 7] = 0xFD;
            file[i + 8] = 0xE8;
            break;
        }
    }
    JpgImage img;
    EXPECT_EQ(jpg_decode(file.data(), file.size(), &img), JPG_NO_MEMORY);
    EXPECT_EQ(img.width, 65000);
    EXPECT_EQ(img.height, 65000);
    EXPECT_EQ(img.rgb, nullptr);

    std::vector<uint8_t> good = encode(8, 8, 3);
    mem_fail_nth(1); // the library's own state
    EXPECT_EQ(jpg_decode(good.data(), good.size(), &img), JPG_INIT_FAILED);
    mem_fail_nth(2); // the pixel buffer
    EXPECT_EQ(jpg_decode(good.data(), good.size(), &img), JPG_NO_MEMORY);
    EXPECT_EQ(img.width, 8);
}

// 7000 x 7000 RGB is 147 MB of pixels, under the allocation limit; decoded progressively, the
// library keeps 294 MB of coefficients for it, which its own bound has to allow.
TEST(JpgDecode, LargeProgressiveFileLoadsLikeItsBaselineTwin) {
    const int side = 7000;
    ASSERT_LT(uint64_t{side} * side * 3, MEM_MAX_ALLOCATION);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<uint8_t> file = encode_flat(side, side, progressive);
        JpgImage image;
        ASSERT_EQ(jpg_decode(file.data(), file.size(), &image), JPG_OK);
        EXPECT_EQ(image.width, side);
        EXPECT_EQ(image.height, side);
        const uint8_t* last = image.rgb + (uint64_t{side} * side - 1) * 3;
        EXPECT_NEAR(last[0], 128, 2);
        mem_free(image.rgb);
    }
}

TEST(JpegLib, FourRolesOnANamedFile) {
    const TempDir temp;
    const std::string path = temp.file("jpeg_lib_test.jpg");
    std::vector<uint8_t> file = encode(12, 10, 3);
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(file.data(), 1, file.size(), fp);
    std::fclose(fp);

    JpegProperties p = {};
    EXPECT_EQ(jpeg_lib_read(&p, JPEG_LIB_READ_PARAMS), JPEG_LIB_ERR_NOT_INITIALISED);
    ASSERT_EQ(jpeg_lib_init(&p), JPEG_LIB_OK);
    p.file_name = path.c_str();
    ASSERT_EQ(jpeg_lib_read(&p, JPEG_LIB_READ_PARAMS), JPEG_LIB_OK);
    EXPECT_EQ(p.image_width, 12);
    EXPECT_EQ(p.image_height, 10);
    EXPECT_EQ(p.image_channels, 3);
    EXPECT_EQ(jpeg_lib_read(&p, 1), JPEG_LIB_ERR_MODE);

    std::vector<uint8_t> out(12 * 10 * 3);
    p.out_pixels = out.data();
    p.out_width = 12;
    p.out_height = 10;
    p.out_channels = 4;
    p.out_color = JPEG_LIB_COLOR_RGB;
    EXPECT_EQ(jpeg_lib_read(&p, JPEG_LIB_READ_IMAGE), JPEG_LIB_ERR_OUTPUT);
    p.out_channels = 3;
    p.out_height = 9;
    EXPECT_EQ(jpeg_lib_read(&p, JPEG_LIB_READ_IMAGE), JPEG_LIB_ERR_OUTPUT);
    p.out_height = 10;
    ASSERT_EQ(jpeg_lib_read(&p, JPEG_LIB_READ_IMAGE), JPEG_LIB_OK);
    int w, h;
    EXPECT_EQ(out, jpeg_reference_decode(file, &w, &h));
    // A second whole-image read of the same record decodes again.
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(jpeg_lib_read(&p, JPEG_LIB_READ_IMAGE), JPEG_LIB_OK);
    EXPECT_EQ(out, jpeg_reference_decode(file, &w, &h));
    EXPECT_EQ(jpeg_lib_free(&p), JPEG_LIB_OK);
    EXPECT_EQ(p.state, nullptr);

    JpegProperties missing = {};
    ASSERT_EQ(jpeg_lib_init(&missing), JPEG_LIB_OK);
    missing.file_name = "none";
    EXPECT_EQ(jpeg_lib_read(&missing, JPEG_LIB_READ_PARAMS), JPEG_LIB_ERR_OPEN);
    EXPECT_EQ(jpeg_lib_free(&missing), JPEG_LIB_OK);
}

} // namespace
