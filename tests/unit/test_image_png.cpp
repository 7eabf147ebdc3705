// PNG decoder: every colour type, depth and interlace to RGBA, transparency chunks as alpha, and
// the refusals: cut short at every byte, damaged chunks, sizes of 0 and above the limit, failed
// allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "formats/png_decode.h"
#include "tools/fixture_images.h"

namespace {

// What one decode reported, with the pixels copied out. rgba stays empty when the decoder hands
// back no buffer, while width and height may still be set.
struct Decoded {
    PngDecodeStatus status;
    int width, height;
    std::vector<uint8_t> rgba;
};

// Decodes from a heap copy of exactly the file's size, so that a read past its end is seen by the
// address sanitizer.
Decoded decode(const std::vector<uint8_t>& file, size_t size) {
    // size must not exceed file.size(), or the end iterator would lie outside the vector.
    std::vector<uint8_t> exact(file.begin(), file.begin() + static_cast<long>(size));
    exact.shrink_to_fit();
    PngImage image;
    Decoded d;
    // An empty vector's data() may or may not be null, so the case of no bytes passes null
    // explicitly.
    d.status = png_decode_rgba(size ? exact.data() : nullptr, size, &image);
    d.width = image.width;
    d.height = image.height;
    if (image.rgba) d.rgba.assign(image.rgba, image.rgba + static_cast<size_t>(image.width) * image.height * 4);
    // The decoder's buffer is released here on each path, which lets the tests compare
    // mem_live_blocks() before and after and blame any difference on the decoder.
    mem_free(image.rgba);
    return d;
}
Decoded decode(const std::vector<uint8_t>& file) { return decode(file, file.size()); }

// Samples are 16 bits wide whatever the file's depth; options choose how they are stored. An empty
// result marks a failed encoding. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::vector<uint8_t> png(const std::vector<uint16_t>& samples, int width, int height, const FixturePng& options) {
    std::vector<uint8_t> f = fixture_encode_png(samples.data(), width, height, options);
    EXPECT_FALSE(f.empty());
    return f;
}

