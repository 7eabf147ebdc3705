// Quake 3 .skin files: each entry binds an image, found by the image lookup, to every surface
// slot of that mesh name, and the shader of that name when the game's scripts have one.
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/image_name.h"
#include "formats/skin_parse.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "textures/image_lookup.h"

namespace {

char* copy_text(SkinText text) {
    char* copy = static_cast<char*>(mem_alloc(text.length + 1));
    if (!copy) return nullptr;
    if (text.length) std::memcpy(copy, text.start, text.length);
    copy[text.length] = 0;
    return copy;
}

// Binds the image to every surface slot of that mesh name, whatever the letter case of either.
// The image is looked up once, for the first such slot, and read into each slot in turn. A name
// that names a shader gives each slot that shader too; one that names only an image gives it the
// implicit shader of that image.
void bind_mesh(const char* mesh_name, const char* image_name, const char* folder) {
    const int32_t in_use = md3_surface_slots_in_use();
    char path[IMAGE_PATH_MAX] = "";
    bool looked_up = false, found = false;
    const uint64_t name_length = std::strlen(image_name);
    for (int32_t i = 0; i < in_use; i++) {
        SurfaceSlot* slot = &md3_surface_slots[i];
        if (!slot->owner || slot->surface_number == 0 || !slot->mesh_name ||
            !image_name_equal_nocase(slot->mesh_name, mesh_name))
            continue;
        if (!looked_up) {
            looked_up = true;
            found = image_lookup_find_logged(folder, image_name, name_length, path, sizeof path);
        }
        SurfaceShader* shader = md3_shader_load(folder, image_name, name_length);
        if (shader || found) {
            md3_shader_free(&slot->shader);
            slot->shader = shader;
        }
        // An image that is not there leaves the slot's texture, flag and path as they are.
        if (!found) continue;
        mem_free(slot->image_path);
        slot->image_path = text_dup(path);
        image_load_file(&slot->texture, path);
        slot->loaded = 1;
    }
}

} // namespace

void skin_file_load(const char* path, const char* base_dir) {
    log_printf("\nloading skin file %s ....\n", path);
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) {
        log_error("skin %s open faild", path);
        return;
    }
    const char* pos = reinterpret_cast<const char*>(file.data);
    const char* end = pos + file.size;
    // Images are looked up from the base folder, else from the skin file's own folder.
    char folder[IMAGE_PATH_MAX];
    if (base_dir) std::snprintf(folder, sizeof folder, "%s", base_dir);
    else image_name_folder_of(path, folder, sizeof folder);
    SkinWord word;
    while (skin_next_word(&pos, end, &word)) {
        SkinEntry entry;
        // The last word counts too when the file ends right after it.
        if (!skin_parse_entry(word.start, word.end, &entry)) continue;
        char* mesh = copy_text(entry.mesh_name);
        char* image = copy_text(entry.image_name);
        if (mesh && image) {
            log_printf("mesh: %s %s\n", mesh, image);
            bind_mesh(mesh, image, folder);
        }
        mem_free(mesh);
        mem_free(image);
    }
    file_data_free(&file);
}
