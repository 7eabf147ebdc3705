// The surface and tag slots behind the "&Texture" and "Ta&gs" popups of MD3 models, and the two
// menu actions: an image for a surface, a model attached at a tag.
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/image_name.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_hooks.h"
#include "textures/image_lookup.h"

SurfaceSlot md3_surface_slots[MD3_SLOT_COUNT];
TagSlot md3_tag_slots[MD3_SLOT_COUNT];

namespace {

int32_t surface_slots_used = 0; // Texture entries since md3_slots_start, 0..MD3_SLOT_COUNT
int32_t tag_slots_used = 0;     // Tags entries since md3_slots_start, 0..MD3_SLOT_COUNT

// The slot textures are released at exit from the last to the first, after the window and its
// context are gone; texture_release then only clears the field.
struct SlotTextureExitRelease {
    ~SlotTextureExitRelease() {
        for (int32_t i = MD3_SLOT_COUNT - 1; i >= 0; i--) {
            texture_release(&md3_surface_slots[i].texture);
            md3_shader_free(&md3_surface_slots[i].shader);
        }
    }
};
SlotTextureExitRelease slot_texture_exit_release;

bool index_ok(int32_t index) { return index >= 0 && index < MD3_SLOT_COUNT; }

void set_text(char** field, const char* text) {
    mem_free(*field);
    *field = text_dup(text);
}

// The slot of the next Texture entry, and the entry itself.
int32_t add_surface_entry(const char* label) {
    hook_texture_menu_add(label);
    return surface_slots_used < MD3_SLOT_COUNT ? surface_slots_used++ : MD3_SLOT_COUNT;
}

int32_t add_tag_entry(const char* label) {
    hook_tags_menu_add(label);
    return tag_slots_used < MD3_SLOT_COUNT ? tag_slots_used++ : MD3_SLOT_COUNT;
}

void surface_slot_set(int32_t index, int32_t surface_number, Md3Node* owner, const char* name) {
    if (!index_ok(index)) return; // md3_load refuses models that would need a 65th slot
    SurfaceSlot* slot = &md3_surface_slots[index];
    slot->surface_number = surface_number;
    set_text(&slot->image_path, nullptr);
    md3_shader_free(&slot->shader);
    slot->owner = owner;
    if (surface_number == 0) return;
    set_text(&slot->mesh_name, name);
    slot->loaded = 1;
    // The surface's first shader name leads to its image when the lookup finds one.
    const int32_t i = surface_number - 1;
    const Md3Model* file = owner ? owner->file : nullptr;
    if (file && owner->path && i < file->num_surfaces && file->surfaces[i].header.num_shaders > 0 &&
        file->surfaces[i].shaders && file->surfaces[i].shaders[0].name[0]) {
        const char* shader = file->surfaces[i].shaders[0].name;
        char folder[IMAGE_PATH_MAX], path[IMAGE_PATH_MAX];
        image_name_folder_of(owner->path, folder, sizeof folder);
        const bool read = image_lookup_load(&slot->texture, folder, shader, std::strlen(shader), path, sizeof path);
        if (path[0]) set_text(&slot->image_path, path); // found, whether its reader took it or not
        slot->shader = md3_shader_load(folder, shader, std::strlen(shader));
        if (read) return;
    }
    // No file is named "none": the JPEG reader's fallback checkerboard becomes the placeholder.
    load_jpg_texture(&slot->texture, "none");
}

void tag_slot_set(int32_t index, int32_t tag_number, Md3Node* owner) {
    if (!index_ok(index)) return;
    md3_tag_slots[index].tag_number = tag_number;
    md3_tag_slots[index].owner = owner;
}

} // namespace

void md3_slots_start() {
    hook_texture_menu_create();
    hook_tags_menu_create();
    surface_slots_used = 0;
    tag_slots_used = 0;
    md3_shader_log_start();
}

int32_t md3_surface_slots_in_use() { return surface_slots_used; }
int32_t md3_tag_slots_in_use() { return tag_slots_used; }

