// The pure MD3 parser: the bytes of an MD3 file in, an Md3Model out (no GL, no log, no menus).
// md3_load and the fuzz targets call it directly.
#pragma once

#include <cstdint>

// ---- the format ---------------------------------------------------------------------------
//
// ident "IDP3", version 15 (both logged by the loader, never tested). Little-endian throughout:
// integers signed 32-bit, floats IEEE 32-bit, names zero-ended inside their field.
//
// file header, 108 bytes                 surface header, 108 bytes (offsets from its own start)
//    0  ident[4]                            0  ident
//    4  version                             4  name[64]
//    8  filename[64]                       68  flags
//   72  flags                              72  num_frames     vertex frames of this surface
//   76  num_frames                         76  num_shaders
//   80  num_tags       per frame           80  num_verts
//   84  num_surfaces                       84  num_tris
//   88  num_skins                          88  ofs_tris       -> num_tris * 12: int32 a, b, c
//   92  ofs_frames  -> num_frames * 56     92  ofs_shaders    -> num_shaders * 68: name[64], index
//   96  ofs_tags    -> frames*tags * 112   96  ofs_st         -> num_verts * 8: float s, t
//  100  ofs_surfaces -> first surface     100  ofs_vertices   -> frames*verts * 8: int16 x y z, n
//  104  ofs_end                           104  ofs_end        -> the next surface
//
// frame, 56 bytes: float min[3], max[3], local_origin[3], radius; name[16]
// tag, 112 bytes:  name[64], float origin[3], float axis[3][3] (axis 0 first); all tags of
//                  frame 0 first, then frame 1, ...
//
// Every block is found through its offset, as the files' writers and the engines lay them out:
// the order of the blocks in the file is free (most files put a surface's triangles before its
// shaders). num_tags counts as 0 when ofs_tags equals ofs_surfaces (no tag block), and when
// there are no frames (no tag records exist then).

// Record sizes in the file, in bytes.
constexpr uint64_t MD3_HEADER_SIZE = 108;
constexpr uint64_t MD3_FRAME_SIZE = 56;
constexpr uint64_t MD3_TAG_SIZE = 112;
constexpr uint64_t MD3_SURFACE_HEADER_SIZE = 108;
constexpr uint64_t MD3_SHADER_SIZE = 68;
constexpr uint64_t MD3_TRIANGLE_SIZE = 12;
constexpr uint64_t MD3_TEX_COORD_SIZE = 8;
constexpr uint64_t MD3_VERTEX_SIZE = 8;

enum {
    MD3_NAME_LENGTH = 64,       // bytes of every name field in the file
    MD3_FRAME_NAME_LENGTH = 16, // bytes of a frame record's name
};

// The 108-byte file header, field by field; num_tags already adjusted (see md3_parse.h).
struct Md3Header {
    char id[4];                       // "IDP3" in a well-formed file; logged, never tested
    int32_t version;                  // 15 in a well-formed file; logged, never tested
    char filename[MD3_NAME_LENGTH + 1]; // always terminated
    int32_t flags;
    int32_t num_frames;   // >= 0 after parsing
    int32_t num_tags;     // >= 0, and 0 when ofs_tags == ofs_surfaces or num_frames == 0
    int32_t num_surfaces; // >= 0
    int32_t num_skins;
    int32_t ofs_frames;   // bytes from the start of the file
    int32_t ofs_tags;
    int32_t ofs_surfaces;
    int32_t ofs_end;
};

// One 56-byte frame record. Kept with the model; nothing in the viewer reads it.
struct Md3Frame {
    float min_bounds[3];
    float max_bounds[3];
    float local_origin[3];
    float radius;
    char name[MD3_FRAME_NAME_LENGTH + 1];
};

// One 112-byte tag: where a child model is attached, per frame.
struct Md3Tag {
    char name[MD3_NAME_LENGTH + 1];
    float origin[3];  // model units, in the parent's space
    float axis[3][3]; // axis[k] is the child's k-th axis in the parent's space
};

