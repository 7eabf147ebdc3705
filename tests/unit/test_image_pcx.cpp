// PCX decoder: run lengths, runs across rows and padding, the trailing palette, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "formats/pcx_decode.h"
#include "tests/support/temp_dir.h"

namespace {

// Palette entry i is (i, 255 - i, 7 i): the red byte names the index back.
std::vector<uint8_t> test_palette() {
    // Entry i occupies bytes 3i to 3i + 2, so 256 entries fill exactly 768 bytes.
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; i++) {
        p[3 * i] = static_cast<uint8_t>(i);
        p[3 * i + 1] = static_cast<uint8_t>(255 - i);
        // The product wraps past 255: entry 40 gives 280, stored as 24. indices() applies the same
        // cast before comparing.
        p[3 * i + 2] = static_cast<uint8_t>(7 * i);
    }
    return p;
}

// Lays out a 128-byte header, the encoded body, the marker byte 12 and the palette, so the marker
// sits 769 bytes before the end. Sizes are stored low byte first: an xmax of 300 becomes 44 then
// 1. XMin gets its low byte alone, and YMin stays 0.
std::vector<uint8_t> pcx_file(int xmax, int ymax, int bytes_per_line, const std::vector<uint8_t>& body,
                              const std::vector<uint8_t>& palette = test_palette(), int xmin = 0) {
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[4] = static_cast<uint8_t>(xmin);
    f[8] = static_cast<uint8_t>(xmax);
    f[9] = static_cast<uint8_t>(xmax >> 8);
    f[10] = static_cast<uint8_t>(ymax);
    f[11] = static_cast<uint8_t>(ymax >> 8);
    // One plane of 8 bits makes each decoded byte a palette index.
    f[65] = 1;
    f[66] = static_cast<uint8_t>(bytes_per_line);
    f[67] = static_cast<uint8_t>(bytes_per_line >> 8);
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(12);
    f.insert(f.end(), palette.begin(), palette.end());
    return f;
}

struct Decoded {
    PcxStatus status;
    int width, height;
    std::vector<uint8_t> rgb;
};

// Copies the pixels into a vector and frees the decoder's buffer, so callers own nothing by hand.
// A refused file leaves rgb empty.
Decoded decode(const std::vector<uint8_t>& f) {
    PcxImage img;
    Decoded d;
    d.status = pcx_decode(f.data(), f.size(), &img);
    d.width = img.width;
    d.height = img.height;
    // The cast makes the whole product size_t arithmetic rather than int.
    if (img.rgb) d.rgb.assign(img.rgb, img.rgb + static_cast<size_t>(img.width) * img.height * 3);
    mem_free(img.rgb);
    return d;
}

// The palette indices of a decoded image under test_palette().
std::vector<int> indices(const Decoded& d) {
    std::vector<int> out;
    // Writing the bound as i + 2 < size keeps an empty image out of the loop; size - 2 would wrap
    // round, being unsigned.
    for (size_t i = 0; i + 2 < d.rgb.size(); i += 3) {
        int idx = d.rgb[i];
        // Green and blue must agree with the index taken from red, which catches a pixel mixed
        // from two entries or with its channels swapped.
        EXPECT_EQ(d.rgb[i + 1], 255 - idx);
        EXPECT_EQ(d.rgb[i + 2], static_cast<uint8_t>(7 * idx));
        out.push_back(idx);
    }
    return out;
}

std::vector<int> repeat(int value, int n) { return std::vector<int>(static_cast<size_t>(n), value); }
// The first vector arrives by value, so it can be extended and returned without touching the
// caller's.
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One encoded body with the picture it must give. bytes_per_line may exceed xmax + 1, and the
// surplus is padding that expected leaves out.
struct RunCase {
    const char* name;
    int xmax, ymax, bytes_per_line;
    std::vector<uint8_t> body;
    std::vector<int> expected; // indices, top row first
};

