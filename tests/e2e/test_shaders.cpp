// The real viewer drawing MD3 surfaces by shader scripts like the games': a panel with a pulsing,
// scrolling glow, alpha-tested leaves and a chrome plate, photographed with "Shader &Effects" on
// (as it starts) and off. The pictures are kept as PNG files in the build folder.
#include "tests/support/e2e_support.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/mem.h"
#include "formats/png_encode.h"
#include "tests/support/shader_scene.h"
#include "tests/support/temp_dir.h"

namespace {

using shader_scene::Quad;
using shader_scene::Rgba;

const char* const script = R"(// the kinds of effect the games' models use most
models/fx/glow
{
    {
        map models/fx/panel.tga
    }
    {
        map models/fx/glowmask.tga
        blendFunc add
        rgbGen wave sin 0.75 0.25 0 0.5
        tcMod scroll 0 0.5
    }
}
models/fx/leaves
{
    cull none
    {
        map models/fx/leaves.tga
        alphaFunc GE128
        depthWrite
    }
}
models/fx/chrome
{
    {
        map models/fx/sky.tga
        tcGen environment
    }
    {
        map models/fx/panel.tga
        blendFunc filter
    }
}
)";

// The game folder: the three quads side by side and their images.
bool write_game(const std::filesystem::path& game) {
    using shader_scene::pattern_tga;
    using shader_scene::write_bytes;
    const auto panel = pattern_tga(64, 64, [](int x, int y) {
        const bool rivet = (x % 32 - 16) * (x % 32 - 16) + (y % 32 - 16) * (y % 32 - 16) < 9;
        const uint8_t v = static_cast<uint8_t>(rivet ? 230 : 140 + (x + y) % 16 * 3);
        return Rgba{v, v, static_cast<uint8_t>(v + (rivet ? 0 : 20)), 255};
    });
    const auto glowmask = pattern_tga(64, 64, [](int, int y) {
        const bool line = y % 16 < 4;
        return line ? Rgba{255, 140, 20, 255} : Rgba{0, 0, 0, 255};
    });
    const auto leaves = pattern_tga(64, 64, [](int x, int y) {
        const int dx = x % 32 - 16, dy = y % 32 - 16;
        const bool leaf = dx * dx / 2 + dy * dy < 150;
        return leaf ? Rgba{40, static_cast<uint8_t>(150 + dy * 4), 30, 255} : Rgba{255, 0, 255, 0};
    });
    const auto sky = pattern_tga(64, 64, [](int, int y) {
        if (y < 32) return Rgba{static_cast<uint8_t>(60 + y * 4), static_cast<uint8_t>(120 + y * 3), 250, 255};
        return Rgba{static_cast<uint8_t>(120 - (y - 32) * 2), static_cast<uint8_t>(80 - (y - 32)), 40, 255};
    });
    // The chrome plate's corners lean outwards, so that its reflection changes across it.
    const uint16_t lean[4] = {168 << 8 | 88, 216 << 8 | 88, 216 << 8 | 40, 168 << 8 | 40};
    const std::vector<Quad> quads = {
        {.name = "glow", .shader = "models/fx/glow", .x0 = -40, .z0 = -20, .x1 = -16, .z1 = 20},
        {.name = "leaves", .shader = "models/fx/leaves", .x0 = -12, .z0 = -20, .x1 = 12, .z1 = 20},
        {.name = "chrome", .shader = "models/fx/chrome", .x0 = 16, .z0 = -20, .x1 = 40, .z1 = 20,
         .corner_normals = {lean[0], lean[1], lean[2], lean[3]}},
    };
    const std::filesystem::path fx = game / "models/fx";
    return write_bytes(fx / "panel.tga", panel) && write_bytes(fx / "glowmask.tga", glowmask) &&
           write_bytes(fx / "leaves.tga", leaves) && write_bytes(fx / "sky.tga", sky) &&
           shader_scene::write_text(game / "scripts/fx.shader", script) &&
           write_bytes(fx / "shaders.md3", shader_scene::quads_md3(quads));
}

bool write_png(const std::string& path, const E2eImage& image) {
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        rgba.insert(rgba.end(), {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2], 255});
    PngBuffer png{};
    if (!png_encode_rgba(rgba.data(), image.width, image.height, image.width * 4, false, &png)) return false;
    const bool ok = file_write_all(path.c_str(), png.data, png.size);
    mem_free(png.data);
    return ok;
}

// Pixels of a column band [x0, x1) of the middle rows that are the background grey.
long background_pixels(const E2eImage& image, int x0, int x1) {
    long n = 0;
    for (int y = image.height / 2 - 20; y < image.height / 2 + 20; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = image.at(x, y);
            n += std::abs(p[0] - 85) < 4 && std::abs(p[1] - 85) < 4 && std::abs(p[2] - 85) < 4;
        }
    return n;
}

class Shaders : public E2eTest {};

} // namespace

TEST_F(Shaders, GlowLeavesAndChromeWithTheEffectsOnAndOff) {
    TempDir folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path game = folder.path / "game";
    ASSERT_TRUE(write_game(game));
    ASSERT_TRUE(e2e_start(&app, {(game / "models/fx/shaders.md3").string()}));
    ASSERT_TRUE(e2e_focus(&app));
    e2e_sleep_ms(800);
    E2eImage on, on_later, off;
    ASSERT_TRUE(e2e_view_shot(&app, &on, "effects_on"));
    e2e_sleep_ms(700);
    ASSERT_TRUE(e2e_view_shot(&app, &on_later, "effects_on_later"));
    ASSERT_TRUE(e2e_menu("v", "e"));
    e2e_sleep_ms(800);
    ASSERT_TRUE(e2e_view_shot(&app, &off, "effects_off"));

    const std::string out = std::string(SORVA_BINARY_DIR) + "/shader_shots";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(write_png(out + "/effects_on.png", on));
    EXPECT_TRUE(write_png(out + "/effects_on_later.png", on_later));
    EXPECT_TRUE(write_png(out + "/effects_off.png", off));

    // The three quads' columns: the leaves' gaps show the background only with the effects on;
    // the glow moves between two frames while nothing plays; the switch changes every quad.
    const int w = on.width;
    auto band = [&](double x0, double x1) { return std::pair<int, int>{static_cast<int>(w * x0), static_cast<int>(w * x1)}; };
    const auto glow = band(0.12, 0.30), leaves = band(0.42, 0.58), chrome = band(0.70, 0.88);
    EXPECT_GT(background_pixels(on, leaves.first, leaves.second), 100);
    EXPECT_EQ(background_pixels(off, leaves.first, leaves.second), 0);
    auto differs = [&](const E2eImage& a, const E2eImage& b, std::pair<int, int> cols) {
        long n = 0;
        for (int y = a.height / 2 - 20; y < a.height / 2 + 20; y++)
            for (int x = cols.first; x < cols.second; x++)
                for (int c = 0; c < 3; c++)
                    if (std::abs(a.at(x, y)[c] - b.at(x, y)[c]) > 8) {
                        n++;
                        break;
                    }
        return n;
    };
    EXPECT_GT(differs(on, on_later, glow), 50);
    EXPECT_GT(differs(on, off, glow), 50);
    EXPECT_GT(differs(on, off, chrome), 50);

    ASSERT_TRUE(e2e_key("x"));
    EXPECT_TRUE(e2e_wait_exit(&app, 10000));
}
