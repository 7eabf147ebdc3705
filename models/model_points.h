// The vertices the frame draws of the model on display, gathered into a list on the processor:
// what a picture of the model is framed by, without asking GL what it drew.
#pragma once

#include <cstdint>

// Points x, y, z in turn; a list grown as points are added.
struct ModelPoints {
    float* xyz;       // mem_alloc'ed, 3 floats a point, null while empty
    int64_t count;    // points held
    int64_t capacity; // points xyz has room for
    bool failed;      // a point could not be added (no memory); the list is incomplete
};

void model_points_push(ModelPoints* points, float x, float y, float z);
void model_points_free(ModelPoints* points); // leaves it empty

// Every vertex the frame places of the model on display at its pose (model_points in
// models/model_bounds.h), in the frame's model space: after the turn the frame gives z-up kinds,
// before the camera. Appended to `out`; false when nothing is on display or a point could not be
// added.
bool model_drawn_points(ModelPoints* out);
