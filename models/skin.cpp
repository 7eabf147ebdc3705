// Quake 3 .skin files: the whole file read first, the last entry of each mesh name kept, then
// each distinct image looked up once and bound to every surface slot of its mesh, with the
// shader of that name when the game's scripts have one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/image_name.h"
#include "formats/skin_parse.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/md3_shader.h"
#include "textures/image_cache.h"
#include "textures/image_lookup.h"

namespace {

// For each mesh name of the file (letter case aside), its last entry and where that stands.
struct MeshLast {
    SkinEntry entry; // views into the file's bytes; mesh_name.start null for a free slot
    uint64_t hash;   // of the mesh name, letter case aside
    uint64_t line;   // the entry's number among the file's entries
};

// An open-addressed table of them, grown by doubling: its size follows the distinct mesh names,
// not the entries.
struct MeshTable {
    MeshLast* slots; // size of them, mem_calloc'ed
    uint64_t size;   // 0 or a power of two above twice `used`
    uint64_t used;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

uint64_t mesh_hash(SkinText text) {
    uint64_t h = 1469598103934665603ull; // FNV-1a over the lower-case bytes
    for (uint64_t i = 0; i < text.length; i++) h = (h ^ static_cast<unsigned char>(lower(text.start[i]))) * 1099511628211ull;
    return h;
}

bool same_mesh(SkinText a, SkinText b) {
    if (a.length != b.length) return false;
    for (uint64_t i = 0; i < a.length; i++)
        if (lower(a.start[i]) != lower(b.start[i])) return false;
    return true;
}

MeshLast* slot_of(MeshLast* slots, uint64_t size, SkinText mesh, uint64_t hash) {
    for (uint64_t k = hash & (size - 1);; k = (k + 1) & (size - 1)) {
        MeshLast& m = slots[k];
        if (!m.entry.mesh_name.start || (m.hash == hash && same_mesh(m.entry.mesh_name, mesh))) return &m;
    }
}

// The entry becomes its mesh name's last; false when memory ran out.
bool note_entry(MeshTable* t, const SkinEntry& entry, uint64_t line) {
    if (2 * (t->used + 1) > t->size) {
        const uint64_t size = t->size ? 2 * t->size : 64;
        auto slots = static_cast<MeshLast*>(mem_calloc(size, sizeof(MeshLast)));
        if (!slots) return false;
        for (uint64_t i = 0; i < t->size; i++)
            if (t->slots[i].entry.mesh_name.start)
                *slot_of(slots, size, t->slots[i].entry.mesh_name, t->slots[i].hash) = t->slots[i];
        mem_free(t->slots);
        t->slots = slots;
        t->size = size;
    }
    const uint64_t hash = mesh_hash(entry.mesh_name);
    MeshLast* m = slot_of(t->slots, t->size, entry.mesh_name, hash);
    if (!m->entry.mesh_name.start) t->used++;
    *m = MeshLast{entry, hash, line};
    return true;
}

int compare_lines(const void* a, const void* b) {
    const uint64_t x = static_cast<const MeshLast*>(a)->line, y = static_cast<const MeshLast*>(b)->line;
    return x < y ? -1 : x > y ? 1 : 0;
}

bool slot_has_mesh(const SurfaceSlot* slot, SkinText mesh) {
    return slot->owner && slot->surface_number != 0 && slot->mesh_name &&
           image_name_equal_nocase_n(mesh.start ? mesh.start : "", mesh.length, slot->mesh_name);
}

// The images looked up for this file so far, by their names as written: each is looked up once.
struct LookedUp {
    SkinText image;
    char* path; // text_dup'ed path found, null when none was
};

bool same_text(SkinText a, SkinText b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.start, b.start, a.length) == 0);
}

// Binds the winning entry's image to every surface slot of its mesh. An image that is not there
// leaves the slots' textures, flags and paths as they are.
void bind_line(const SkinEntry& entry, const char* folder, LookedUp* looked_up, int32_t* looked_up_count) {
    char found[IMAGE_PATH_MAX] = "";
    bool known = false;
    for (int32_t k = 0; k < *looked_up_count && !known; k++)
        if (same_text(looked_up[k].image, entry.image_name)) {
            known = true;
            if (looked_up[k].path) std::snprintf(found, sizeof found, "%s", looked_up[k].path);
        }
    if (!known) {
        if (!image_lookup_find_logged(folder, entry.image_name.start, entry.image_name.length, found, sizeof found))
            found[0] = 0;
        // Each winning entry names another mesh on display, so the slots bound the list's length.
        if (*looked_up_count < MD3_SLOT_COUNT)
            looked_up[(*looked_up_count)++] = LookedUp{entry.image_name, found[0] ? text_dup(found) : nullptr};
    }
    const int32_t in_use = md3_surface_slots_in_use();
    for (int32_t i = 0; i < in_use; i++) {
        SurfaceSlot* slot = &md3_surface_slots[i];
        if (!slot_has_mesh(slot, entry.mesh_name)) continue;
        // A name that names a shader gives the slot that shader; one that names only an image
        // gives it the implicit shader of that image.
        SurfaceShader* shader = md3_shader_load(folder, entry.image_name.start, entry.image_name.length);
        if (shader || found[0]) {
            md3_shader_free(&slot->shader);
            slot->shader = shader;
        }
        if (!found[0]) continue;
        mem_free(slot->image_path);
        slot->image_path = text_dup(found);
        image_cache_load(&slot->texture, found);
        slot->loaded = 1;
    }
}

bool mesh_on_display(SkinText mesh) {
    const int32_t in_use = md3_surface_slots_in_use();
    for (int32_t i = 0; i < in_use; i++)
        if (slot_has_mesh(&md3_surface_slots[i], mesh)) return true;
    return false;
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

    MeshTable meshes{};
    uint64_t entries = 0;
    bool memory = true;
    SkinWord word;
    while (memory && skin_next_word(&pos, end, &word)) {
        SkinEntry entry;
        // The last word counts too when the file ends right after it.
        if (skin_parse_entry(word.start, word.end, &entry)) memory = note_entry(&meshes, entry, entries++);
    }
    // The winners in the order of the file: the table's used slots, packed and sorted.
    uint64_t winners = 0;
    for (uint64_t i = 0; memory && i < meshes.size; i++)
        if (meshes.slots[i].entry.mesh_name.start) meshes.slots[winners++] = meshes.slots[i];
    if (winners > 1) std::qsort(meshes.slots, static_cast<size_t>(winners), sizeof(MeshLast), compare_lines);
    if (!memory) {
        log_error("skin %s cannot be read: out of memory", path);
    } else {
        // The last entry of a mesh name is the one that stays bound, as entry after entry would
        // leave it; the others are passed over unread.
        LookedUp looked_up[MD3_SLOT_COUNT];
        int32_t looked_up_count = 0;
        for (uint64_t i = 0; i < winners; i++) {
            const SkinEntry& entry = meshes.slots[i].entry;
            log_printf("mesh: %.*s %.*s\n", static_cast<int>(entry.mesh_name.length), entry.mesh_name.start,
                       static_cast<int>(entry.image_name.length), entry.image_name.start);
            if (mesh_on_display(entry.mesh_name)) bind_line(entry, folder, looked_up, &looked_up_count);
        }
        if (entries > winners)
            log_printf("skin %s: %llu entries passed over, a later one names the same mesh\n", path,
                       static_cast<unsigned long long>(entries - winners));
        for (int32_t k = 0; k < looked_up_count; k++) mem_free(looked_up[k].path);
    }
    mem_free(meshes.slots);
    file_data_free(&file);
}
