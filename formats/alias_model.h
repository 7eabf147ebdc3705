// Records shared by the Quake 1 and Quake 2 alias models: frames decoded to floats at load time.
#pragma once

#include <cstdint>

#include "formats/vertex_normals.h"

// One vertex of one frame, decoded from its packed 4-byte form.
struct DecodedVertex {
    float x, y, z;    // position, model units (MD2: already in the viewer's axes; MDL: the file's)
    float nx, ny, nz; // unit normal from the vertex normal table, always in the file's axes
};

enum { ALIAS_FRAME_NAME_MAX = 16 }; // characters of a frame name in both formats

struct AliasFrame {
    char name[ALIAS_FRAME_NAME_MAX + 1]; // up to the first NUL, at most 16 characters, terminated
    DecodedVertex* vertices;             // the model's vertex count of entries (points into one block)
};

// The vertex normal the normal byte names: table entries are copied, and a byte from 162 to 255,
// which names no entry, gives the zero vector so that the wireframe shows no normal line for it.
inline void alias_decode_normal(uint8_t index, DecodedVertex* v) {
    if (index < VERTEX_NORMAL_COUNT) {
        v->nx = vertex_normals[index][0];
        v->ny = vertex_normals[index][1];
        v->nz = vertex_normals[index][2];
    } else {
        v->nx = v->ny = v->nz = 0.0f;
    }
}
