// Writers of the model files the viewer reads, for the sample folder, the tests and the
// benchmarks alike: the model described field by field, the bytes laid out as the usual writers
// lay them (sections in header order, every offset and count filled in).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FixtureMd2Vertex {
    uint8_t x, y, z, normal;
};

struct FixtureMd2Frame {
    float scale[3];
    float translate[3];
    std::string name; // cut at 16 bytes
    std::vector<FixtureMd2Vertex> vertices;
};

struct FixtureMd2 {
    int32_t version = 8;
    int32_t skin_width = 64, skin_height = 32;
    int32_t num_vertices = 0;  // per frame; a frame with fewer vertices is padded with zeros
    int32_t frame_padding = 0; // bytes of 0xEE after each frame's vertices, counted in frame_size
    std::vector<std::string> skins;                 // each cut at 64 bytes
    std::vector<std::pair<int16_t, int16_t>> st;    // s, t
    std::vector<std::vector<int16_t>> tris;         // vertex[3], then st[3]
    std::vector<FixtureMd2Frame> frames;
    std::vector<uint32_t> glcmds;                   // the command list's words as stored
};

// A Quake 2 MD2 file: header, skins, texture coordinates, triangles, frames, command list.
std::vector<uint8_t> fixture_md2(const FixtureMd2& model);

struct FixtureMdlSimpleFrame {
    uint8_t min[4], max[4]; // bounding box, packed like the vertices
    std::string name;       // cut at 16 bytes
    std::vector<FixtureMd2Vertex> vertices; // x, y, z, normal index
};

struct FixtureMdlFrame {
    bool group = false;                  // a frame group: its bounds and intervals, then its frames
    uint8_t min[4] = {}, max[4] = {};    // group only
    std::vector<float> intervals;        // group only, one per frame
    std::vector<FixtureMdlSimpleFrame> frames; // one for a simple frame
};

struct FixtureMdlSkin {
    int32_t group = 0;              // 0 a single picture, else a group with intervals
    std::vector<float> intervals;   // group only, one per picture
    std::vector<std::vector<uint8_t>> pictures; // skin_width * skin_height palette indices each
};

struct FixtureMdl {
    int32_t version = 6;
    float scale[3] = {1, 1, 1};
    float translate[3] = {0, 0, 0};
    float bounding_radius = 0;
    float eye_position[3] = {0, 0, 0};
    int32_t skin_width = 0, skin_height = 0;
    int32_t num_verts = 0; // per frame; a frame with fewer vertices is padded with zeros
    int32_t sync_type = 0, flags = 0;
    float size = 0;
    std::vector<FixtureMdlSkin> skins;
    std::vector<std::vector<int32_t>> st;   // on_seam, s, t
    std::vector<std::vector<int32_t>> tris; // faces_front, vertex[3]
    std::vector<FixtureMdlFrame> frames;
};

// A Quake 1 MDL file: header, skins, texture coordinates, triangles, frames, straight through.
std::vector<uint8_t> fixture_mdl(const FixtureMdl& model);

struct FixtureMd3Tag {
    std::string name; // cut at 64 bytes
    float origin[3] = {0, 0, 0};
    float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct FixtureMd3Surface {
    std::string name;                 // cut at 64 bytes
    int32_t frames = 1;               // vertex frames
    int32_t verts = 3;
    int32_t tris = 1;                 // triangle i joins vertices i, i + 1, i + 2 (mod verts)
    std::vector<std::string> shaders; // each cut at 64 bytes
};

// An MD3 described by its counts: every frame's bounds from -1 to 1, the same tags in every
// frame (tag_frames, when set, gives each frame its own), vertices at the origin.
struct FixtureMd3 {
    int32_t version = 15;
    std::string filename = "models/fixture.md3";
    int32_t frames = 1;
    std::vector<FixtureMd3Tag> tags;
    std::vector<std::vector<FixtureMd3Tag>> tag_frames; // [frame][tag]; overrides tags when not empty
    std::vector<FixtureMd3Surface> surfaces;
};

// A Quake 3 MD3 file: header, frames, tags, then each surface (triangles, shaders, texture
// coordinates, vertices), every offset filled in.
std::vector<uint8_t> fixture_md3(const FixtureMd3& model);

// A float's bits, for command-list words.
uint32_t fixture_float_bits(float f);
