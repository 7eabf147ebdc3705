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

// The vertices to draw of a model with `count` frames of `num_vertices` vertices, as the viewer
// asks for them (curframe, next_frame, frame_fraction): null when there is none (curframe out of
// range); a fraction of 0 is the shown frame itself and 1 the next one, untouched; between
// them the frames are blended into `blend`.
inline const DecodedVertex* alias_current_frame(const AliasFrame* frames, int32_t count, int32_t num_vertices,
                                                int32_t curframe, int32_t next, float f, DecodedVertex* blend) {
    if (!frames || curframe < 0 || curframe >= count) return nullptr;
    const DecodedVertex* a = frames[curframe].vertices;
    if (!(f > 0.0f) || next < 0 || next >= count || next == curframe) return a;
    const DecodedVertex* b = frames[next].vertices;
    if (f >= 1.0f) return b;
    alias_blend_frames(a, b, f, num_vertices, blend);
    return blend;
}
