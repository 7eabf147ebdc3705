// MD3 models as the viewer holds them: each loaded file a node of the tag tree, the surface and
// tag slots behind the "&Texture" and "Ta&gs" popups, and the drawing of the tree.
#pragma once

#include <cstdint>

#include "formats/md3_parse.h"
#include "models/display.h"
#include "models/md3_shader.h"
#include "textures/texture.h"

// One loaded MD3 file in the tree under display.md3_root.
struct Md3Node {
    Md3Model* file;        // the parsed file, owned by the node
    char* path;            // the path it was read from
    Md3Node** children;    // file->num_tags entries, each null or a node owned by the slot list
    const FramePose* pose; // the pose it follows: display.pose, or a player's torso pose
};

// ---- surface and tag slots ------------------------------------------------------------------
// Slot i stands behind the popup entry with command id 20000 + i (Texture) or 30000 + i (Tags).
// The slots count their own entries from md3_slots_start on, never more than MD3_SLOT_COUNT: a
// model whose entries would not fit is refused whole by md3_load. Each loaded model has exactly
// one model entry among the tag slots, so they are also the list of loaded models.

enum { MD3_SLOT_COUNT = 64 };

struct SurfaceSlot {
    Texture texture;        // the image the surface is drawn with
    int32_t loaded;         // non-zero: texture may be bound for the surface
    int32_t surface_number; // i + 1 for surface i of owner, 0 for a model entry
    char* image_path;       // image last chosen or composed for the slot, or null
    char* mesh_name;        // copy of the surface's name, or null
    Md3Node* owner;         // null once the owner is freed
    SurfaceShader* shader;  // the surface's shader script, owned; null: the implicit shader (texture
                            // drawn opaque)
};

struct TagSlot {
    int32_t tag_number; // j + 1 for tag j of owner, 0 for a model entry (one per loaded model)
    char* md3_path;     // MD3 file last chosen for this tag, or null
    Md3Node* owner;     // null once the owner is freed
};

extern SurfaceSlot md3_surface_slots[MD3_SLOT_COUNT];
extern TagSlot md3_tag_slots[MD3_SLOT_COUNT];

// The popups are made afresh and the slot counts start again (no model may be loaded).
void md3_slots_start();
int32_t md3_surface_slots_in_use(); // Texture entries so far, 0..MD3_SLOT_COUNT
int32_t md3_tag_slots_in_use();     // Tags entries so far, 0..MD3_SLOT_COUNT

// False when the model's entries (1 + num_surfaces and 1 + num_tags) do not fit in the slots left.
bool md3_slots_have_room(const Md3Model* model);
void md3_register_slots(Md3Node* node);
void surface_slot_open_image(int32_t index);
void tag_slot_attach_model(int32_t index);

// The pose a node is drawn at: the one it follows, held to the frames it has. A frame past its
// last shows the last, still; a next frame it does not have is not blended towards.
FramePose md3_node_pose(const Md3Node* node);
// The node and everything that hangs on it follow `pose` from now on.
void md3_node_follow(Md3Node* node, const FramePose* pose);

// The vertex frames a node's surfaces are drawn from at its pose: `from` alone when fraction is
// 0, else (1 - fraction) from + fraction to. Both lie within the node's frames.
struct Md3DrawnFrames {
    int32_t from, to; // frames of the node's model
    float fraction;   // 0..1 towards `to`; 0 while still
};
Md3DrawnFrames md3_drawn_frames(const Md3Node* node);
// Tag `index` of the node as its child is placed on it at the node's pose: origin and axes
// taken between the two frames, each axis of unit length (a zero axis stays zero). False when
// the model has no such tag.
bool md3_node_tag(const Md3Node* node, int32_t index, Md3Tag* out);

// Room for drawing every surface of the model from vertex arrays (one buffer shared by all models,
// grown here and never while drawing); false when it cannot be allocated.
bool md3_draw_reserve(const Md3Model* model);
void md3_draw_release(); // gives the buffer back once no model is loaded
void md3_draw_tree(const Md3Node* node, const DrawStyle* style);
void md3_draw_surfaces(const Md3Node* node, const DrawStyle* style);
