// The MD3 records as loaded (Md3Model and its parts), the surface and tag slot tables behind the
// "&Texture" and "Ta&gs" popups, and the MD3 operations that models/md3.h does not publish.
#pragma once

#include <cstdint>

#include "textures/texture.h"

enum {
    MD3_NAME_LENGTH = 64,       // bytes of every name field in the file
    MD3_FRAME_NAME_LENGTH = 16, // bytes of a frame record's name
};

// The 108-byte file header, field by field; num_tags already adjusted (see md3_parse.h).
struct Md3Header {
    char id[4];                       // "IDP3" in a well-formed file; logged, never tested
    int32_t version;                  // 15 in a well-formed file; logged, never tested
    char filename[MD3_NAME_LENGTH + 1]; // always terminated
    int32_t flags;
    int32_t num_frames;   // >= 0 after parsing
    int32_t num_tags;     // >= 0, and 0 when ofs_tags == ofs_surfaces or num_frames == 0
    int32_t num_surfaces; // >= 0
    int32_t num_skins;
    int32_t ofs_frames;   // bytes from the start of the file
    int32_t ofs_tags;
    int32_t ofs_surfaces;
    int32_t ofs_end;
};

// One 56-byte frame record. Kept with the model; nothing in the viewer reads it.
struct Md3Frame {
    float min_bounds[3];
    float max_bounds[3];
    float local_origin[3];
    float radius;
    char name[MD3_FRAME_NAME_LENGTH + 1];
};

// One 112-byte tag: where a child model is attached, per frame.
struct Md3Tag {
    char name[MD3_NAME_LENGTH + 1];
    float origin[3];  // model units, in the parent's space
    float axis[3][3]; // axis[k] is the child's k-th axis in the parent's space
};

// The 108-byte surface header; the ofs_* fields count from the surface's own start.
struct Md3SurfaceHeader {
    int32_t ident;
    char name[MD3_NAME_LENGTH + 1]; // mesh name: Texture-menu label and .skin key
    int32_t flags;
    int32_t num_frames;  // frames of vertices in this surface, >= 1 when num_tris > 0
    int32_t num_shaders; // >= 0
    int32_t num_verts;   // >= 1 when num_tris > 0
    int32_t num_tris;    // >= 0
    int32_t ofs_tris;
    int32_t ofs_shaders;
    int32_t ofs_st;
    int32_t ofs_vertices;
    int32_t ofs_end;     // size of the surface: the next one starts there
};

struct Md3Shader {
    char name[MD3_NAME_LENGTH + 1];
    int32_t shader_index;
};

struct Md3Triangle {
    int32_t index[3]; // 0 <= index < num_verts of the surface (clamped at load)
};

struct Md3TexCoord {
    float s, t;
};

struct Md3Vertex {
    int16_t x, y, z; // units of 1/64 model unit
    uint16_t normal; // packed latitude and longitude; not used
};

struct Md3Surface {
    Md3SurfaceHeader header;
    Md3Shader* shaders;      // header.num_shaders records, null when none
    Md3Triangle* triangles;  // header.num_tris records, null when none
    Md3TexCoord* tex_coords; // header.num_verts records, null when none
    Md3Vertex* vertices;     // header.num_frames * num_verts; vertex v of frame f at f * num_verts + v
};

struct Md3Model {
    int32_t num_frames;   // the header's frame count, >= 0
    int32_t num_tags;     // tags per frame after the header adjustment, >= 0
    int32_t num_surfaces; // >= 0
    int32_t shown_frame;  // frame drawn: 0 <= shown_frame < num_frames, or 0 without frames
    char* path;           // copy of the path read from; null for a model parsed from memory
    Md3Header header;
    Md3Frame* frames;     // num_frames records, null when none
    Md3Tag* tags;         // num_frames * num_tags; tag i of frame f at f * num_tags + i
    Md3Surface* surfaces; // num_surfaces, in file order
    Md3Model** children;  // num_tags references, each null or a model owned by the slot list
};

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

void md3_draw_tree(Md3Model* model);
void md3_draw_surfaces(Md3Model* model);

char* md3_strdup(const char* text); // mem_alloc'ed copy, null for null or when out of memory
