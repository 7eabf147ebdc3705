// The pure MD3 parser: the bytes of an MD3 file in, an Md3Model out (no GL, no log, no menus).
// md3_load and the fuzz targets call it directly.
#pragma once

#include <cstdint>

#include "models/md3_model.h"

struct Md3ParseStatus {
    bool ok;          // a model was returned
    bool header_read; // the 108-byte header was complete (so its fields may be logged)
    char reason[128]; // why the file was refused, "" when ok; fits "ERROR: model %s %s"
};

// Reads the file header alone; false when the data is shorter than a header.
bool md3_parse_header(const uint8_t* data, uint64_t size, Md3Header* out);

// Parses a whole MD3 file held in memory. Returns the model (path null, shown_frame 0, children
// all null) or null with the reason in status. Every count, offset and index is checked here
// once, so that drawing and tag placement never check again:
//  - every block lies inside the file, found through its own offset;
//  - triangle indices lie in [0, num_verts) (out-of-range ones become 0);
//  - a surface with triangles has at least one vertex and one vertex frame.
Md3Model* md3_parse(const uint8_t* data, uint64_t size, Md3ParseStatus* status);

// Releases everything a parsed model owns (path included), not the models in children. Null is
// ignored.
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
