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


// A float's bits, for command-list words.
uint32_t fixture_float_bits(float f);

struct FixtureMd3Vertex {
    int16_t x, y, z; // 1/64 model units
    uint16_t normal; // the two packed angle bytes as stored
};

struct FixtureMd3Frame {
    float min[3] = {}, max[3] = {}, origin[3] = {};
    float radius = 0;
    std::string name; // cut at 16 bytes
};

struct FixtureMd3Tag {
    std::string name; // cut at 64 bytes
    float origin[3] = {};
    float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct FixtureMd3Shader {
    std::string name; // cut at 64 bytes
    int32_t index = 0;
};

struct FixtureMd3Surface {
    std::string name;                     // cut at 64 bytes
    std::vector<FixtureMd3Shader> shaders;
    std::vector<int32_t> triangles;       // three vertex indices a triangle
    std::vector<float> st;                // s, t a vertex: the vertex count is st.size() / 2
    std::vector<std::vector<FixtureMd3Vertex>> frames; // each frame's vertices, written as given
};

// The blocks after the file's header and after each surface's header, in the order they are
// written; every offset in the headers says where its block went.
enum FixtureMd3Block { FIXTURE_MD3_FRAMES, FIXTURE_MD3_TAGS, FIXTURE_MD3_SURFACES };
enum FixtureMd3SurfaceBlock { FIXTURE_MD3_TRIANGLES, FIXTURE_MD3_SHADERS, FIXTURE_MD3_ST, FIXTURE_MD3_VERTICES };

struct FixtureMd3 {
    int32_t version = 15;
    std::string name; // the header's file name, cut at 64 bytes
    std::vector<FixtureMd3Frame> frames;
    std::vector<std::vector<FixtureMd3Tag>> tags; // [frame][tag]; the tag count is the first frame's
    std::vector<FixtureMd3Surface> surfaces;
    std::vector<FixtureMd3Block> order = {FIXTURE_MD3_FRAMES, FIXTURE_MD3_TAGS, FIXTURE_MD3_SURFACES};
    // The usual writers put a surface's triangles before its shaders.
    std::vector<FixtureMd3SurfaceBlock> surface_order = {FIXTURE_MD3_TRIANGLES, FIXTURE_MD3_SHADERS, FIXTURE_MD3_ST,
                                                         FIXTURE_MD3_VERTICES};
};

// A Quake 3 MD3 file: header, then its blocks in `order`, each surface with its header first.
std::vector<uint8_t> fixture_md3(const FixtureMd3& model);

// An MD3 described by its counts, for the limits of the inspector: every frame's bounds from -1
// to 1, the same tags in every frame (tag_frames, when set, gives each frame its own), vertices
// at the origin, triangle i joining vertices i, i + 1, i + 2 (mod verts). Written by the writer
// above.
struct FixtureMd3CountedSurface {
    std::string name;                 // cut at 64 bytes
    int32_t frames = 1;               // vertex frames
    int32_t verts = 3;
    int32_t tris = 1;
    std::vector<std::string> shaders; // each cut at 64 bytes
};

struct FixtureMd3Counted {
    int32_t version = 15;
    std::string filename = "models/fixture.md3";
    int32_t frames = 1;
    std::vector<FixtureMd3Tag> tags;
    std::vector<std::vector<FixtureMd3Tag>> tag_frames; // [frame][tag]; overrides tags when not empty
    std::vector<FixtureMd3CountedSurface> surfaces;
};

FixtureMd3 fixture_md3_from_counts(const FixtureMd3Counted& model);
std::vector<uint8_t> fixture_md3(const FixtureMd3Counted& model);
