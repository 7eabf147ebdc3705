// Our decoders against files written by ImageMagick: the same pictures saved as PCX, Targa (types
// 2 and 10, 24 and 32 bits, both origins), BMP (24 and 32 bits, both row orders) and JPEG must
// decode to the same pixels (JPEG: the same as libjpeg-turbo's own decode). The bytes convert
// writes are checked first, so a variant that it did not write is reported, not trusted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "base/file.h"
#include "base/mem.h"
#include "formats/bmp_decode.h"
#include "formats/jpg_decode.h"
#include "formats/pcx_decode.h"
#include "formats/tga_decode.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/jpeg_reference.h"

namespace {

struct Picture {
    std::string name;
    int width, height;
    std::vector<uint8_t> rgba; // top row first
};

// Fewer than 256 colours (so a palette PCX is lossless) and more than 16 (so it is an 8-bit one),
// with flat stretches long enough for runs of 63+ (PCX) and 128 (Targa) that cross row ends.
Picture make_picture(const char* name, int width, int height) {
    Picture p{name, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint8_t* px = &p.rgba[(static_cast<size_t>(y) * width + x) * 4];
            int band = (y / 4) % 3;
            int k = band == 0 ? (x / 5 + y) % 40 : band == 1 ? 41 : ((x * 7) ^ (y * 3)) % 40;
            px[0] = static_cast<uint8_t>(k * 6);
            px[1] = static_cast<uint8_t>(255 - k * 5);
            px[2] = static_cast<uint8_t>((k * 97) & 255);
            px[3] = static_cast<uint8_t>(1 + (x * 37 + y * 11) % 255);
        }
    }
    return p;
}

class ImageOracle : public testing::Test {
protected:
    TempDir temp;
    std::string dir = temp.path.string();

    void SetUp() override {
        FILE* f = popen("convert -version 2>/dev/null", "r");
        std::string version;
        if (f) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, f)) version += buf;
            pclose(f);
        }
        if (version.find("ImageMagick") == std::string::npos) {
            GTEST_SKIP() << "ImageMagick's convert is not installed (Debian package imagemagick)";
        }
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
    }

    // Writes the picture as PPM (opaque) or PAM (with alpha) for convert to read.
    std::string write_source(const Picture& p, bool alpha) {
        std::string path = dir + "/" + p.name + (alpha ? ".pam" : ".ppm");
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return path;
        if (alpha) {
            std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", p.width,
                         p.height);
            std::fwrite(p.rgba.data(), 1, p.rgba.size(), f);
        } else {
            std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
            for (size_t i = 0; i < p.rgba.size(); i += 4) std::fwrite(&p.rgba[i], 1, 3, f);
        }
        std::fclose(f);
        return path;
    }

    // Runs convert on the source and returns the bytes of the file it wrote; out is
    // "FORMAT:name", the format prefix keeping convert from guessing by extension.
    std::vector<uint8_t> convert(const std::string& source, const std::string& options, const std::string& out) {
        size_t colon = out.find(':');
        std::string path = dir + "/" + out.substr(colon + 1);
        std::string cmd = "convert '" + source + "' " + options + " '" + out.substr(0, colon + 1) + path + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::vector<uint8_t> bytes;
        FileData fd;
        if (file_read_all(path.c_str(), &fd) == FILE_READ_OK) {
            bytes.assign(fd.data, fd.data + fd.size);
            file_data_free(&fd);
        }
        return bytes;
    }
};

