// PNG output: what we encode must decode to the same pixels (ImageMagick reads it back).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/mem.h"
#include "formats/png_encode.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives every pixel its own mix of channels, so swapped channels, rows or columns show up in the
// comparison. At 7 x 5 the red and green bytes reach 240 without wrapping, while alpha does wrap
// at the far corner: (6 + 4) * 30 = 300 is stored as 44.
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 40);
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>((x + y) * 30);
        }
    return px;
}

// The pixels ImageMagick decodes from a PNG, as RGBA bytes.
std::vector<uint8_t> decode_with_convert(const std::string& png, int w, int h) {
    const std::string raw = png + ".rgba";
    const std::string cmd = "convert '" + png + "' -depth 8 rgba:'" + raw + "' 2>/dev/null";
    // Each failure on the way back returns an empty vector, which the caller asserts against
    // before it indexes the bytes.
    if (std::system(cmd.c_str()) != 0) return {};
    FileData f;
    if (file_read_all(raw.c_str(), &f) != FILE_READ_OK) return {};
    std::vector<uint8_t> out(f.data, f.data + f.size);
    // The bytes are copied into out first, because this releases the buffer that f.data points to.
    file_data_free(&f);
    if (out.size() != static_cast<size_t>(w) * h * 4) return {};
    return out;
}

} // namespace

TEST(PngEncode, RoundTripsWithAndWithoutAlphaAtEitherEffort) {
    const TempDir temp;
    const std::string dir = temp.path.string();
    ASSERT_FALSE(dir.empty());
    const int w = 7, h = 5;
    const std::vector<uint8_t> px = pattern(w, h);
    for (int k = 0; k < 4; k++) {
        // The low bit of k picks alpha and the high bit the effort: 0 is small with alpha, 1 small
        // without, 2 fast with alpha, 3 fast without.
        const bool alpha = k % 2 == 0;
        const PngEffort effort = k < 2 ? PNG_EFFORT_SMALL : PNG_EFFORT_FAST;
        SCOPED_TRACE(effort == PNG_EFFORT_FAST ? "fast" : "small");
        PngBuffer png;
        ASSERT_TRUE(png_encode_rgba(px.data(), w, h, w * 4, alpha, &png, effort));
        const std::string path = dir + "/" + std::to_string(k) + ".png";
        ASSERT_TRUE(file_write_all(path.c_str(), png.data, png.size));
        mem_free(png.data);
        const std::vector<uint8_t> back = decode_with_convert(path, w, h);
        ASSERT_FALSE(back.empty());
        for (size_t i = 0; i < px.size(); i++) {
            // Every fourth byte is alpha. Without alpha it is not stored, so the decoder must fill
            // in 255 whatever the source held.
            const uint8_t want = (!alpha && i % 4 == 3) ? 255 : px[i];
            ASSERT_EQ(back[i], want) << "byte " << i << (alpha ? " rgba" : " rgb");
        }
    }
}

TEST(PngEncode, RefusesEmptyAndOversizedImages) {
    uint8_t px[4] = {};
    PngBuffer png;
    EXPECT_FALSE(png_encode_rgba(px, 0, 1, 4, true, &png));
    EXPECT_FALSE(png_encode_rgba(px, 1, 0, 4, true, &png));
    // The stride matches the width here, so the width alone has to cause the refusal, and before
    // any pixel is read: px holds a single pixel.
    EXPECT_FALSE(png_encode_rgba(px, 70000, 1, 70000 * 4, true, &png));
    EXPECT_FALSE(png_encode_rgba(px, 1, 1, 2, true, &png)); // stride shorter than a row
    EXPECT_EQ(png.data, nullptr);
}

TEST(FileWriteAll, ReplacesWholeAndRefusesAMissingFolder) {
    const TempDir temp;
    const std::string dir = temp.path.string();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/out.bin";
    const uint8_t a[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(file_write_all(path.c_str(), a, sizeof a));
    const uint8_t b[] = {9};
    // One byte over five: a write that did not replace the whole file would leave a size of 5.
    ASSERT_TRUE(file_write_all(path.c_str(), b, sizeof b));
    FileData f;
    ASSERT_EQ(file_read_all(path.c_str(), &f), FILE_READ_OK);
    EXPECT_EQ(f.size, 1u);
    EXPECT_EQ(f.data[0], 9);
    file_data_free(&f);
    EXPECT_FALSE(file_write_all((dir + "/no/such/folder/x.bin").c_str(), a, sizeof a));
    // Counts the entries left in the folder. Just out.bin may remain after two good writes and a
    // refused one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
}
