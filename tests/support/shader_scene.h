// A small Quake 3 game folder for the shader drawing: flat MD3 quads facing the eye (or away from
// it), solid and striped Targa images with alpha, and a script, for the gl tests, the benchmark
// and the screenshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/fixture_images.h"
#include "tools/fixture_models.h"

namespace shader_scene {

// The packed normal (latitude << 8 | longitude, 256 steps to a turn) towards the eye of the
// frame at rest: -y in model space.
constexpr uint16_t NORMAL_TO_EYE = 192 << 8 | 64;

// A quad in the plane y = `y` (model units, z up; the frame's eye looks along +y), x and z
// between the corners, s running with x and t against z.
struct Quad {
    std::string name;   // the surface's mesh name
    std::string shader; // its first shader name
    float x0 = -60, z0 = -60, x1 = 60, z1 = 60;
    float y = 0;
    bool facing_eye = true;           // wound so that the eye sees its front face
    uint16_t normal = NORMAL_TO_EYE; // every vertex's, unless corner_normals has four
    std::vector<uint16_t> corner_normals = {}; // lower left, lower right, upper right, upper left
};

// One frame, one surface per quad.
inline std::vector<uint8_t> quads_md3(const std::vector<Quad>& quads) {
    FixtureMd3 m;
    m.name = "models/fx/quads.md3";
    m.frames.push_back({{-60, -60, -60}, {60, 60, 60}, {0, 0, 0}, 90.0f, "frame0"});
    for (const Quad& q : quads) {
        FixtureMd3Surface& s = m.surfaces.emplace_back();
        s.name = q.name;
        s.shaders = {{q.shader, 0}};
        // Corners: lower left, lower right, upper right, upper left as the eye sees them; the
        // viewer culls GL's front faces, so a face towards the eye is wound clockwise.
        s.triangles = q.facing_eye ? std::vector<int32_t>{0, 3, 2, 0, 2, 1} : std::vector<int32_t>{0, 1, 2, 0, 2, 3};
        s.st = {0, 1, 1, 1, 1, 0, 0, 0};
        auto v = [&](float x, float z, size_t corner) {
            const uint16_t n = q.corner_normals.size() == 4 ? q.corner_normals[corner] : q.normal;
            return FixtureMd3Vertex{static_cast<int16_t>(x * 64), static_cast<int16_t>(q.y * 64),
                                    static_cast<int16_t>(z * 64), n};
        };
        s.frames.push_back({v(q.x0, q.z0, 0), v(q.x1, q.z0, 1), v(q.x1, q.z1, 2), v(q.x0, q.z1, 3)});
    }
    return fixture_md3(m);
}

struct Rgba {
    uint8_t r, g, b, a;
};

// A 32-bit Targa of w x h texels, texel (x, y) counted from the top left given by `texel`.
template <typename Texel>
std::vector<uint8_t> pattern_tga(int w, int h, Texel texel) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const Rgba c = texel(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return fixture_encode_tga(rgba.data(), w, h, 32, false, false);
}

// `colors.size()` stripes, each 16 texels across and 4 along: vertical ones (s picks the colour)
// or horizontal ones, the first at the top (t 0). A stripe keeps its exact value under linear
// filtering away from its edges.
inline std::vector<uint8_t> stripes_tga(const std::vector<Rgba>& colors, bool horizontal = false) {
    const int n = static_cast<int>(colors.size());
    return pattern_tga(horizontal ? 4 : 16 * n, horizontal ? 16 * n : 4, [&](int x, int y) {
        return colors[static_cast<size_t>((horizontal ? y : x) / 16)];
    });
}

inline bool write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline bool write_text(const std::filesystem::path& path, const std::string& text) {
    return write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace shader_scene