TEST(PcxDecode, RunLengthsAndRowCrossings) {
    // A byte of 192 or more is a run: its low six bits are the count and the next byte the value,
    // so 0xC6, 9 is six pixels of 9. Smaller bytes stand for themselves, hence 191 alone. Padding
    // counts towards a run: 0xC8, 7 covers two stored rows of 4, of which 3 pixels each are kept.
    const RunCase cases[] = {
        {"single pixel image reads one run", 0, 0, 1, {5}, {5}},
        {"193 then 7 is one pixel of 7", 0, 0, 1, {193, 7}, {7}},
        {"63 alone is one pixel of 63", 0, 0, 1, {63}, {63}},
        {"191 alone is one pixel of 191", 0, 0, 1, {191}, {191}},
        {"192 then 7 is 256 pixels spanning rows", 99, 2, 100, [] {
             // A count of 0 has to act as 256: two rows of 100 and 56 pixels of the third. The 44
             // ones then complete the 300 pixels and show where the run stopped.
             std::vector<uint8_t> b = {192, 7};
             b.insert(b.end(), 44, 1);
             return b;
         }(),
         cat(repeat(7, 256), repeat(1, 44))},
        {"run continues into the next row", 3, 1, 4, {0xC6, 9, 3, 3}, {9, 9, 9, 9, 9, 9, 3, 3}},
        {"decoding stops at the last pixel mid-run", 1, 0, 2, {0xC5, 8, 200}, {8, 8}},
        {"bytes per line of 0 means rows of XMax + 1", 2, 1, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        // Odd widths: rows padded to an even length drop the padding, literal or run.
        {"padding byte of each row is dropped", 2, 1, 4, {1, 2, 3, 99, 4, 5, 6, 99}, {1, 2, 3, 4, 5, 6}},
        {"a run through the padding fills both rows", 2, 1, 4, {0xC8, 7}, repeat(7, 6)},
        {"a run ending in the padding", 2, 1, 4, {0xC4, 7, 4, 5, 6, 0}, {7, 7, 7, 4, 5, 6}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(pcx_file(c.xmax, c.ymax, c.bytes_per_line, c.body));
        // The assertion leaves the whole test, so a wrong status is not followed by comparisons of
        // an empty picture or by the remaining cases.
        ASSERT_EQ(d.status, PCX_OK);
        EXPECT_EQ(d.width, c.xmax + 1);
        EXPECT_EQ(d.height, c.ymax + 1);
        EXPECT_EQ(indices(d), c.expected);
    }
}

TEST(PcxDecode, ShortPixelDataReadsOnThroughThePaletteThen255) {
    // No pixel bytes at all: pixel 0 is the marker (12), the next 768 the palette bytes, and past
    // the end of the file every byte is 255, a run byte whose value is 255 again.
    std::vector<uint8_t> palette(768, 0);
    // Bytes 765 to 767 are entry 255, the one entry that is not black, so pixels read past the end
    // can be told from the others.
    palette[765] = 1;
    palette[766] = 2;
    palette[767] = 3;
    // The picture is 40 x 25, or 1000 pixels without padding. The marker and the palette bytes are
    // all below 192, so each gives one pixel, 769 in total, and the last 231 must come from beyond
    // the file.
    Decoded d = decode(pcx_file(39, 24, 40, {}, palette));
    ASSERT_EQ(d.status, PCX_OK);
    ASSERT_EQ(d.rgb.size(), 1000u * 3);
    EXPECT_EQ(d.rgb[0], 0); // index 12 -> palette entry 12 = (0, 0, 0)
    // pixels 766..768 take indices 1, 2, 3 (palette entry 1 is black too); 769 onwards index 255
    for (int i = 769; i < 1000; i++) {
        ASSERT_EQ(d.rgb[3 * i], 1) << i;
        ASSERT_EQ(d.rgb[3 * i + 1], 2) << i;
        ASSERT_EQ(d.rgb[3 * i + 2], 3) << i;
    }
}

TEST(PcxDecode, PaletteValuesAndHeaderFieldsAsTheyStand) {
    std::vector<uint8_t> palette(768, 0);
    palette[3 * 200] = 255;
    palette[3 * 200 + 1] = 0;
    palette[3 * 200 + 2] = 128;
    // XMin of 3 does not shrink the width; the last pixel is converted like the rest.
    Decoded d = decode(pcx_file(1, 0, 2, {0xC1, 200, 0xC1, 200}, palette, 3));
    ASSERT_EQ(d.status, PCX_OK);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.rgb, (std::vector<uint8_t>{255, 0, 128, 255, 0, 128}));
}

TEST(PcxDecode, RefusedFiles) {
    std::vector<uint8_t> good = pcx_file(1, 1, 2, {1, 2, 3, 4});
    std::vector<uint8_t> not_pcx = good;
    not_pcx[0] = 11;
    std::vector<uint8_t> no_marker = good;
    // With four body bytes the file is 901 bytes long and the marker is at 132, straight after the
    // pixels.
    no_marker[good.size() - 769] = 13;
    // 700 bytes are enough for the header but fewer than the 769 that the marker and palette take.
    std::vector<uint8_t> small_with_magic(700, 0);
    small_with_magic[0] = 10;
    // Both sizes store as 255, 255. At three bytes a pixel the picture would need about 12 GiB, so
    // the refusal has to come before any pixel is read.
    std::vector<uint8_t> huge = pcx_file(65535, 65535, 0, {});
    struct {
        const char* name;
        std::vector<uint8_t> file;
        PcxStatus status;
    } cases[] = {
        {"empty", {}, PCX_TOO_SHORT},
        {"127 bytes", std::vector<uint8_t>(127, 10), PCX_TOO_SHORT},
        {"first byte not 10", not_pcx, PCX_NOT_PCX},
        {"no room for the palette", small_with_magic, PCX_NO_PALETTE},
        {"marker not 12", no_marker, PCX_NO_PALETTE},
        {"65536 x 65536 is above the allocation limit", huge, PCX_NO_MEMORY},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PcxImage img;
        EXPECT_EQ(pcx_decode(c.file.data(), c.file.size(), &img), c.status);
        // A refusal must leave the output cleared, with nothing to free. That holds for the
        // oversized file too, whose dimensions are not reported.
        EXPECT_EQ(img.rgb, nullptr);
        EXPECT_EQ(img.width, 0);
        EXPECT_EQ(img.height, 0);
    }
    // Makes the next counted allocation fail. The file itself is well formed, so the status can
    // come from nothing but the allocation.
    mem_fail_nth(1);
    PcxImage img;
    EXPECT_EQ(pcx_decode(good.data(), good.size(), &img), PCX_NO_MEMORY);
    EXPECT_EQ(img.rgb, nullptr);
}

TEST(PcxDecode, ReadFromFile) {
    const TempDir temp;
    const std::string path = temp.file("pcx_read_test.pcx");
    std::vector<uint8_t> f = pcx_file(0, 0, 1, {42});
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(f.data(), 1, f.size(), fp);
    // Closing flushes the buffered bytes, which must be on disk before pcx_read opens the path.
    std::fclose(fp);
    PcxImage img;
    ASSERT_EQ(pcx_read(path.c_str(), &img), 1);
    EXPECT_EQ(img.rgb[0], 42);
    mem_free(img.rgb);
    // img still holds the pointer freed above, so the null check after this call proves that a
    // failed read overwrites it. pcx_read answers 1 or 0 here, not a PcxStatus.
    EXPECT_EQ(pcx_read((path + ".missing").c_str(), &img), 0);
    EXPECT_EQ(img.rgb, nullptr);
}

} // namespace
