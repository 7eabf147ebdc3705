// Targa decoder: row order and the origin bit, packets across row ends, the id field, truncation
// and the refusals with their flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mem.h"
#include "formats/tga_decode.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes an 18-byte header, then the id field, then the body. Width and height are 16-bit, low
// byte first. colormap_type sets the flag alone: no map is written and its length stays 0, which
// is enough for the refusal cases.
std::vector<uint8_t> tga_file(int type, int width, int height, int bits, const std::vector<uint8_t>& body,
                              int descriptor = 0, int id_length = 0, int colormap_type = 0) {
    std::vector<uint8_t> f = {static_cast<uint8_t>(id_length), static_cast<uint8_t>(colormap_type),
                              static_cast<uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
                              static_cast<uint8_t>(bits), static_cast<uint8_t>(descriptor)};
    // The filler counts up from 0xA0, so a decoder that failed to skip it would show A0, A1, A2 as
    // its first pixel.
    for (int i = 0; i < id_length; i++) f.push_back(static_cast<uint8_t>(0xA0 + i));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// status is an integer because refusals can combine several flags.
struct Decoded {
    uint32_t status;
    int width, height;
    std::vector<uint8_t> rgba;
};

// Takes over the pixels and frees the decoder's buffer. Width and height are copied whatever the
// status, since some refusals report a size and others do not.
Decoded decode(const std::vector<uint8_t>& f) {
    TgaImage img;
    Decoded d;
    d.status = tga_decode(f.data(), f.size(), &img);
    d.width = img.width;
    d.height = img.height;
    if (img.rgba) d.rgba.assign(img.rgba, img.rgba + static_cast<size_t>(img.width) * img.height * 4);
    mem_free(img.rgba);
    return d;
}

// Pixels named by a letter: stored as B, G, R (and A), decoded as R, G, B, A.
struct Px {
    uint8_t r, g, b, a;
};
// Alpha is 255 throughout because a 24-bit file has none to give and decodes as opaque, which lets
// one constant serve as both input and expectation.
const Px A = {10, 20, 30, 255}, B = {40, 50, 60, 255}, C = {70, 80, 90, 255}, D = {100, 110, 120, 255};

// Gives the file's byte order: A becomes 30, 20, 10. At 24 bits the alpha is dropped, so bits must
// match the depth passed to tga_file.
std::vector<uint8_t> stored(std::initializer_list<Px> pixels, int bits = 24) {
    std::vector<uint8_t> o;
    for (const Px& p : pixels) {
        o.insert(o.end(), {p.b, p.g, p.r});
        if (bits == 32) o.push_back(p.a);
    }
    return o;
}
std::vector<uint8_t> rgba(std::initializer_list<Px> pixels) {
    std::vector<uint8_t> o;
    for (const Px& p : pixels) o.insert(o.end(), {p.r, p.g, p.b, p.a});
    return o;
}
// Joins packet headers and pixels in file order, as in bytes({1}) + stored({A, B}). The left side
// is a copy, so neither operand changes.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Gives a braced list a type, since a bare one cannot be an operand of +.
std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) { return b; }

struct PixelCase {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> expected; // top row first
};

TEST(TgaDecode, RowOrderPacketsAndIdField) {
    // A packet byte holds the pixel count less one in its low seven bits, and the top bit marks a
    // run: 1 is two raw pixels, 0x84 a run of five, 0xFF a run of 128. In the 4 x 2 case the file
    // order is A B C C, then C C C D; with a bottom-left origin the second row comes out on top.
    const PixelCase cases[] = {
        {"bottom-left origin: stored bottom row first", tga_file(2, 2, 2, 24, stored({A, B, C, D})),
         rgba({C, D, A, B})},
        {"top-left origin bit: stored top row first", tga_file(2, 2, 2, 24, stored({A, B, C, D}), 0x20),
         rgba({A, B, C, D})},
        {"32-bit alpha is decoded", tga_file(2, 2, 1, 32, stored({{1, 2, 3, 4}, {5, 6, 7, 8}}, 32), 8),
         rgba({{1, 2, 3, 4}, {5, 6, 7, 8}})},
        {"26-byte id field is skipped", tga_file(2, 1, 1, 24, stored({D}), 0, 26), rgba({D})},
        // Width 4: a raw packet of 2 then a run of 5 starting two pixels before the row end.
        {"run packet across a row end", tga_file(10, 4, 2, 24, bytes({1}) + stored({A, B}) + bytes({0x84}) +
                                                                  stored({C}) + bytes({0}) + stored({D})),
         rgba({C, C, C, D, A, B, C, C})},
        {"raw packet across a row end", tga_file(10, 2, 2, 24, bytes({0}) + stored({A}) + bytes({2}) +
                                                                  stored({B, C, D})),
         rgba({C, D, A, B})},
        {"run packets in a top-left file fill downwards", tga_file(10, 2, 2, 24, bytes({0x82}) + stored({A}) +
                                                                        bytes({0}) + stored({B}), 0x20),
         rgba({A, A, A, B})},
        // The last row fills inside the packet: what is left of it is not read.
        {"decoding ends inside a packet", tga_file(10, 1, 2, 24, bytes({0x85}) + stored({B}) + bytes({0xFF})),
         rgba({B, B})},
        {"packet of 128 pixels", tga_file(10, 64, 2, 32, bytes({0xFF}) + stored({{9, 8, 7, 6}}, 32), 8),
         [] {
             std::vector<uint8_t> v;
             // The single packet covers both rows of 64 with one colour, so row order has no
             // bearing on this case.
             for (int i = 0; i < 128; i++) v.insert(v.end(), {9, 8, 7, 6});
             return v;
         }()},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.file);
        ASSERT_EQ(d.status, TGA_OK);
        EXPECT_EQ(d.rgba, c.expected);
    }
}