std::vector<uint8_t> rgb_of(const Picture& p) {
    std::vector<uint8_t> o;
    for (size_t i = 0; i < p.rgba.size(); i += 4) o.insert(o.end(), &p.rgba[i], &p.rgba[i] + 3);
    return o;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(ImageOracle, PcxPalette) {
    for (const Picture& p : {make_picture("card", 37, 23), make_picture("wide", 130, 64)}) {
        SCOPED_TRACE(p.name);
        std::vector<uint8_t> f = convert(write_source(p, false), "-type Palette", "PCX:" + p.name + ".pcx");
        ASSERT_GT(f.size(), 128u + 769u);
        ASSERT_EQ(f[3], 8) << "convert did not write 8 bits a pixel";
        ASSERT_EQ(f[65], 1) << "convert did not write one plane";
        ASSERT_EQ(f[f.size() - 769], 12) << "convert wrote no trailing palette";
        PcxImage img;
        ASSERT_EQ(pcx_decode(f.data(), f.size(), &img), PCX_OK);
        EXPECT_EQ(img.width, p.width);
        EXPECT_EQ(img.height, p.height);
        EXPECT_EQ(std::vector<uint8_t>(img.rgb, img.rgb + static_cast<size_t>(p.width) * p.height * 3), rgb_of(p));
        mem_free(img.rgb);
    }
}

TEST_F(ImageOracle, TargaEveryVariant) {
    // convert keeps the rows in picture order and only records the orientation, so a true
    // bottom-left file is the flipped picture written with the default descriptor.
    struct Variant {
        const char* name;
        bool alpha, rle, top_left;
    } variants[] = {
        {"type 2, 24 bits, bottom-left", false, false, false}, {"type 2, 24 bits, top-left", false, false, true},
        {"type 2, 32 bits, bottom-left", true, false, false},  {"type 2, 32 bits, top-left", true, false, true},
        {"type 10, 24 bits, bottom-left", false, true, false}, {"type 10, 24 bits, top-left", false, true, true},
        {"type 10, 32 bits, bottom-left", true, true, false},  {"type 10, 32 bits, top-left", true, true, true},
    };
    for (const Picture& p : {make_picture("card", 37, 23), make_picture("wide", 130, 64), make_picture("thin", 3, 5)}) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(p.name + ", " + v.name);
            std::string options = std::string(v.rle ? "-compress RLE" : "-compress None") +
                                  (v.top_left ? " -orient TopLeft" : " -flip");
            std::vector<uint8_t> f = convert(write_source(p, v.alpha), options, "TGA:" + p.name + ".tga");
            ASSERT_GT(f.size(), 19u);
            ASSERT_EQ(f[1], 0);
            ASSERT_EQ(f[2], v.rle ? 10 : 2) << "image type";
            ASSERT_EQ(f[16], v.alpha ? 32 : 24) << "pixel size";
            ASSERT_EQ((f[17] & 0x20) != 0, v.top_left) << "origin bit";
            // The first stored pixel (after a packet header for type 10) is the picture's top-left
            // or bottom-left one, as the origin bit says.
            size_t first = 18u + f[0] + (v.rle ? 1 : 0);
            const uint8_t* want = &p.rgba[(v.top_left ? 0 : static_cast<size_t>(p.height - 1) * p.width) * 4];
            ASSERT_EQ(f[first], want[2]);
            ASSERT_EQ(f[first + 1], want[1]);
            ASSERT_EQ(f[first + 2], want[0]);

            TgaImage img;
            ASSERT_EQ(tga_decode(f.data(), f.size(), &img), TGA_OK);
            EXPECT_EQ(img.width, p.width);
            EXPECT_EQ(img.height, p.height);
            std::vector<uint8_t> got(img.rgba, img.rgba + p.rgba.size());
            mem_free(img.rgba);
            if (v.alpha) {
                EXPECT_EQ(got, p.rgba);
            } else {
                Picture opaque = p;
                for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
                EXPECT_EQ(got, opaque.rgba);
            }
        }
    }
}

// The picture as the decoder hands it over: B, G, R rows padded to 4 bytes, top row first.
std::vector<uint8_t> bgr_rows(const Picture& p) {
    size_t stride = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> o(stride * p.height, 0);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            for (int c = 0; c < 3; c++)
                o[y * stride + x * 3 + c] = p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 2 - c];
    return o;
}