bool md3_slots_have_room(const Md3Model* model) {
    return static_cast<int64_t>(surface_slots_used) + 1 + model->num_surfaces <= MD3_SLOT_COUNT &&
           static_cast<int64_t>(tag_slots_used) + 1 + model->num_tags <= MD3_SLOT_COUNT;
}

void md3_register_slots(Md3Node* node) {
    char label[2 * DISPLAY_PATH_MAX + 16];
    std::snprintf(label, sizeof label, "... %s ...", node->path ? node->path : "");
    const Md3Model* file = node->file;
    surface_slot_set(add_surface_entry(label), 0, node, nullptr);
    for (int32_t i = 0; i < file->num_surfaces; i++) {
        const char* name = file->surfaces[i].header.name;
        surface_slot_set(add_surface_entry(name), i + 1, node, name);
    }
    tag_slot_set(add_tag_entry(label), 0, node);
    for (int32_t j = 0; j < file->num_tags; j++) tag_slot_set(add_tag_entry(file->tags[j].name), j + 1, node);
}

void md3_menu_pick() {
    SlotRequest* request = &display.slot_request;
    const int32_t t = request->texture_index;
    if (request->kind == SLOT_TEXTURE_MENU && t > 0 && t < md3_surface_slots_in_use() &&
        md3_surface_slots[t].surface_number > 0) {
        request->kind = SLOT_NONE;
        surface_slot_open_image(t);
        return;
    }
    const int32_t g = request->tags_index;
    if (request->kind == SLOT_TAGS_MENU && g > 0 && g < md3_tag_slots_in_use() && md3_tag_slots[g].tag_number > 0) {
        request->kind = SLOT_NONE;
        tag_slot_attach_model(g);
    }
}

void surface_slot_open_image(int32_t index) {
    if (!index_ok(index)) return;
    char path[DISPLAY_PATH_MAX] = "";
    if (!hook_choose_image(path)) return;
    SurfaceSlot* slot = &md3_surface_slots[index];
    set_text(&slot->image_path, path);
    // The extension's letter case does not matter ("LEGS.TGA", "lantern.Skin").
    if (image_name_ends_nocase(path, ".skin")) {
        skin_file_load(path, nullptr);
    } else {
        image_load_file(&slot->texture, path);
        md3_shader_free(&slot->shader); // an image picked by hand is drawn as it is
    }
    slot->loaded = 1;
}

void tag_slot_attach_model(int32_t index) {
    if (!index_ok(index)) return;
    TagSlot* slot = &md3_tag_slots[index];
    Md3Node* owner = slot->owner;
    // Registration only gives tag numbers 1..num_tags of their owner; a slot whose owner is gone
    // has nothing to attach to.
    if (!owner || slot->tag_number < 1 || slot->tag_number > owner->file->num_tags) return;
    char path[DISPLAY_PATH_MAX] = "";
    if (!hook_choose_md3(path)) return;
    set_text(&slot->md3_path, path);
    if (!std::strstr(path, ".md3")) return;
    // A model attached here before stays loaded and registered; md3_free_all frees it.
    Md3Node* child = md3_load(path);
    if (child) child->pose = owner->pose; // it follows the model it hangs on
    owner->children[slot->tag_number - 1] = child;
}

FramePose md3_node_pose(const Md3Node* node) {
    const int32_t frames = node->file->num_frames;
    if (frames <= 0) return FramePose{0, 0, 0.0f};
    FramePose p = *node->pose;
    if (p.frame >= frames) p.frame = frames - 1;
    if (p.frame < 0) p.frame = 0;
    if (p.next_frame < 0 || p.next_frame >= frames || p.frame != node->pose->frame) {
        p.next_frame = p.frame;
        p.fraction = 0.0f;
    }
    return p;
}

// A tree holds at most one model per slot, so the walk ends even on a tree that loops.
static void follow_below(Md3Node* node, const FramePose* pose, int32_t depth) {
    if (!node || depth > MD3_SLOT_COUNT) return;
    node->pose = pose;
    for (int32_t i = 0; i < node->file->num_tags; i++) follow_below(node->children[i], pose, depth + 1);
}

void md3_node_follow(Md3Node* node, const FramePose* pose) { follow_below(node, pose, 0); }
