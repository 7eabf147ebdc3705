// What the frame draws of the model on display at its current pose, on the CPU: every vertex it
// places, and the box around them, for framing the camera without drawing.
#pragma once

// Receives one vertex at a time.
typedef void (*ModelPointFn)(void* ctx, const float p[3]);

// Hands `fn` every vertex the frame places, in the frame's model space: the axes the camera
// turns, after the z-up turn the frame gives MDL and MD3 models (x, y, z of the file become x, z,
// -y). MD2 and MDL: the frame's triangle corners as drawn, blended between two frames while
// animating; MD3: every model of the tree at its pose, placed by its parent's tag as drawn.
// Vertices without finite coordinates are left out. False when nothing is drawn.
bool model_points(ModelPointFn fn, void* ctx);
// The box around those vertices; false, with min and max untouched, when there is none.
bool model_bounds(float min[3], float max[3]);

// Where a kind's vertices go: turned into the frame's model space, then handed on.
struct ModelPointSink {
    float turn[3][3]; // applied to every vertex first; row k gives coordinate k
    ModelPointFn fn;
    void* ctx;
    bool any; // a vertex with finite coordinates went through
};
void model_points_add(ModelPointSink* sink, const float p[3]);

// The vertices of the MD3 tree under display.md3_root, in the file's own axes; false without a
// tree.
bool md3_tree_points(ModelPointSink* sink);
