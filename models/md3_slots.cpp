// The surface and tag slots behind the "&Texture" and "Ta&gs" popups of MD3 models, and the two
// menu actions: an image for a surface, a model attached at a tag.
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "base/text.h"
#include "formats/image_name.h"
#include "host/ui.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "textures/image_lookup.h"
#include "viewer/log.h"
#include "viewer/viewer_state.h"

SurfaceSlot md3_surface_slots[MD3_SLOT_COUNT];
TagSlot md3_tag_slots[MD3_SLOT_COUNT];

namespace {

// The slot textures are released at exit from the last to the first, after the window and its
// context are gone; texture_release then only clears the field.
struct SlotTextureExitRelease {
    ~SlotTextureExitRelease() {
        for (int32_t i = MD3_SLOT_COUNT - 1; i >= 0; i--) texture_release(&md3_surface_slots[i].texture);
    }
};
SlotTextureExitRelease slot_texture_exit_release;

// Entries of a popup since its creation, as slot indices: the popup's next id minus its first.
int32_t entries_to_slots(int32_t next_id, int32_t first_id) {
    const int32_t n = next_id - first_id;
    if (n < 0) return 0;
    return n < MD3_SLOT_COUNT ? n : MD3_SLOT_COUNT;
}

bool index_ok(int32_t index) { return index >= 0 && index < MD3_SLOT_COUNT; }

void set_text(char** field, const char* text) {
    mem_free(*field);
    *field = text_dup(text);
}

const PlatFileFilter md3_model_filters[1] = {
    {"Quake 3 MD3 file (*.md3)", "*.md3"},
};

} // namespace

int32_t md3_surface_slots_in_use() { return entries_to_slots(viewer.texture_menu_next_id, TEXTURE_MENU_FIRST_ID); }
int32_t md3_tag_slots_in_use() { return entries_to_slots(viewer.tags_menu_next_id, TAGS_MENU_FIRST_ID); }

bool md3_slots_have_room(const Md3Model* model) {
    // Raw entry counts: a popup that was never created, or one already past the last slot,
    // leaves no room.
    const int64_t texture_used = static_cast<int64_t>(viewer.texture_menu_next_id) - TEXTURE_MENU_FIRST_ID;
    const int64_t tags_used = static_cast<int64_t>(viewer.tags_menu_next_id) - TAGS_MENU_FIRST_ID;
    if (texture_used < 0 || tags_used < 0) return false;
    return texture_used + 1 + model->num_surfaces <= MD3_SLOT_COUNT &&
           tags_used + 1 + model->num_tags <= MD3_SLOT_COUNT;
}

void md3_register_slots(Md3Model* model) {
    char label[2 * PLAT_PATH_MAX + 16];
    std::snprintf(label, sizeof label, "... %s ...", model->path ? model->path : "");
    surface_slot_set(texture_menu_add(label) - TEXTURE_MENU_FIRST_ID, 0, model, nullptr);
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        const char* name = model->surfaces[i].header.name;
        surface_slot_set(texture_menu_add(name) - TEXTURE_MENU_FIRST_ID, i + 1, model, name);
    }
    tag_slot_set(tags_menu_add(label) - TAGS_MENU_FIRST_ID, 0, model);
    for (int32_t j = 0; j < model->num_tags; j++)
        tag_slot_set(tags_menu_add(model->tags[j].name) - TAGS_MENU_FIRST_ID, j + 1, model);
}

void surface_slot_set(int32_t index, int32_t surface_number, Md3Model* owner, const char* name) {
    if (!index_ok(index)) return; // md3_load refuses models that would need a 65th slot
    SurfaceSlot* slot = &md3_surface_slots[index];
    slot->surface_number = surface_number;
    set_text(&slot->image_path, nullptr);
    slot->owner = owner;
    if (surface_number == 0) return;
    set_text(&slot->mesh_name, name);
    slot->loaded = 1;
    // The surface's first shader name leads to its image when the lookup finds one.
    const int32_t i = surface_number - 1;
    if (owner && owner->path && i < owner->num_surfaces && owner->surfaces[i].header.num_shaders > 0 &&
        owner->surfaces[i].shaders && owner->surfaces[i].shaders[0].name[0]) {
        const char* shader = owner->surfaces[i].shaders[0].name;
        char folder[IMAGE_PATH_MAX], path[IMAGE_PATH_MAX];
        image_name_folder_of(owner->path, folder, sizeof folder);
        if (image_lookup_find(folder, shader, std::strlen(shader), path, sizeof path)) {
            set_text(&slot->image_path, path);
            if (image_load_file(&slot->texture, path)) return;
        } else {
            log_printf("image %s not found in %s\n", shader, folder);
        }
    }
    // No file is named "none": the JPEG reader's fallback checkerboard becomes the placeholder.
    load_jpg_texture(&slot->texture, "none");
}

void tag_slot_set(int32_t index, int32_t tag_number, Md3Model* owner) {
    if (!index_ok(index)) return;
    md3_tag_slots[index].tag_number = tag_number;
    md3_tag_slots[index].owner = owner;
}

void md3_menu_pick() {
    SlotRequest* request = &viewer.slot_request;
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
    char path[PLAT_PATH_MAX] = "";
    if (!host_open_file("Open Skin", host_skin_filters, HOST_SKIN_FILTER_COUNT, path)) return;
    SurfaceSlot* slot = &md3_surface_slots[index];
    set_text(&slot->image_path, path);
    // The extension's letter case does not matter ("LEGS.TGA", "lantern.Skin").
    if (!load_texture_by_name(&slot->texture, path)) {
        if (image_name_ends_nocase(path, ".skin")) skin_file_load(path, nullptr);
        else image_load_file(&slot->texture, path);
    }
    slot->loaded = 1;
}

void tag_slot_attach_model(int32_t index) {
    if (!index_ok(index)) return;
    TagSlot* slot = &md3_tag_slots[index];
    Md3Model* owner = slot->owner;
    // Registration only gives tag numbers 1..num_tags of their owner; a slot whose owner is gone
    // has nothing to attach to.
    if (!owner || slot->tag_number < 1 || slot->tag_number > owner->num_tags) return;
    char path[PLAT_PATH_MAX] = "";
    if (!host_open_file("Open Model", md3_model_filters, 1, path)) return;
    set_text(&slot->md3_path, path);
    if (!std::strstr(path, ".md3")) return;
    // A model attached here before stays loaded and registered; md3_free_all frees it.
    owner->children[slot->tag_number - 1] = md3_load(path);
}