// convert has no top-down writer: the top-down file is its bottom-up one with the rows reversed
// and the height negated.
std::vector<uint8_t> to_top_down(const std::vector<uint8_t>& f) {
    std::vector<uint8_t> o = f;
    uint32_t offset = u32(f, 10);
    int32_t width = static_cast<int32_t>(u32(f, 18)), height = static_cast<int32_t>(u32(f, 22));
    uint32_t bits = f[28] | (f[29] << 8);
    size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
    for (int r = 0; r < height; r++)
        std::copy(f.begin() + offset + r * stride, f.begin() + offset + (r + 1) * stride,
                  o.begin() + offset + (height - 1 - r) * stride);
    uint32_t neg = static_cast<uint32_t>(-height);
    for (int i = 0; i < 4; i++) o[22 + i] = static_cast<uint8_t>(neg >> (8 * i));
    return o;
}

TEST_F(ImageOracle, BitmapEveryVariant) {
    struct Variant {
        const char* name;
        bool alpha;
        const char* options;
        const char* format;
        uint32_t compression;
    } variants[] = {
        {"24 bits", false, "", "BMP3", 0},
        {"32 bits, BI_RGB", true, "-define bmp3:alpha=true", "BMP3", 0},
        {"32 bits, bit fields", true, "", "BMP", 3},
    };
    for (const Picture& p : {make_picture("card", 37, 23), make_picture("thin", 3, 5)}) {
        for (const Variant& v : variants) {
            std::vector<uint8_t> bottom_up =
                convert(write_source(p, v.alpha), v.options, std::string(v.format) + ":" + p.name + ".bmp");
            ASSERT_GT(bottom_up.size(), 54u);
            ASSERT_EQ(bottom_up[28], v.alpha ? 32 : 24) << v.name << ": bit count";
            ASSERT_EQ(u32(bottom_up, 30), v.compression) << v.name << ": compression";
            ASSERT_EQ(static_cast<int32_t>(u32(bottom_up, 22)), p.height) << v.name << ": bottom-up height";
            if (v.compression == 3) {
                // Masks red, green, blue: the byte order B, G, R, A that the reader assumes.
                ASSERT_EQ(u32(bottom_up, 54), 0x00FF0000u);
                ASSERT_EQ(u32(bottom_up, 58), 0x0000FF00u);
                ASSERT_EQ(u32(bottom_up, 62), 0x000000FFu);
            }
            for (bool top_down : {false, true}) {
                SCOPED_TRACE(p.name + ", " + v.name + (top_down ? ", top-down" : ", bottom-up"));
                std::vector<uint8_t> f = top_down ? to_top_down(bottom_up) : bottom_up;
                BmpImage img;
                ASSERT_EQ(bmp_decode(f.data(), f.size(), &img), BMP_OK);
                EXPECT_EQ(img.width, p.width);
                EXPECT_EQ(img.height, top_down ? -p.height : p.height);
                std::vector<uint8_t> want = bgr_rows(p);
                ASSERT_EQ(static_cast<size_t>(img.rows) * img.row_bytes, want.size());
                EXPECT_EQ(std::vector<uint8_t>(img.bgr, img.bgr + want.size()), want);
                mem_free(img.bgr);
            }
        }
    }
}

TEST_F(ImageOracle, JpegAsLibjpegTurboDecodesIt) {
    const char* variants[] = {"-quality 92", "-quality 60 -sampling-factor 2x2", "-colorspace Gray",
                              "-interlace Plane"};
    for (const Picture& p : {make_picture("card", 37, 23), make_picture("wide", 250, 64)}) {
        for (const char* options : variants) {
            SCOPED_TRACE(p.name + ", " + options);
            std::vector<uint8_t> f = convert(write_source(p, false), options, "JPEG:" + p.name + ".jpg");
            ASSERT_GT(f.size(), 2u);
            ASSERT_EQ(f[0], 0xFF);
            ASSERT_EQ(f[1], 0xD8);
            int w = 0, h = 0;
            std::vector<uint8_t> want = jpeg_reference_decode(f, &w, &h);
            JpgImage img;
            ASSERT_EQ(jpg_decode(f.data(), f.size(), &img), JPG_OK);
            EXPECT_EQ(img.width, p.width);
            EXPECT_EQ(img.height, p.height);
            EXPECT_EQ(std::vector<uint8_t>(img.rgb, img.rgb + want.size()), want);
            mem_free(img.rgb);
        }
    }
}

} // namespace
