// Alias-model frames between two key frames, shared by the MD2 and MDL drawing.
#pragma once

#include <cstdint>

#include "formats/alias_model.h"

// Positions and normals taken linearly from frame a towards frame b by fraction (0 < f < 1):
// each value is (1 - f) a + f b, so the two ends give the frames themselves.
inline void alias_blend_frames(const DecodedVertex* a, const DecodedVertex* b, float f, int32_t count,
                               DecodedVertex* out) {
    const float back = 1.0f - f;
    for (int32_t i = 0; i < count; i++) {
        out[i].x = back * a[i].x + f * b[i].x;
        out[i].y = back * a[i].y + f * b[i].y;
        out[i].z = back * a[i].z + f * b[i].z;
        out[i].nx = back * a[i].nx + f * b[i].nx;
        out[i].ny = back * a[i].ny + f * b[i].ny;
        out[i].nz = back * a[i].nz + f * b[i].nz;
    }
}
