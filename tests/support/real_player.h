// A generated Quake 3 player of real size: legs, torso and head of about 3,500 triangles in all,
// 200 frames, each part with a 1024 x 1024 Targa skin, joined at "tag_torso" and "tag_head". The
// parts are grids wrapped into rippling tubes, and the tags turn and rise over the frames, so
// every frame differs from the one before.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

inline void put32(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void putf(std::vector<uint8_t>& b, float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
inline void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void put_name(std::vector<uint8_t>& b, const std::string& s, size_t n) {
    for (size_t i = 0; i < n; i++) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}
inline void set32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// One part as an MD3 file: header, frames, tags, one surface (triangles, shader, st, vertices);
// `frames` of them (FRAMES for the player).
inline std::vector<uint8_t> part_md3(const Part& p, int frames = FRAMES) {
    const int verts = p.cols * p.rows, tris = 2 * (p.cols - 1) * (p.rows - 1), tags = p.tag ? 1 : 0;
    const float pi = 3.14159265f;
    std::vector<uint8_t> b;
    put_name(b, "IDP3", 4);
    put32(b, 15);
    put_name(b, std::string("models/players/real/") + p.file, 64);
    put32(b, 0);
    put32(b, frames);
    put32(b, tags);
    put32(b, 1);
    put32(b, 0);
    for (int i = 0; i < 4; i++) put32(b, 0);
    set32(b, 92, static_cast<int32_t>(b.size()));
    for (int f = 0; f < frames; f++) {
        for (float v : {-p.radius, -p.radius, p.bottom, p.radius, p.radius, p.top, 0.0f, 0.0f, 0.0f, 30.0f}) putf(b, v);
        put_name(b, "frame" + std::to_string(f), 16);
    }
    set32(b, 96, static_cast<int32_t>(b.size()));
    for (int f = 0; f < frames && tags; f++) {
        const float yaw = 0.3f * std::sin(0.05f * f), c = std::cos(yaw), s = std::sin(yaw);
        put_name(b, p.tag, 64);
        for (float v : {0.0f, 0.0f, p.top + 0.5f * std::sin(0.1f * f), c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f})
            putf(b, v);
    }
    set32(b, 100, static_cast<int32_t>(b.size()));
    const size_t start = b.size();
    put_name(b, "IDP3", 4);
    put_name(b, p.surface, 64);
    put32(b, 0);
    put32(b, frames);
    put32(b, 1);
    put32(b, verts);
    put32(b, tris);
    for (int i = 0; i < 5; i++) put32(b, 0);
    set32(b, start + 88, static_cast<int32_t>(b.size() - start));
    // Wound clockwise as seen from outside, as the viewer (culling front faces) expects.
    for (int r = 0; r + 1 < p.rows; r++)
        for (int c = 0; c + 1 < p.cols; c++) {
            const int v = r * p.cols + c;
            for (int i : {v, v + p.cols, v + 1, v + 1, v + p.cols, v + p.cols + 1}) put32(b, i);
        }
    set32(b, start + 92, static_cast<int32_t>(b.size() - start));
    put_name(b, std::string("models/players/real/") + p.surface, 64);
    put32(b, 0);
    set32(b, start + 96, static_cast<int32_t>(b.size() - start));
    for (int v = 0; v < verts; v++) {
        putf(b, static_cast<float>(v % p.cols) / (p.cols - 1));
        putf(b, static_cast<float>(v / p.cols) / (p.rows - 1));
    }
    set32(b, start + 100, static_cast<int32_t>(b.size() - start));
    for (int f = 0; f < frames; f++)
        for (int v = 0; v < verts; v++) {
            const int c = v % p.cols, r = v / p.cols;
            const float a = 2 * pi * c / (p.cols - 1), h = static_cast<float>(r) / (p.rows - 1);
            const float rad = p.radius * (1.0f + 0.15f * std::sin(3 * a + 0.2f * f) * std::sin(pi * h));
            put16(b, static_cast<int>(std::lround(64 * rad * std::cos(a))));
            put16(b, static_cast<int>(std::lround(64 * rad * std::sin(a))));
            put16(b, static_cast<int>(std::lround(64 * (p.bottom + h * (p.top - p.bottom)))));
            put16(b, (c * 8) | (r << 8));
        }
    set32(b, start + 104, static_cast<int32_t>(b.size() - start));
    set32(b, 104, static_cast<int32_t>(b.size()));
    return b;
}

// An uncompressed 32-bit Targa, bottom-left origin: stripes in the part's colour.
inline std::vector<uint8_t> skin_tga(int part) {
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, SKIN_SIZE);
    put16(b, SKIN_SIZE);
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
// existing folder.
inline bool write_folder(const std::string& dir) {
    static const char* const names[3] = {"lower", "upper", "head"};
    for (int i = 0; i < 3; i++) {
        const std::string image = std::string(names[i]) + ".tga";
        std::string skin = std::string(parts[i].surface) + ",models/players/real/" + image + "\n";
        if (parts[i].tag) skin = std::string(parts[i].tag) + ",\n" + skin;
        if (!write_file(dir + "/" + parts[i].file, part_md3(parts[i])) || !write_file(dir + "/" + image, skin_tga(i)) ||
            !write_file(dir + "/" + names[i] + "_default.skin", std::vector<uint8_t>(skin.begin(), skin.end())))
            return false;
    }
    return true;
}

} // namespace real_player
