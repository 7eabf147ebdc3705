// Quake 3 .skin files: each entry binds an image to every surface slot of that mesh name.
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/skin_parse.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "viewer/log.h"

namespace {

char* copy_text(SkinText text) {
    char* copy = static_cast<char*>(mem_alloc(text.length + 1));
    if (!copy) return nullptr;
    if (text.length) std::memcpy(copy, text.start, text.length);
    copy[text.length] = 0;
    return copy;
}

// The image's path: in the base directory when there is one, else as named (relative to the
// current directory).
char* compose_image_path(const char* base_dir, const char* image_name) {
    if (!base_dir) return text_dup(image_name);
    const uint64_t n = std::strlen(base_dir) + 1 + std::strlen(image_name) + 1;
    char* path = static_cast<char*>(mem_alloc(n));
    if (path) std::snprintf(path, n, "%s/%s", base_dir, image_name);
    return path;
}

void bind_mesh(const char* mesh_name, const char* image_name, const char* base_dir) {
    const int32_t in_use = md3_surface_slots_in_use();
    for (int32_t i = 0; i < in_use; i++) {
        SurfaceSlot* slot = &md3_surface_slots[i];
        if (!slot->owner || slot->surface_number == 0 || !slot->mesh_name || std::strcmp(slot->mesh_name, mesh_name))
            continue;
        mem_free(slot->image_path);
        slot->image_path = compose_image_path(base_dir, image_name);
        // An image that is not there leaves the slot's texture and flag as they are.
        if (!slot->image_path || !file_can_open(slot->image_path)) continue;
        load_texture_by_name(&slot->texture, slot->image_path);
        slot->loaded = 1;
    }
}

} // namespace

void skin_file_load(const char* path, const char* base_dir) {
    log_printf("\nloading skin file %s ....\n", path);
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) {
        log_printf("ERROR: skin %s open faild\n", path);
        return;
    }
    const char* pos = reinterpret_cast<const char*>(file.data);
    const char* end = pos + file.size;
    SkinWord word;
    while (skin_next_word(&pos, end, &word)) {
        SkinEntry entry;
        if (!skin_parse_entry(word.start, word.end, &entry)) continue;
        // A word that ends the file without white space after it is not used.
        if (!word.used) break;
        char* mesh = copy_text(entry.mesh_name);
        char* image = copy_text(skin_image_file_name(entry.image_name));
        if (mesh && image) {
            log_printf("mesh: %s %s\n", mesh, image);
            bind_mesh(mesh, image, base_dir);
        }
        mem_free(mesh);
        mem_free(image);
    }
    file_data_free(&file);
}
