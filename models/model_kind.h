// What differs by the kind of model on display, as one table: how a file of the kind is known,
// read, drawn, picked from its popups and freed. Adding a kind is adding a row.
#pragma once

#include <cstdint>

#include "models/display.h"
#include "models/model_points.h"

struct ModelKindOps {
    int32_t kind;          // ModelKind
    const char* magic;     // the first four bytes of its files
    const char* extension; // ".mdl": a file of that name that cannot be read goes to this reader
    bool z_up;             // its files are z-up: the frame turns them to GL's y-up first
    void (*load)(const char* path); // reads the file as the model on display (frame count, popups)
    void (*free)();                 // frees it, popups included
    bool (*shown)();                // its reader left something to draw
    void (*draw)(const DrawStyle* style); // the mesh, and with the wire-frame on the vertex normals
    // The vertices the mesh drawing uses at the pose, in the file's own axes (model_points.h).
    void (*drawn_points)(ModelPoints* out);
    void (*menu_pick)();            // a click in "&Texture" or "Ta&gs" (display.slot_request)
    // The name of a frame, null past the frames; the kind's animations are the runs of frames
    // whose names differ only in their trailing digits. Null: the model plays "all frames".
    const char* (*frame_name)(int32_t index);
};

// The row of a kind; null for MODEL_NONE and any value that is no kind.
const ModelKindOps* model_kind_ops(int32_t kind);
// The kind whose magic the data begins with; null when none.
const ModelKindOps* model_kind_by_magic(const uint8_t* data, uint64_t size);
// The first kind (in table order) whose extension appears anywhere in path; null when none.
const ModelKindOps* model_kind_by_path(const char* path);
