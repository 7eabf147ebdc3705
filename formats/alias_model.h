// Records shared by the Quake 1 and Quake 2 alias models: frames decoded to floats at load time.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The normal table widened to every byte value, so that a frame decodes without a branch per
// vertex: entries past the table are the zero vector, as alias_decode_normal gives. Four floats an
// entry (the last 0), aligned, so that an entry is one vector load.
struct alignas(16) AliasNormalTable {
    float n[256][4];
};

// The widened table, built on first use and never changed after.
inline const AliasNormalTable& alias_normal_table() {
    static const AliasNormalTable table = [] {
        AliasNormalTable t;
        for (int i = 0; i < 256; i++) {
            for (int k = 0; k < 3; k++) t.n[i][k] = i < VERTEX_NORMAL_COUNT ? vertex_normals[i][k] : 0.0f;
            t.n[i][3] = 0.0f;
        }
        return t;
    }();
    return table;
}

// Decodes `count` packed vertices: position = byte * scale + translate per axis, then, with `turn`,
// (x, z, -y), the viewer's axes for MD2; the normal from the table. With SSE2 each vertex is a few
// vector instructions and two stores; elsewhere the same arithmetic one value at a time. Both give
// the same bits: each lane is one float multiply and one float add, as in the scalar form.
template <bool turn>
inline void alias_decode_vertices(const uint8_t* p, int32_t count, const float scale[3], const float translate[3],
                                  const AliasNormalTable& normals, DecodedVertex* v) {
#if defined(__SSE2__)
    static_assert(sizeof(DecodedVertex) == 24, "six floats a vertex");
    const __m128 s = _mm_set_ps(0.0f, scale[2], scale[1], scale[0]);
    const __m128 t = _mm_set_ps(0.0f, translate[2], translate[1], translate[0]);
    const __m128 negate_z = _mm_castsi128_ps(_mm_set_epi32(0, static_cast<int>(0x80000000u), 0, 0));
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* q = p + 4 * i;
        int32_t word;
        __builtin_memcpy(&word, q, 4);
        const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        __m128 pos = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(wide), s), t);
        if constexpr (turn) pos = _mm_xor_ps(_mm_shuffle_ps(pos, pos, _MM_SHUFFLE(3, 1, 2, 0)), negate_z);
        const __m128 n = _mm_load_ps(normals.n[q[3]]);
        const __m128 z_and_nx = _mm_shuffle_ps(pos, n, _MM_SHUFFLE(0, 0, 2, 2));   // z, z, nx, nx
        const __m128 first = _mm_shuffle_ps(pos, z_and_nx, _MM_SHUFFLE(2, 0, 1, 0)); // x, y, z, nx
        _mm_storeu_ps(&v[i].x, first);
        _mm_storel_pi(reinterpret_cast<__m64*>(&v[i].ny), _mm_shuffle_ps(n, n, _MM_SHUFFLE(3, 3, 2, 1)));
    }
#else
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* q = p + 4 * i;
        const float x = q[0] * scale[0] + translate[0];
        const float y = q[1] * scale[1] + translate[1];
        const float z = q[2] * scale[2] + translate[2];
        v[i].x = x;
        v[i].y = turn ? z : y;
        v[i].z = turn ? -y : z;
        const float* n = normals.n[q[3]];
        v[i].nx = n[0];
        v[i].ny = n[1];
        v[i].nz = n[2];
    }
#endif
}