// The offset of the first chunk of `type` (its length field), or 0 when there is none.
size_t chunk_at(const std::vector<uint8_t>& f, const char* type) {
    // Starts after the 8-byte signature, so 0 can never be a real chunk offset and is free to mean
    // absent. The bound guarantees that the length and type can be read.
    for (size_t at = 8; at + 12 <= f.size();) {
        if (std::memcmp(&f[at + 4], type, 4) == 0) return at;
        // The length is big-endian and counts the data alone.
        const size_t length = static_cast<size_t>(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
        // The other 12 bytes are length, type and CRC. The header chunk at 8 holds 13 data bytes,
        // so the next chunk starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return 0;
}

// A 9 x 7 picture with every byte different from its neighbours: odd sides reach every Adam7 pass.
std::vector<uint16_t> varied_rgba(int width, int height) {
    // Callers treat the samples as bytes, so each must stay within 255. That holds up to 11
    // columns (10 * 25 = 250) and 9 rows (8 * 31 = 248); a larger picture would need other
    // factors.
    std::vector<uint16_t> s;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            s.insert(s.end(),
                     {uint16_t(x * 25), uint16_t(y * 31), uint16_t((x * 7 + y * 13) & 255), uint16_t(255 - x - y)});
    return s;
}

TEST(PngDecode, EveryColourTypeBecomesRgba) {
    // samples holds as many values per pixel as the colour type has channels: one for grey or
    // palette, two for grey with alpha, three for RGB, four for RGBA. expected always has four.
    struct Case {
        const char* name;
        std::vector<uint16_t> samples;
        int width, height;
        FixturePng options;
        std::vector<uint8_t> expected; // R, G, B, A, top row first
    };
    // Four entries of three bytes, enough for each index that 2 bits can hold.
    const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Depths are scaled so that the largest sample becomes 255: a 4-bit 5 gives 5 * 17 = 85, and a
    // 16-bit 32896, which is 128 * 257, gives 128. The 2-bit row has five pixels, so its last one
    // sits alone in a second byte.
    const Case cases[] = {
        {"RGB gets an opaque alpha", {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}, 2, 2, {.color_type = 2},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 250, 251, 252, 255}},
        {"RGBA keeps its alpha", {1, 2, 3, 0, 4, 5, 6, 128}, 2, 1, {.color_type = 6}, {1, 2, 3, 0, 4, 5, 6, 128}},
        {"palette with tRNS: alphas for the first entries, opaque after them", {0, 1, 2, 3}, 4, 1,
         {.color_type = 3, .palette = palette, .transparent = {0, 128}},
         {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 100, 110, 120, 255}},
        {"palette of 2 bits, packed four to a byte", {3, 2, 1, 0, 1}, 5, 1,
         {.color_type = 3, .bit_depth = 2, .palette = palette},
         {100, 110, 120, 255, 70, 80, 90, 255, 40, 50, 60, 255, 10, 20, 30, 255, 40, 50, 60, 255}},
        {"grey of 1 bit widens to 0 and 255", {0, 1, 1}, 3, 1, {.color_type = 0, .bit_depth = 1},
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"grey of 4 bits scales by 17", {0, 5, 15}, 3, 1, {.color_type = 0, .bit_depth = 4},
         {0, 0, 0, 255, 85, 85, 85, 255, 255, 255, 255, 255}},
        {"grey and alpha", {7, 0, 200, 99}, 2, 1, {.color_type = 4}, {7, 7, 7, 0, 200, 200, 200, 99}},
        {"grey with tRNS: the one grey value is transparent", {5, 6}, 2, 1, {.color_type = 0, .transparent = {6}},
         {5, 5, 5, 255, 6, 6, 6, 0}},
        {"RGB with tRNS: the one colour is transparent", {1, 2, 3, 1, 2, 4}, 2, 1,
         {.color_type = 2, .transparent = {1, 2, 3}},
         {1, 2, 3, 0, 1, 2, 4, 255}},
        {"16-bit RGBA scales to 8 bits", {0, 257, 65535, 32896, 65535, 0, 514, 65535}, 2, 1,
         {.color_type = 6, .bit_depth = 16}, {0, 1, 255, 128, 255, 0, 2, 255}},
        {"16-bit grey", {0, 65535, 257 * 40}, 3, 1, {.color_type = 0, .bit_depth = 16},
         {0, 0, 0, 255, 255, 255, 255, 255, 40, 40, 40, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(png(c.samples, c.width, c.height, c.options));
        // Leaves the test at the first wrong status, as the size and pixel checks would say
        // nothing more.
        ASSERT_EQ(d.status, PNG_DECODE_OK);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.rgba, c.expected);
    }
}

TEST(PngDecode, InterlacedImagesGiveTheSamePixels) {
    const int w = 9, h = 7;
    const std::vector<uint16_t> rgba = varied_rgba(w, h);
    // Narrows each sample to a byte, which loses nothing because varied_rgba(9, 7) stays within
    // 255.
    const std::vector<uint8_t> want(rgba.begin(), rgba.end());
    std::vector<uint16_t> indices;
    std::vector<uint8_t> palette, want_palette;
    for (int i = 0; i < w * h; i++) {
        // Rows of 9 do not divide 16, so each row starts on a different index: row 1 starts on 9,
        // row 2 on 2. Pixel 20 has index 4 and must decode to (36, 20, 3, 255).
        indices.push_back(static_cast<uint16_t>(i % 16));
        want_palette.insert(want_palette.end(), {uint8_t(i % 16 * 9), uint8_t(i % 16 * 5), 3, 255});
    }
    for (int i = 0; i < 16; i++) palette.insert(palette.end(), {uint8_t(i * 9), uint8_t(i * 5), 3});
    // Both layouts are compared with the same expected pixels, so a fault in the Adam7 path cannot
    // hide in a separate expectation.
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "Adam7" : "not interlaced");
        Decoded d = decode(png(rgba, w, h, {.color_type = 6, .interlaced = interlaced}));
        ASSERT_EQ(d.status, PNG_DECODE_OK);
        EXPECT_EQ(d.rgba, want);
        // Nine pixels of 4 bits take four and a half bytes, so this also covers rows that end
        // inside a byte.
        d = decode(png(indices, w, h, {.color_type = 3, .bit_depth = 4, .interlaced = interlaced, .palette = palette}));
        ASSERT_EQ(d.status, PNG_DECODE_OK);
        EXPECT_EQ(d.rgba, want_palette);
    }
}

