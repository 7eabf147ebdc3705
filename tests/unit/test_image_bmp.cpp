// Bitmap decoder: both row orders land top row first, 3-pixel rows keep their padding, 32-bit
// pixels are packed, and short or malformed files are refused.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/mem.h"
#include "formats/bmp_decode.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_bytes.h"

namespace {

// A 40-byte information header; pixels are appended at data_offset.
std::vector<uint8_t> bmp_file(int32_t width, int32_t height, int bits, const std::vector<uint8_t>& pixels,
                              uint32_t image_size = 0, uint32_t data_offset = 54) {
    // The buffer starts with at least 54 bytes even for a smaller data_offset, so the header
    // writes below, up to the one at byte 34, stay in range. With an offset of 138 the bytes
    // between the header and the pixels stay zero.
    std::vector<uint8_t> f(data_offset > 54 ? data_offset : 54, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The pixels are not appended yet, so their size is added here: 54 + 24 = 78 for the 3 x 2
    // picture.
    fixture_set32(f, 2, static_cast<uint32_t>(f.size() + pixels.size()));
    fixture_set32(f, 10, data_offset);
    fixture_set32(f, 14, 40);
    // The casts keep the bit pattern of negative values, so a height of -2 is stored as 0xFFFFFFFE
    // and marks a top-down file.
    fixture_set32(f, 18, static_cast<uint32_t>(width));
    fixture_set32(f, 22, static_cast<uint32_t>(height));
    f[26] = 1;
    f[28] = static_cast<uint8_t>(bits);
    // The default of 0 leaves the decoder to work the size out from the rows; the tests also pass
    // 23, 24 and 25 around the true 24 bytes.
    fixture_set32(f, 34, image_size);
    f.resize(data_offset < f.size() ? f.size() : data_offset);
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// Result of one decode with the pixels copied out. After decode() img.bgr is null, so tests read
// the pixels from the bgr vector, which stays empty when no buffer was handed back.
struct Decoded {
    BmpStatus status;
    BmpImage img;
    std::vector<uint8_t> bgr;
};

Decoded decode(const std::vector<uint8_t>& f) {
    Decoded d;
    d.status = bmp_decode(f.data(), f.size(), &d.img);
    // The buffer length is rows times row_bytes, padding included: 2 * 12 = 24 for the 3 x 2
    // picture. The sign of height plays no part, as rows is unsigned.
    if (d.img.bgr) d.bgr.assign(d.img.bgr, d.img.bgr + static_cast<size_t>(d.img.rows) * d.img.row_bytes);
    // The caller owns the decoder's buffer. It is released only after the copy, and the pointer is
    // cleared so that the returned struct holds no dangling one.
    mem_free(d.img.bgr);
    d.img.bgr = nullptr;
    return d;
}

// A 3 x 2 picture, top row (1..9) then bottom row (11..19), each row padded with three bytes.
const std::vector<uint8_t> top_row = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
const std::vector<uint8_t> bottom_row = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
// Joins two rows in file order: bottom then top makes a bottom-up file, top then bottom a top-down
// one. The first is taken by value, so the shared constants stay unchanged.
std::vector<uint8_t> rows(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BmpDecode, BothRowOrdersGiveTheTopRowFirst) {
    struct {
        const char* name;
        std::vector<uint8_t> file;
        int32_t height;
    } cases[] = {
        {"bottom-up, image size computed as 12 per row", bmp_file(3, 2, 24, rows(bottom_row, top_row)), 2},
        {"bottom-up, image size given", bmp_file(3, 2, 24, rows(bottom_row, top_row), 24), 2},
        {"top-down keeps its negative height", bmp_file(3, -2, 24, rows(top_row, bottom_row)), -2},
        {"a larger header region is skipped", bmp_file(3, 2, 24, rows(bottom_row, top_row), 0, 138), 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.file);
        ASSERT_EQ(d.status, BMP_OK);
        EXPECT_EQ(d.img.width, 3);
        // height keeps the sign from the file, while rows is its magnitude: -2 and 2. row_bytes is
        // 3 * 3 = 9 rounded up to 12.
        EXPECT_EQ(d.img.height, c.height);
        EXPECT_EQ(d.img.rows, 2u);
        EXPECT_EQ(d.img.row_bytes, 12u);
        EXPECT_EQ(d.bgr, rows(top_row, bottom_row));
    }
}

// The fourth byte of each pixel, 99 here, must not appear in the output. A row of 2 * 3 = 6 bytes
// is then padded with zeros to 8, and the bottom-up rows are turned over.
TEST(BmpDecode, ThirtyTwoBitPixelsArePackedToThreeBytes) {
    // 2 x 2, bottom-up, pixels B, G, R, X.
    std::vector<uint8_t> px = {21, 22, 23, 99, 24, 25, 26, 99, /* top: */ 1, 2, 3, 99, 4, 5, 6, 99};
    Decoded d = decode(bmp_file(2, 2, 32, px));
    ASSERT_EQ(d.status, BMP_OK);
    EXPECT_EQ(d.img.row_bytes, 8u);
    EXPECT_EQ(d.bgr, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 21, 22, 23, 24, 25, 26, 0, 0}));
}

TEST(BmpDecode, RefusedFiles) {
    std::vector<uint8_t> good = bmp_file(3, 2, 24, rows(bottom_row, top_row));
    std::vector<uint8_t> wrong_magic = good;
    wrong_magic[1] = 'X';
    std::vector<uint8_t> offset_26 = good;
    // An offset of 26 leaves 26 - 14 = 12 bytes for the information header, fewer than the 40 the
    // field at byte 14 declares.
    fixture_set32(offset_26, 10, 26);
    std::vector<uint8_t> offset_past_end = good;
    // The good file has 78 bytes, so this offset is 79, one past its end.
    fixture_set32(offset_past_end, 10, static_cast<uint32_t>(good.size() + 1));
    std::vector<uint8_t> cut = good;
    // Leaves 23 of the 24 pixel bytes, the smallest possible shortage.
    cut.resize(good.size() - 1);
    struct {
        const char* name;
        std::vector<uint8_t> file;
        BmpStatus status;
        // Tells how far the decoder got: false when it stops at the signature or header region,
        // true once width and height were read, even if the pixels are then refused.
        bool size_known;
    } cases[] = {
        {"13 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 13), BMP_TOO_SHORT, false},
        {"no BM signature", wrong_magic, BMP_NOT_BMP, false},
        {"12-byte header region", offset_26, BMP_BAD_HEADER, false},
        {"header region past the end", offset_past_end, BMP_BAD_HEADER, false},
        {"ends inside the pixel data", cut, BMP_SHORT_PIXELS, true},
        {"image size larger than the file", bmp_file(3, 2, 24, rows(bottom_row, top_row), 25), BMP_SHORT_PIXELS,
         true},
        {"image size smaller than the rows", bmp_file(3, 2, 24, rows(bottom_row, top_row), 23), BMP_SHORT_PIXELS,
         true},
        {"8-bit rows are too short for 24-bit ones", bmp_file(8, 2, 8, std::vector<uint8_t>(16, 0)),
         BMP_SHORT_PIXELS, true},
        {"negative width", bmp_file(-3, 2, 24, rows(bottom_row, top_row)), BMP_SHORT_PIXELS, true},
        {"most negative height", bmp_file(3, INT32_MIN, 24, rows(bottom_row, top_row)), BMP_SHORT_PIXELS, true},
        {"zero width has no picture", bmp_file(0, 2, 24, {}), BMP_EMPTY, true},
        {"zero height has no picture", bmp_file(3, 0, 24, {}), BMP_EMPTY, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.file);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.img.size_known, c.size_known);
        // No refusal may hand back pixels, whatever its status.
        EXPECT_TRUE(d.bgr.empty());
    }
    // Makes the next allocation fail. The file is the good one, so the status can come only from
    // the missing memory, and the size must still be reported.
    mem_fail_nth(1);
    Decoded d = decode(good);
    EXPECT_EQ(d.status, BMP_NO_MEMORY);
    EXPECT_TRUE(d.img.size_known);
    EXPECT_EQ(d.img.width, 3);
    EXPECT_EQ(d.img.height, 2);
}

TEST(BmpDecode, ReadFromFile) {
    const TempDir temp;
    const std::string path = temp.file("bmp_read_test.bmp");
    std::vector<uint8_t> f = bmp_file(3, 2, 24, rows(bottom_row, top_row));
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(f.data(), 1, f.size(), fp);
    // Closing flushes the buffered bytes, so it has to come before bmp_read opens the same path.
    std::fclose(fp);
    BmpImage img;
    ASSERT_EQ(bmp_read(path.c_str(), &img), BMP_OK);
    // The file's first pixel byte is 11, from the bottom row; getting 1 shows that bmp_read also
    // puts the top row first.
    EXPECT_EQ(img.bgr[0], 1);
    mem_free(img.bgr);
    // img is reused after its buffer was freed, so the null check below requires a failed open to
    // leave no stale pointer behind.
    EXPECT_EQ(bmp_read((path + ".missing").c_str(), &img), BMP_CANNOT_OPEN);
    EXPECT_EQ(img.bgr, nullptr);
}

} // namespace
