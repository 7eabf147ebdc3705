// The vertices the frame draws of the model on display, found on the processor: what a picture
// of the model is framed by, without asking GL what it drew.
#pragma once

#include <cstdint>

// Points x, y, z in turn; a list grown as points are added.
struct ModelPoints {
    float* xyz;       // mem_alloc'ed, 3 floats a point, null while empty
    int64_t count;    // points held
    int64_t capacity; // points xyz has room for
    bool failed;      // a point could not be added (no memory); the list is incomplete
};

void model_points_add(ModelPoints* points, float x, float y, float z);
void model_points_free(ModelPoints* points); // leaves it empty
// One flag a vertex, so that a vertex named by many triangles is added once. Without memory for
// the flags every naming counts as the first: the points are then only more, never fewer.
struct ModelPointsSeen {
    uint8_t* flags; // mem_calloc'ed, `count` of them, null without
    int64_t count;
};
void model_points_seen_start(ModelPointsSeen* seen, int64_t count);
bool model_points_first_time(ModelPointsSeen* seen, int64_t index); // marks it
void model_points_seen_end(ModelPointsSeen* seen);

// Every vertex the frame's mesh drawing uses of the model on display at its pose, once for each
// place it is drawn at: MD2 the frame vertices its command lists name, MDL those its triangles
// name, MD3 those each surface's triangles name, placed at the tags of the tree. In the frame's
// model space: after the turn the frame gives z-up kinds (-90 degrees about x), before the
// camera. The vertex normals of the wire-frame are not among them. Appended to `out`; false
// when nothing is on display or a point could not be added.
bool model_drawn_points(ModelPoints* out);
