// A generated Quake 3 player of real size: legs, torso and head of about 3,500 triangles in all,
// 200 frames, each part with a 1024 x 1024 Targa skin, joined at "tag_torso" and "tag_head". The
// parts are grids wrapped into rippling tubes, and the tags turn and rise over the frames, so
// every frame differs from the one before.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fixture_bytes.h"
#include "tools/fixture_models.h"

namespace real_player {

enum { FRAMES = 200, SKIN_SIZE = 1024 };

struct Part {
    const char* file;     // "lower.md3", ...
    const char* surface;  // mesh name
    const char* tag;      // the tag it carries for the next part, or null
    int cols, rows;       // grid size: 2 (cols - 1)(rows - 1) triangles
    float radius, bottom, top; // tube, model units
};

inline const Part parts[3] = {
    {"lower.md3", "l_legs", "tag_torso", 26, 27, 9.0f, -24.0f, 0.0f},  // 1,300 triangles
    {"upper.md3", "u_torso", "tag_head", 30, 29, 11.0f, 0.0f, 20.0f}, // 1,624 triangles
    {"head.md3", "h_head", nullptr, 17, 20, 6.0f, 0.0f, 10.0f},       // 608 triangles
};

// One part as an MD3 file: one surface, `frames` frames (FRAMES for the player). The axes of its
// tag are `axis_length` long: 1 as most files have them, longer as some real files carry them.
inline std::vector<uint8_t> part_md3(const Part& p, int frames = FRAMES, float axis_length = 1.0f) {
    const float pi = 3.14159265f;
    FixtureMd3 m;
    m.name = std::string("models/players/real/") + p.file;
    for (int f = 0; f < frames; f++)
        m.frames.push_back({{-p.radius, -p.radius, p.bottom}, {p.radius, p.radius, p.top}, {0, 0, 0}, 30.0f,
                            "frame" + std::to_string(f)});
    for (int f = 0; f < frames && p.tag; f++) {
        const float yaw = 0.3f * std::sin(0.05f * f), c = axis_length * std::cos(yaw), s = axis_length * std::sin(yaw);
        m.tags.push_back({{p.tag, {0.0f, 0.0f, p.top + 0.5f * std::sin(0.1f * f)},
                           {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, axis_length}}}});
    }
    FixtureMd3Surface& surface = m.surfaces.emplace_back();
    surface.name = p.surface;
    surface.shaders = {{std::string("models/players/real/") + p.surface, 0}};
    // Wound clockwise as seen from outside, as the viewer (culling front faces) expects.
    for (int r = 0; r + 1 < p.rows; r++)
        for (int c = 0; c + 1 < p.cols; c++) {
            const int v = r * p.cols + c;
            for (int i : {v, v + p.cols, v + 1, v + 1, v + p.cols, v + p.cols + 1}) surface.triangles.push_back(i);
        }
    const int verts = p.cols * p.rows;
    for (int v = 0; v < verts; v++) {
        surface.st.push_back(static_cast<float>(v % p.cols) / (p.cols - 1));
        surface.st.push_back(static_cast<float>(v / p.cols) / (p.rows - 1));
    }
    for (int f = 0; f < frames; f++) {
        std::vector<FixtureMd3Vertex>& vertices = surface.frames.emplace_back();
        for (int v = 0; v < verts; v++) {
            const int c = v % p.cols, r = v / p.cols;
            const float a = 2 * pi * c / (p.cols - 1), h = static_cast<float>(r) / (p.rows - 1);
            const float rad = p.radius * (1.0f + 0.15f * std::sin(3 * a + 0.2f * f) * std::sin(pi * h));
            vertices.push_back({static_cast<int16_t>(std::lround(64 * rad * std::cos(a))),
                                static_cast<int16_t>(std::lround(64 * rad * std::sin(a))),
                                static_cast<int16_t>(std::lround(64 * (p.bottom + h * (p.top - p.bottom)))),
                                static_cast<uint16_t>((c * 8) | (r << 8))});
        }
    }
    return fixture_md3(m);
}

