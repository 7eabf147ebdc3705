// The surface and tag slot tables behind the "&Texture" and "Ta&gs" popups, and the MD3
// operations that models/md3.h does not publish. The model records are in formats/md3_parse.h.
#pragma once

#include <cstdint>

#include "formats/md3_parse.h"
#include "textures/texture.h"

// ---- surface and tag slots ------------------------------------------------------------------
// Slot i stands behind the popup entry with command id 20000 + i (Texture) or 30000 + i (Tags).
// The slots in use are those below the number of entries of the matching popup, never more than
// MD3_SLOT_COUNT: a model whose entries would not fit is refused whole by md3_load.

enum { MD3_SLOT_COUNT = 64 };

struct SurfaceSlot {
    Texture texture;        // the image the surface is drawn with
    int32_t loaded;         // non-zero: texture may be bound for the surface
    int32_t surface_number; // i + 1 for surface i of owner, 0 for a model entry
    char* image_path;       // image last chosen or composed for the slot, or null
    char* mesh_name;        // copy of the surface's name, or null
    Md3Model* owner;        // null once the owner is freed
};

struct TagSlot {
    int32_t tag_number; // j + 1 for tag j of owner, 0 for a model entry (one per loaded model)
    char* md3_path;     // MD3 file last chosen for this tag, or null
    Md3Model* owner;    // null once the owner is freed
};

extern SurfaceSlot md3_surface_slots[MD3_SLOT_COUNT];
extern TagSlot md3_tag_slots[MD3_SLOT_COUNT];

int32_t md3_surface_slots_in_use(); // Texture entries so far, 0..MD3_SLOT_COUNT
int32_t md3_tag_slots_in_use();     // Tags entries so far, 0..MD3_SLOT_COUNT

// False when the model's entries (1 + num_surfaces and 1 + num_tags) do not fit in the slots left.
bool md3_slots_have_room(const Md3Model* model);
void md3_register_slots(Md3Model* model);
void surface_slot_set(int32_t index, int32_t surface_number, Md3Model* owner, const char* name);
void tag_slot_set(int32_t index, int32_t tag_number, Md3Model* owner);
void surface_slot_open_image(int32_t index);
void tag_slot_attach_model(int32_t index);

// Room for drawing every surface of the model from vertex arrays (one buffer shared by all models,
// grown here and never while drawing); false when it cannot be allocated.
bool md3_draw_reserve(const Md3Model* model);
void md3_draw_release(); // gives the buffer back once no model is loaded
void md3_draw_tree(Md3Model* model);
void md3_draw_surfaces(Md3Model* model);