// The 108-byte surface header; the ofs_* fields count from the surface's own start.
struct Md3SurfaceHeader {
    int32_t ident;
    char name[MD3_NAME_LENGTH + 1]; // mesh name: Texture-menu label and .skin key
    int32_t flags;
    int32_t num_frames;  // frames of vertices in this surface, >= 1 when num_tris > 0
    int32_t num_shaders; // >= 0
    int32_t num_verts;   // >= 1 when num_tris > 0
    int32_t num_tris;    // >= 0
    int32_t ofs_tris;
    int32_t ofs_shaders;
    int32_t ofs_st;
    int32_t ofs_vertices;
    int32_t ofs_end;     // size of the surface: the next one starts there
};

struct Md3Shader {
    char name[MD3_NAME_LENGTH + 1];
    int32_t shader_index;
};

struct Md3Triangle {
    int32_t index[3]; // 0 <= index < num_verts of the surface (clamped at load)
};

struct Md3TexCoord {
    float s, t;
};

struct Md3Vertex {
    int16_t x, y, z; // units of 1/64 model unit
    uint16_t normal; // latitude (high byte) and longitude (low byte), 256 steps to a full turn
};

struct Md3Surface {
    Md3SurfaceHeader header;
    Md3Shader* shaders;      // header.num_shaders records, null when none
    Md3Triangle* triangles;  // header.num_tris records, null when none
    Md3TexCoord* tex_coords; // header.num_verts records, null when none
    Md3Vertex* vertices;     // header.num_frames * num_verts; vertex v of frame f at f * num_verts + v
};

struct Md3Model {
    int32_t num_frames;   // the header's frame count, >= 0
    int32_t num_tags;     // tags per frame after the header adjustment, >= 0
    int32_t num_surfaces; // >= 0
    Md3Header header;
    Md3Frame* frames;     // num_frames records, null when none
    Md3Tag* tags;         // num_frames * num_tags; tag i of frame f at f * num_tags + i
    Md3Surface* surfaces; // num_surfaces, in file order
};

struct Md3ParseStatus {
    bool ok;          // a model was returned
    bool header_read; // the 108-byte header was complete (so its fields may be logged)
    char reason[128]; // why the file was refused, "" when ok; fits "ERROR: model %s %s"
};

// Reads the file header alone; false when the data is shorter than a header.
bool md3_parse_header(const uint8_t* data, uint64_t size, Md3Header* out);

// Parses a whole MD3 file held in memory. Returns the model or null with the reason in status.
// Every count, offset and index is checked here once, so that drawing and tag placement never
// check again:
//  - every block lies inside the file, found through its own offset;
//  - triangle indices lie in [0, num_verts) (out-of-range ones become 0);
//  - a surface with triangles has at least one vertex and one vertex frame.
Md3Model* md3_parse(const uint8_t* data, uint64_t size, Md3ParseStatus* status);

// Releases everything a parsed model owns. Null is ignored.
void md3_model_destroy(Md3Model* model);

// The frame a surface draws when its model shows `frame`: a surface with fewer vertex frames than
// its model keeps its last one. Only meaningful for a surface with vertices.
inline int32_t md3_surface_frame(const Md3Surface* surface, int32_t frame) {
    int32_t last = surface->header.num_frames - 1;
    return frame < last ? frame : last;
}

// The column-major 4x4 matrix that places a child at a tag: columns axis 0, axis 1, axis 2 (each
// with 0 below) and origin (with 1). A child point p lands at origin + p.x axis0 + p.y axis1 +
// p.z axis2.
void md3_tag_matrix(const Md3Tag* tag, float m[16]);

// Bytes the decoded model holds in its arrays (the benchmarks' yardstick).
uint64_t md3_model_bytes(const Md3Model* model);
