// Tiny valid files of every format, built in code, for the tests to break one field at a
// time: each builder's comment gives the offsets that the tests poke.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/fixture_bytes.h"
#include "tools/fixture_models.h"

using Bytes = std::vector<uint8_t>;

// The tests' short names for the shared field writers.
inline void put_u8(Bytes& b, size_t at, uint8_t v) { fixture_set8(b, at, v); }
inline void put_u16(Bytes& b, size_t at, uint16_t v) { fixture_set16(b, at, v); }
inline void put_s32(Bytes& b, size_t at, int32_t v) { fixture_set32(b, at, static_cast<uint32_t>(v)); }
inline void put_f32(Bytes& b, size_t at, float f) { fixture_setf(b, at, f); }
inline void put_text(Bytes& b, size_t at, const char* text) { fixture_set_text(b, at, text); }

inline bool write_file(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// MD2: one skin, three vertices, one triangle, one frame, a strip of three in the command list.
//   header: 20 num_skins, 24 num_vertices, 28 num_st, 32 num_tris, 36 num_glcmds, 40 num_frames,
//           16 frame_size (52), 44 ofs_skins (68), 48 ofs_st (132), 52 ofs_tris (144),
//           56 ofs_frames (156), 60 ofs_glcmds (208), 64 ofs_end (252)
//   68 skin name, 156 frame (scale, translate, name at 180, vertices at 196), 208 glcmds
enum {
    MD2_FX_SKIN = 68,
    MD2_FX_FRAME = 156,
    MD2_FX_VERTS = 196,
    MD2_FX_GLCMDS = 208,
    MD2_FX_SIZE = 252,
};
inline Bytes md2_fixture() {
    FixtureMd2 m;
    m.skin_width = m.skin_height = 4;
    m.num_vertices = 3;
    m.skins = {"skin.pcx"};
    m.st = {{0, 0}, {1, 0}, {2, 0}};
    m.tris = {{0, 1, 2, 0, 1, 2}};
    m.frames = {{{1, 1, 1}, {0, 0, 0}, "stand01", {{0, 0, 0, 0}, {10, 0, 0, 1}, {0, 10, 0, 2}}}};
    const uint32_t half = fixture_float_bits(0.5f);
    m.glcmds = {3, half, half, 0, half, half, 1, half, half, 2, 0};
    return fixture_md2(m);
}

// MDL: one 4 x 2 skin, three vertices, one triangle, one simple frame.
//   header: 48 num_skins, 52 skin_width, 56 skin_height, 60 num_verts, 64 num_tris, 68 num_frames
//   84 skin group, 88 pixels (8), 96 texture coordinates (3 x 12), 132 triangle (16),
//   148 frame type, 152 min, 156 max, 160 name, 176 vertices (3 x 4); 188 bytes in all
enum {
    MDL_FX_SKIN = 84,
    MDL_FX_TRIANGLE = 132,
    MDL_FX_FRAME = 148,
    MDL_FX_SIZE = 188,
};
inline Bytes mdl_fixture() {
    FixtureMdl m;
    m.skin_width = 4;
    m.skin_height = 2;
    m.num_verts = 3;
    m.skins = {{0, {}, {{0, 1, 2, 3, 4, 5, 6, 7}}}};
    m.st = {{0, 0, 0}, {0, 1, 1}, {0, 2, 0}};
    m.tris = {{1, 0, 1, 2}};
    m.frames = {{false, {}, {}, {}, {{{}, {}, "frame1", {{0, 0, 0, 0}, {10, 0, 0, 1}, {0, 10, 0, 2}}}}}};
    return fixture_mdl(m);
}

// MD3: one frame, one tag ("tag_head"), one surface ("mesh") with one triangle over three
// vertices. Blocks lie in the file's usual order with no gaps, so both reading by offsets and
// reading straight through find them.
//   header: 76 num_frames, 80 num_tags, 84 num_surfaces, 92 ofs_frames (108), 96 ofs_tags (164),
//           100 ofs_surfaces (276), 104 ofs_end (444)
//   surface at 276: +72 num_frames, +76 num_shaders, +80 num_verts, +84 num_tris, +88 ofs_tris
//           (108), +92 ofs_shaders (108), +96 ofs_st (120), +100 ofs_vertices (144), +104 ofs_end
//           (168); triangle at 384, texture coordinates at 396, vertices at 420
enum {
    MD3_FX_TAG = 164,
    MD3_FX_SURFACE = 276,
    MD3_FX_TRIANGLE = 384,
    MD3_FX_SIZE = 444,
};
inline Bytes md3_fixture() {
    FixtureMd3 m;
    m.name = "models/fixture.md3";
    m.surface_order = {FIXTURE_MD3_SHADERS, FIXTURE_MD3_TRIANGLES, FIXTURE_MD3_ST, FIXTURE_MD3_VERTICES};
    m.frames = {{{}, {}, {}, 0, "frame0"}};
    FixtureMd3Tag head; // at the origin, identity axes
    head.name = "tag_head";
    m.tags = {{head}};
    FixtureMd3Surface& s = m.surfaces.emplace_back(); // no shaders
    s.name = "mesh";
    s.triangles = {0, 1, 2};
    std::vector<FixtureMd3Vertex>& vertices = s.frames.emplace_back();
    for (int i = 0; i < 3; i++) {
        s.st.insert(s.st.end(), {0.5f * static_cast<float>(i), 0.0f});
        vertices.push_back({static_cast<int16_t>(64 * i), static_cast<int16_t>(64 * (i % 2)), 0, 0});
    }
    return fixture_md3(m);
}

// PCX: width x height pixels of index 1 (one run byte per pixel), palette entry 1 pure red.
//   0 manufacturer, 8 XMax, 10 YMax, 66 bytes per line; pixel runs from 128; palette marker at
//   size - 769
inline Bytes pcx_fixture(uint16_t width = 2, uint16_t height = 2) {
    Bytes b(128, 0);
    put_u8(b, 0, 10);
    put_u8(b, 1, 5);
    put_u8(b, 2, 1);
    put_u8(b, 3, 8);
    put_u16(b, 8, static_cast<uint16_t>(width - 1));
    put_u16(b, 10, static_cast<uint16_t>(height - 1));
    put_u8(b, 65, 1);
    put_u16(b, 66, width);
    for (uint32_t i = 0; i < static_cast<uint32_t>(width) * height; i++) b.push_back(1);
    b.push_back(12);
    Bytes palette(768, 0);
    palette[3] = 255;
    b.insert(b.end(), palette.begin(), palette.end());
    return b;
}

// Targa: uncompressed 24-bit, width x height pixels of blue, green, red = 0, 0, 255.
//   0 id length, 1 colour map type, 2 image type, 12 width, 14 height, 16 pixel size
inline Bytes tga_fixture(uint16_t width = 2, uint16_t height = 2) {
    Bytes b(18, 0);
    put_u8(b, 2, 2);
    put_u16(b, 12, width);
    put_u16(b, 14, height);
    put_u8(b, 16, 24);
    for (uint32_t i = 0; i < static_cast<uint32_t>(width) * height; i++) {
        b.push_back(0);
        b.push_back(0);
        b.push_back(255);
    }
    return b;
}

// BMP: 24-bit bottom-up, width x height pixels, rows padded to 4 bytes.
//   10 pixel data offset (54), 18 width, 22 height, 28 bit count, 34 image size
inline Bytes bmp_fixture(int32_t width = 2, int32_t height = 2) {
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    Bytes b(54, 0);
    put_text(b, 0, "BM");
    put_s32(b, 2, static_cast<int32_t>(54 + row * height));
    put_s32(b, 10, 54);
    put_s32(b, 14, 40);
    put_s32(b, 18, width);
    put_s32(b, 22, height);
    put_u16(b, 26, 1);
    put_u16(b, 28, 24);
    put_s32(b, 34, static_cast<int32_t>(row * height));
    b.resize(54 + row * height, 128);
    return b;
}

// A progressive greyscale JPEG header with `scans` empty AC scans after its DC scan: every scan
// makes the decoder walk every block of the image again, whatever little data it holds.
inline Bytes jpg_scan_bomb(uint16_t width, uint16_t height, int scans) {
    Bytes b = {0xFF, 0xD8};
    auto segment = [&](uint8_t marker, const Bytes& body) {
        b.push_back(0xFF);
        b.push_back(marker);
        const size_t length = body.size() + 2;
        b.push_back(static_cast<uint8_t>(length >> 8));
        b.push_back(static_cast<uint8_t>(length));
        b.insert(b.end(), body.begin(), body.end());
    };
    Bytes dqt(65, 1);
    dqt[0] = 0;
    segment(0xDB, dqt);
    segment(0xC2, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                   static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    Bytes dht(18, 0);
    dht[1] = 1; // one code of length 1, symbol 0
    segment(0xC4, dht);
    dht[0] = 0x10;
    segment(0xC4, dht);
    segment(0xDA, {1, 1, 0x00, 0, 0, 0x00});
    for (int i = 0; i < scans; i++) segment(0xDA, {1, 1, 0x00, 1, 63, 0x00});
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

// MD3 whose surfaces all describe the same bytes: every surface header's ofs_end is 0, and each
// claims nearly the whole file as its texture coordinates and vertices. A parser that allocates
// per surface without looking at what the others already took turns a file into `surfaces` times
// its size.
inline Bytes md3_aliased_surfaces(int32_t surfaces, uint32_t size) {
    Bytes b(size, 0);
    put_text(b, 0, "IDP3");
    put_s32(b, 4, 15);
    const int32_t header[8] = {0, 0, surfaces, 0, 108, 108, 108, static_cast<int32_t>(size)};
    for (int i = 0; i < 8; i++) put_s32(b, 76 + 4 * i, header[i]);
    const int32_t verts = static_cast<int32_t>((size - 216) / 8);
    put_text(b, 108, "IDP3");
    put_text(b, 112, "mesh");
    const int32_t surface[9] = {1, 0, verts, 0, 108, 108, 108, 108, 0};
    for (int i = 0; i < 9; i++) put_s32(b, 108 + 72 + 4 * i, surface[i]);
    return b;
}