TEST(TgaDecode, MissingBytesReadAsWhite) {
    // Bytes past the end read as 255, alpha included.
    const Px W = {255, 255, 255, 255};
    // A short file is still accepted. Half a pixel supplies blue 30 and green 20, so just red
    // becomes 255. In the run-length case 0x81 gives two pixels of A; the next packet byte then
    // reads as 255, a run of 128 whose colour bytes are 255 too, and it fills the top row.
    struct {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Bottom row stored first, so the missing pixels are the top row's.
        {"uncompressed", tga_file(2, 2, 2, 24, stored({A, B})), rgba({W, W, A, B})},
        {"half a pixel", tga_file(2, 1, 1, 24, bytes({30, 20})), rgba({{255, 20, 30, 255}})},
        {"run-length", tga_file(10, 2, 2, 24, bytes({0x81}) + stored({A})), rgba({W, W, A, A})},
        {"32-bit alpha too", tga_file(2, 1, 1, 32, {}, 8), rgba({W})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.file);
        ASSERT_EQ(d.status, TGA_OK);
        EXPECT_EQ(d.rgba, c.expected);
    }
}

TEST(TgaDecode, RefusalsCarryTheirFlags) {
    // The flags are independent and the match is exact. The five-byte header still contains type
    // 2, so its depth, read as 255, is the sole complaint; in an empty file the type reads as 255
    // as well and both flags are due. A colour map alongside type 2 is reported under the depth
    // flag.
    struct {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t status;
    } cases[] = {
        {"colour-mapped type 1", tga_file(1, 2, 2, 8, {}, 0, 0, 1), TGA_UNSUPPORTED_TYPE | TGA_UNSUPPORTED_DEPTH},
        {"grey type 3", tga_file(3, 2, 2, 24, {}), TGA_UNSUPPORTED_TYPE},
        {"16 bits", tga_file(2, 2, 2, 16, {}), TGA_UNSUPPORTED_DEPTH},
        {"colour map with type 2", tga_file(2, 2, 2, 24, {}, 0, 0, 1), TGA_UNSUPPORTED_DEPTH},
        {"header cut short reads 255s", bytes({0, 0, 2, 0, 0}), TGA_UNSUPPORTED_DEPTH},
        {"empty file", {}, TGA_UNSUPPORTED_TYPE | TGA_UNSUPPORTED_DEPTH},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.file);
        EXPECT_EQ(d.status, c.status);
        EXPECT_TRUE(d.rgba.empty());
        // These refusals report no size, even where the header carries a valid 2 x 2.
        EXPECT_EQ(d.width, 0);
    }
}

TEST(TgaDecode, SizesAtTheEdges) {
    // 65535 x 65535 x 4 bytes is far above the allocation limit: refused, size still reported.
    TgaImage img;
    // The largest size the 16-bit fields can hold, about 16 GiB of pixels.
    std::vector<uint8_t> huge = tga_file(10, 65535, 65535, 32, {});
    EXPECT_EQ(tga_decode(huge.data(), huge.size(), &img), TGA_NO_MEMORY);
    EXPECT_EQ(img.rgba, nullptr);
    EXPECT_EQ(img.width, 65535);
    EXPECT_EQ(img.height, 65535);

    // A zero width or height is refused with no picture, whatever packets follow; the size is kept.
    for (const auto& size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        // Covers the uncompressed and the run-length path. For type 10 the body is a run of six
        // pixels, which must not be written anywhere when there is no picture to hold them.
        for (uint8_t type : {2, 10}) {
            std::vector<uint8_t> zero = tga_file(type, size.first, size.second, 24, bytes({0x85, 1, 2, 3}));
            EXPECT_EQ(tga_decode(zero.data(), zero.size(), &img), TGA_EMPTY) << size.first << " x " << size.second;
            EXPECT_EQ(img.rgba, nullptr);
            // img is reused across the loop, so these checks also show that each call replaces the
            // size left by the one before.
            EXPECT_EQ(img.width, size.first);
            EXPECT_EQ(img.height, size.second);
        }
    }

    // Armed before the file is built, so the test relies on the vector's own allocations not being
    // counted; the first counted one is the decoder's.
    mem_fail_nth(1);
    std::vector<uint8_t> small = tga_file(2, 1, 1, 24, stored({A}));
    EXPECT_EQ(tga_decode(small.data(), small.size(), &img), TGA_NO_MEMORY);
    EXPECT_EQ(img.rgba, nullptr);
}

TEST(TgaDecode, ReadFromFile) {
    const TempDir temp;
    const std::string path = temp.file("tga_read_test.tga");
    std::vector<uint8_t> f = tga_file(2, 1, 1, 24, stored({B}));
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(f.data(), 1, f.size(), fp);
    // The file has to be closed, and so flushed, before tga_read opens it.
    std::fclose(fp);
    TgaImage img;
    ASSERT_EQ(tga_read(path.c_str(), &img), TGA_OK);
    // A picture of one pixel is exactly four bytes, which bounds the range copied here.
    EXPECT_EQ(std::vector<uint8_t>(img.rgba, img.rgba + 4), rgba({B}));
    mem_free(img.rgba);
    // img.rgba was freed just above, so the null expected after this call shows that a failed open
    // clears the old pointer. It has a status of its own, apart from the format flags.
    EXPECT_EQ(tga_read((path + ".missing").c_str(), &img), TGA_CANNOT_OPEN);
    EXPECT_EQ(img.rgba, nullptr);
}

} // namespace