// An uncompressed 32-bit Targa, bottom-left origin: stripes in the part's colour.
inline std::vector<uint8_t> skin_tga(int part) {
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    fixture_put16(b, SKIN_SIZE);
    fixture_put16(b, SKIN_SIZE);
    b.push_back(32);
    b.push_back(8);
    b.reserve(b.size() + 4u * SKIN_SIZE * SKIN_SIZE);
    for (int y = 0; y < SKIN_SIZE; y++)
        for (int x = 0; x < SKIN_SIZE; x++) {
            const bool stripe = ((x + y) / 16) % 2 == 0;
            const uint8_t hi = stripe ? 230 : 120, lo = stripe ? 90 : 40;
            b.push_back(part == 2 ? hi : lo); // blue
            b.push_back(part == 1 ? hi : lo); // green
            b.push_back(part == 0 ? hi : lo); // red
            b.push_back(255);
        }
    return b;
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Writes lower.md3, upper.md3, head.md3, their skins and the three default .skin files into an
// existing folder; the tags' axes are `axis_length` long.
inline bool write_folder(const std::string& dir, float axis_length = 1.0f) {
    static const char* const names[3] = {"lower", "upper", "head"};
    for (int i = 0; i < 3; i++) {
        const std::string image = std::string(names[i]) + ".tga";
        std::string skin = std::string(parts[i].surface) + ",models/players/real/" + image + "\n";
        if (parts[i].tag) skin = std::string(parts[i].tag) + ",\n" + skin;
        if (!write_file(dir + "/" + parts[i].file, part_md3(parts[i], FRAMES, axis_length)) ||
            !write_file(dir + "/" + image, skin_tga(i)) ||
            !write_file(dir + "/" + names[i] + "_default.skin", std::vector<uint8_t>(skin.begin(), skin.end())))
            return false;
    }
    return true;
}

// Writes an animation.cfg for the player into `dir`: deaths, torso and legs animations spread
// over its 200 frames, the legs' first frames numbered after the torso's as the games write
// them, and every one inside the parts' frames.
inline bool write_animation_cfg(const std::string& dir) {
    static const char text[] =
        "// animation config file of the real-sized player\n"
        "sex m\n"
        "\n"
        "0\t30\t0\t20\t\t// BOTH_DEATH1\n"
        "29\t1\t0\t20\t\t// BOTH_DEAD1\n"
        "0\t30\t0\t20\t\t// BOTH_DEATH2\n"
        "29\t1\t0\t20\t\t// BOTH_DEAD2\n"
        "0\t30\t0\t20\t\t// BOTH_DEATH3\n"
        "29\t1\t0\t20\t\t// BOTH_DEAD3\n"
        "30\t40\t0\t15\t\t// TORSO_GESTURE\n"
        "70\t10\t0\t15\t\t// TORSO_ATTACK\n"
        "80\t10\t0\t15\t\t// TORSO_ATTACK2\n"
        "90\t5\t0\t15\t\t// TORSO_DROP\n"
        "95\t5\t0\t15\t\t// TORSO_RAISE\n"
        "100\t50\t50\t15\t\t// TORSO_STAND\n"
        "100\t50\t50\t15\t\t// TORSO_STAND2\n"
        "150\t20\t20\t20\t\t// LEGS_WALKCR (legs frame 30)\n"
        "150\t20\t20\t20\t\t// LEGS_WALK\n"
        "170\t20\t20\t25\t\t// LEGS_RUN\n"
        "150\t20\t20\t20\t\t// LEGS_BACK\n"
        "190\t20\t20\t15\t\t// LEGS_SWIM\n"
        "210\t10\t0\t15\t\t// LEGS_JUMP\n"
        "220\t10\t0\t15\t\t// LEGS_LAND\n"
        "210\t10\t0\t15\t\t// LEGS_JUMPB\n"
        "220\t10\t0\t15\t\t// LEGS_LANDB\n"
        "230\t40\t40\t15\t\t// LEGS_IDLE (legs frames 110 to 149)\n"
        "230\t40\t40\t15\t\t// LEGS_IDLECR\n"
        "270\t10\t10\t15\t\t// LEGS_TURN\n";
    return write_file(dir + "/animation.cfg", std::vector<uint8_t>(text, text + sizeof text - 1));
}

} // namespace real_player