TEST(PngDecode, DamagedFilesAreRefusedWithTheirStatus) {
    const std::vector<uint8_t> good = png(varied_rgba(9, 7), 9, 7, {.color_type = 6, .interlaced = true});
    const size_t idat = chunk_at(good, "IDAT");
    ASSERT_GT(idat, 0u);
    // Edits a copy, so each case differs from the good file by its own damage and the order of
    // cases does not matter.
    auto changed = [&](auto change) {
        std::vector<uint8_t> f = good;
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        PngDecodeStatus status;
        int width, height; // as reported
    };
    // Failures up to the header report 0 x 0; once it has been accepted, the size is kept even
    // though there are no pixels. Byte 30 lies in the header chunk's CRC, which covers bytes 29 to
    // 32. A 20000 x 20000 picture needs 1.6 GB at four bytes a pixel.
    const Case cases[] = {
        {"no bytes", {}, PNG_DECODE_BAD_HEADER, 0, 0},
        {"the signature alone", std::vector<uint8_t>(good.begin(), good.begin() + 8), PNG_DECODE_BAD_HEADER, 0, 0},
        {"not a PNG", std::vector<uint8_t>(200, 0x5A), PNG_DECODE_BAD_HEADER, 0, 0},
        {"garbage after the signature", changed([](std::vector<uint8_t>& f) {
             // A fixed formula gives the same garbage on each run, so a failure can be repeated.
             for (size_t i = 8; i < f.size(); i++) f[i] = static_cast<uint8_t>(i * 73 + 11);
         }),
         PNG_DECODE_BAD_HEADER, 0, 0},
        {"header chunk with a bad CRC", changed([](std::vector<uint8_t>& f) { f[30] ^= 1; }), PNG_DECODE_BAD_HEADER,
         0, 0},
        {"width 0", changed([](std::vector<uint8_t>& f) { fixture_png_set_size(f, 0, 7); }), PNG_DECODE_BAD_HEADER,
         0, 0},
        {"height 0", changed([](std::vector<uint8_t>& f) { fixture_png_set_size(f, 9, 0); }), PNG_DECODE_BAD_HEADER,
         0, 0},
        {"width above libpng's limit", changed([](std::vector<uint8_t>& f) { fixture_png_set_size(f, 0x7FFFFFFF, 1); }),
         PNG_DECODE_BAD_HEADER, 0, 0},
        {"pixel buffer above the allocation limit",
         changed([](std::vector<uint8_t>& f) { fixture_png_set_size(f, 20000, 20000); }), PNG_DECODE_NO_MEMORY, 20000,
         20000},
        {"pixel data with a bad CRC", changed([&](std::vector<uint8_t>& f) { f[idat + 10] ^= 0x40; }),
         PNG_DECODE_BAD_DATA, 9, 7},
        {"pixel data that does not inflate", changed([&](std::vector<uint8_t>& f) {
             // Chunk data starts 8 bytes after the chunk's offset, past the length and type.
             for (size_t i = idat + 8; i < idat + 8 + 12 && i < f.size(); i++) f[i] = 0xFF;
             // With the checksums made right again, the refusal has to come from inflating the
             // data and not from the CRC check that the previous case covers.
             fixture_png_fix_crcs(f);
         }),
         PNG_DECODE_BAD_DATA, 9, 7},
        {"a larger size than the pixel data holds",
         changed([](std::vector<uint8_t>& f) { fixture_png_set_size(f, 9, 70); }),
         PNG_DECODE_BAD_DATA, 9, 70},
    };
    // Taken after the case table is built, so that nothing allocated for the table enters the
    // comparison.
    const uint64_t live = mem_live_blocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        EXPECT_EQ(d.status, c.status);
        EXPECT_TRUE(d.rgba.empty());
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
    EXPECT_EQ(mem_live_blocks(), live);
}

// A file cut at any byte is refused, never read past its end, until the pixel data is complete:
// what follows it (the end chunk) is not needed.
TEST(PngDecode, EveryCutOfTheFileIsRefusedUntilThePixelsAreWhole) {
    const std::vector<uint16_t> rgba = varied_rgba(9, 7);
    const std::vector<uint8_t> good = png(rgba, 9, 7, {.color_type = 6, .interlaced = true});
    // The offset of the end chunk equals the number of bytes before it, so a cut of this size
    // keeps the pixel chunks whole, CRC included.
    const size_t iend = chunk_at(good, "IEND");
    ASSERT_GT(iend, 0u);
    const size_t first_idat = chunk_at(good, "IDAT");
    const uint64_t live = mem_live_blocks();
    // Starts at no bytes and stops one short of the full file, so even the longest cut lacks a
    // byte of the end chunk.
    for (size_t size = 0; size < good.size(); size++) {
        SCOPED_TRACE(size);
        const Decoded d = decode(good, size);
        if (size >= iend) {
            ASSERT_EQ(d.status, PNG_DECODE_OK);
            ASSERT_EQ(d.rgba, std::vector<uint8_t>(rgba.begin(), rgba.end()));
        } else {
            // The chunks before the pixels are read up to the length and type of the first IDAT.
            ASSERT_EQ(d.status, size < first_idat + 8 ? PNG_DECODE_BAD_HEADER : PNG_DECODE_BAD_DATA);
        }
    }
    EXPECT_EQ(mem_live_blocks(), live);
}

TEST(PngDecode, FailedAllocationsFreeEverything) {
    // Encoded before a failure is armed, so allocations made by the encoder cannot use up the
    // count.
    const std::vector<uint8_t> good = png(varied_rgba(9, 7), 9, 7, {.color_type = 6});
    const uint64_t live = mem_live_blocks();
    for (uint64_t nth : {1, 2}) { // the pixel buffer, then the row table
        SCOPED_TRACE(nth);
        mem_fail_nth(nth);
        const Decoded d = decode(good);
        // Disarmed before the checks, so a failure still pending cannot hit later code or the next
        // round.
        mem_fail_nth(0);
        EXPECT_EQ(d.status, PNG_DECODE_NO_MEMORY);
        EXPECT_TRUE(d.rgba.empty());
        // In the second round the pixel buffer already exists when the row table fails, so the
        // decoder has to release it on its way out.
        EXPECT_EQ(mem_live_blocks(), live);
    }
}

} // namespace
