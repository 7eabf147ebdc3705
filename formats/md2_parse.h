// Quake 2 MD2 files: the in-memory model and the pure parse from a file's bytes to that model.
#pragma once

#include <cstdint>

#include "formats/alias_model.h"

// Quake 2 MD2, little-endian throughout ("IDP2", version 8).
//
//   header (68 bytes)
//     0  magic[4]        4  version        8  skin_width    12  skin_height   16  frame_size
//    20  num_skins      24  num_vertices  28  num_st        32  num_tris      36  num_glcmds
//    40  num_frames     44  ofs_skins     48  ofs_st        52  ofs_tris      56  ofs_frames
//    60  ofs_glcmds     64  ofs_end
//   skins   at ofs_skins:  num_skins  x 64 bytes, a NUL-padded name
//   st      at ofs_st:     num_st     x { int16 s, int16 t }
//   tris    at ofs_tris:   num_tris   x { int16 vertex[3], int16 st[3] }
//   frames  at ofs_frames: num_frames x frame_size bytes:
//             float scale[3], float translate[3], char name[16], num_vertices x { u8 x, y, z, normal }
//   glcmds  at ofs_glcmds: num_glcmds int32 words: { int32 count, |count| x { float s, float t,
//             int32 vertex } }..., count > 0 a strip, < 0 a fan, 0 the end of the list
//
// The sections may lie in any order. A section that runs past the end of the file reads as
// zero there, but a count is only taken when the whole file could hold that many entries, so a
// header cannot make us allocate more than its file justifies. Frames are decoded straight from
// the file's bytes, so frame_size needs no upper limit beyond that.

inline constexpr char MD2_IDENT[] = "IDP2"; // expected magic; logged, never tested
enum {
    MD2_VERSION = 8,            // expected version; logged, never tested
    MD2_HEADER_SIZE = 68,       // bytes
    MD2_SKIN_NAME_SIZE = 64,    // bytes per skin-name entry
    MD2_TEX_COORD_SIZE = 4,     // bytes per texture-coordinate entry
    MD2_TRIANGLE_SIZE = 12,     // bytes per triangle entry
    MD2_FRAME_HEADER_SIZE = 40, // scale, translate and name in front of a frame's packed vertices
    MD2_GL_VERTEX_WORDS = 3,    // s, t, vertex index
};

struct Md2Header {
    char magic[4];       // "IDP2" expected; logged, not tested
    int32_t version;     // 8 expected; logged, not tested
    int32_t skin_width;  // texels; divides triangle-list s
    int32_t skin_height; // texels; divides triangle-list t
    int32_t frame_size;  // bytes per frame in the file, >= 40 + 4 * num_vertices when there are frames
    int32_t num_skins;
    int32_t num_vertices; // per frame
    int32_t num_st;
    int32_t num_tris;
    int32_t num_glcmds;   // 32-bit words of the GL command list
    int32_t num_frames;
    int32_t ofs_skins;
    int32_t ofs_st;
    int32_t ofs_tris;
    int32_t ofs_frames;
    int32_t ofs_glcmds;
    int32_t ofs_end;      // held, not used
};

struct Md2SkinName {
    char name[MD2_SKIN_NAME_SIZE + 1]; // up to the first NUL, at most 64 characters, terminated
};

struct Md2TexCoord {
    int16_t s, t; // texels
};

struct Md2Triangle {
    int16_t vertex[3]; // vertex indices; checked at load when the triangle list is drawn
    int16_t st[3];     // texture-coordinate indices; checked with them
};

enum Md2PrimitiveMode : int32_t {
    MD2_PRIM_STRIP = 1,     // positive count in the command list
    MD2_PRIM_FAN = 2,       // negative count
    MD2_PRIM_TRIANGLES = 3, // the triangle list, drawn when the file has no command list
};

// One vertex of a primitive: texture coordinates and the frame vertex it takes.
struct Md2GlVertex {
    float s, t;    // texture coordinates as drawn
    int32_t index; // 0 <= index < num_vertices, checked at load so drawing never checks again
};

struct Md2Primitive {
    int32_t mode;  // Md2PrimitiveMode
    int32_t first; // first entry in gl_vertices
    int32_t count; // entries, first + count <= gl_vertex_count
};

struct Md2Model {
    bool loaded;                  // every array below is present and valid
    Md2Header header;             // as read
    Md2SkinName* skin_names;      // header.num_skins entries, only logged
    Md2TexCoord* tex_coords;      // header.num_st entries as read
    Md2Triangle* triangles;       // header.num_tris entries as read
    AliasFrame* frames;           // header.num_frames frames in file order
    DecodedVertex* vertex_block;  // num_frames * num_vertices vertices; the frames point into it
    Md2Primitive* primitives;     // the GL command list (or the triangle list) in drawing order
    int32_t primitive_count;
    Md2GlVertex* gl_vertices;     // the vertices of all primitives, back to back
    int32_t gl_vertex_count;
    bool from_triangles;          // primitives come from the triangle list: no command list, or
                                  // one that was refused or draws no triangle
};

// Where parsing stopped; the loader writes its section lines up to this one.
enum Md2Section : int32_t {
    MD2_SECTION_HEADER = 0,
    MD2_SECTION_SKINS = 1,
    MD2_SECTION_TEX_COORDS = 2,
    MD2_SECTION_TRIANGLES = 3,
    MD2_SECTION_FRAMES = 4,
    MD2_SECTION_GLCMDS = 5,
    MD2_SECTION_DONE = 6,
};

struct Md2ParseResult {
    bool ok;
    bool no_memory;   // refused because an allocation failed, not because of the file
    int32_t section;  // Md2Section reached: the failing one, or MD2_SECTION_DONE
    char reason[160]; // why the file was refused, "" when ok
    char note[160];   // why the triangle list is drawn in place of the command list, "" otherwise
};

// Parses a whole MD2 file held in memory. On success the model is loaded. On failure it is not
// loaded, keeps the header and the sections read before the failing one (for the log), and the
// result names the reason. Either way the model owns its arrays until md2_release. Parts a short
// file does not supply read as zero; no header count can make it allocate more than the file's
// bytes could hold.
bool md2_parse(const uint8_t* data, uint64_t size, Md2Model* model, Md2ParseResult* result);

// Releases every array of the model and empties it; an empty model is left as it is.
void md2_release(Md2Model* model);
