// Writes one test card in every image kind and variant the viewer reads, for Open Skin to show:
// PCX (even and odd width), Targa (types 2 and 10, 24 and 32 bits, both origins), BMP (24 and
// 32 bits, bottom-up and top-down), JPEG and PNG (RGBA, palette with transparency, 16-bit RGB
// interlaced).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool_support.h"

namespace {

// The card is drawn in palette indices so that the PCX and the true-colour files show the same
// picture. The top edge is red, the bottom edge blue and a white arrow in the upper left points
// up, so a card shown upside down or mirrored is plain to see.
constexpr uint8_t CARD_BLACK = 0;
constexpr uint8_t CARD_WHITE = 1;
constexpr uint8_t CARD_RED = 2;
constexpr uint8_t CARD_BLUE = 3;
constexpr uint8_t CARD_BARS = 8;      // 8 bar colours
constexpr uint8_t CARD_GRADIENT = 16; // 240 gradient steps

std::vector<uint8_t> card_palette() {
    std::vector<uint8_t> p(768, 0);
    auto set = [&](int i, int r, int g, int b) {
        p[3 * i] = static_cast<uint8_t>(r);
        p[3 * i + 1] = static_cast<uint8_t>(g);
        p[3 * i + 2] = static_cast<uint8_t>(b);
    };
    set(CARD_WHITE, 255, 255, 255);
    set(CARD_RED, 230, 30, 30);
    set(CARD_BLUE, 30, 60, 230);
    const int bars[8][3] = {{255, 255, 255}, {255, 230, 0},  {0, 220, 230}, {0, 210, 0},
                            {230, 0, 220},   {230, 20, 20},  {20, 40, 230}, {20, 20, 20}};
    for (int i = 0; i < 8; i++) set(CARD_BARS + i, bars[i][0], bars[i][1], bars[i][2]);
    for (int i = 0; i < 240; i++) {
        double h = i / 240.0 * 6.0;
        double f = h - std::floor(h);
        int sector = static_cast<int>(h);
        double r = 0, g = 0, b = 0;
        switch (sector) {
        case 0: r = 1, g = f; break;
        case 1: r = 1 - f, g = 1; break;
        case 2: g = 1, b = f; break;
        case 3: g = 1 - f, b = 1; break;
        case 4: r = f, b = 1; break;
        default: r = 1, b = 1 - f; break;
        }
        set(CARD_GRADIENT + i, static_cast<int>(40 + 200 * r), static_cast<int>(40 + 200 * g),
            static_cast<int>(40 + 200 * b));
    }
    return p;
}

std::vector<uint8_t> card_indices(int width, int height) {
    std::vector<uint8_t> idx(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint8_t v;
            double fy = static_cast<double>(y) / height;
            if (y < height / 12) {
                v = CARD_RED;
            } else if (y >= height - height / 12) {
                v = CARD_BLUE;
            } else if (fy < 0.5) {
                // Colour bars on the right half; the arrow on the left.
                v = x >= width / 2 ? static_cast<uint8_t>(CARD_BARS + (x - width / 2) * 8 / (width - width / 2))
                                   : CARD_BLACK;
                int cx = width / 4, top = height / 8, bottom = height * 7 / 16;
                int half = (y - top) * (width / 6) / (bottom - top > 0 ? bottom - top : 1);
                bool head = y >= top && y < top + (bottom - top) / 2 && x >= cx - half && x <= cx + half;
                bool shaft = y >= top + (bottom - top) / 2 && y < bottom && x >= cx - width / 24 && x <= cx + width / 24;
                if (x < width / 2 && (head || shaft)) v = CARD_WHITE;
            } else if (fy < 0.75) {
                v = static_cast<uint8_t>(CARD_GRADIENT + x * 240 / width);
            } else {
                bool check = ((x * 8 / width) + (y * 16 / height)) & 1;
                v = check ? CARD_WHITE : CARD_BLACK;
            }
            if (x == 0 || x == width - 1) v = CARD_WHITE;
            idx[static_cast<size_t>(y) * width + x] = v;
        }
    }
    return idx;
}

std::vector<uint8_t> to_rgba(const std::vector<uint8_t>& idx, const std::vector<uint8_t>& palette) {
    std::vector<uint8_t> rgba(idx.size() * 4);
    for (size_t i = 0; i < idx.size(); i++) {
        rgba[4 * i] = palette[3 * idx[i]];
        rgba[4 * i + 1] = palette[3 * idx[i] + 1];
        rgba[4 * i + 2] = palette[3 * idx[i] + 2];
        rgba[4 * i + 3] = static_cast<uint8_t>(128 + (i % 128)); // decoded, never shown
    }
    return rgba;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_images <folder>\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    const int w = 128, h = 128;
    std::vector<uint8_t> palette = card_palette();
    std::vector<uint8_t> idx = card_indices(w, h);
    std::vector<uint8_t> rgba = to_rgba(idx, palette);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
    // An odd width: PCX rows are padded to an even length, so this one has a padding byte per row.
    const int odd_w = 127, odd_h = 96;
    std::vector<uint8_t> odd_idx = card_indices(odd_w, odd_h);
    // The PNG samples: the RGBA bytes as they are, the indices with the palette (black see-through),
    // and RGB widened to 16 bits (v * 257, which scales back to v exactly).
    const std::vector<uint16_t> png_rgba(rgba.begin(), rgba.end());
    const std::vector<uint16_t> png_indices(idx.begin(), idx.end());
    std::vector<uint16_t> png_rgb16;
    for (uint8_t v : rgb) png_rgb16.push_back(static_cast<uint16_t>(v * 257));
    const FixturePng palette_png = {.color_type = 3, .palette = palette, .transparent = {0, 200}};

    struct Out {
        const char* name;
        std::vector<uint8_t> bytes;
    } outs[] = {
        {"skin_test.pcx", fixture_encode_pcx(idx.data(), w, h, palette.data())},
        {"skin_test_odd.pcx", fixture_encode_pcx(odd_idx.data(), odd_w, odd_h, palette.data())},
        {"skin_test_raw24.tga", fixture_encode_tga(rgba.data(), w, h, 24, false, false)},
        {"skin_test_raw32_top.tga", fixture_encode_tga(rgba.data(), w, h, 32, false, true)},
        {"skin_test_rle24.tga", fixture_encode_tga(rgba.data(), w, h, 24, true, false)},
        {"skin_test_rle32_top.tga", fixture_encode_tga(rgba.data(), w, h, 32, true, true)},
        {"skin_test_24.bmp", fixture_encode_bmp(rgba.data(), w, h, 24, false)},
        {"skin_test_32.bmp", fixture_encode_bmp(rgba.data(), w, h, 32, false)},
        {"skin_test_topdown.bmp", fixture_encode_bmp(rgba.data(), w, h, 24, true)},
        {"skin_test.jpg", fixture_encode_jpeg(rgb.data(), w, h, {.quality = 92})},
        {"skin_test_rgba.png", fixture_encode_png(png_rgba.data(), w, h)},
        {"skin_test_palette.png", fixture_encode_png(png_indices.data(), w, h, palette_png)},
        {"skin_test_rgb16_interlaced.png",
         fixture_encode_png(png_rgb16.data(), w, h, {.color_type = 2, .bit_depth = 16, .interlaced = true})},
    };
    for (const Out& o : outs) {
        if (o.bytes.empty() || !tool_write_file(dir + o.name, o.bytes)) {
            std::fprintf(stderr, "gen_images: cannot write %s%s\n", dir.c_str(), o.name);
            return 1;
        }
    }
    return 0;
}
