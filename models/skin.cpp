// Quake 3 .skin files: the whole file read first, the last entry of each mesh name kept, then
// each distinct image looked up once and bound to every surface slot of its mesh.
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
#include "textures/image_cache.h"
#include "textures/image_lookup.h"

namespace {

struct SkinLine {
    SkinEntry entry; // views into the file's bytes
    uint64_t hash;   // of the mesh name, letter case aside
};

// Every entry of the file in order, and for each mesh name (letter case aside) the last of them.
struct SkinLines {
    SkinLine* lines;     // count of them, mem_alloc'ed
    uint64_t count, capacity;
    uint64_t* last;      // table_size slots: 1 + index of the last line of a mesh name, 0 free
    uint64_t table_size; // a power of two above twice count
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

bool add_line(SkinLines* s, const SkinEntry& entry) {
    if (s->count == s->capacity) {
        const uint64_t capacity = s->capacity ? 2 * s->capacity : 64;
        auto grown = static_cast<SkinLine*>(mem_alloc(capacity * sizeof(SkinLine)));
        if (!grown) return false;
        if (s->count) std::memcpy(grown, s->lines, s->count * sizeof(SkinLine));
        mem_free(s->lines);
        s->lines = grown;
        s->capacity = capacity;
    }
    s->lines[s->count++] = SkinLine{entry, mesh_hash(entry.mesh_name)};
    return true;
}

// Marks, for each mesh name, its last line; false when memory ran out.
bool find_last_lines(SkinLines* s) {
    uint64_t size = 16;
    while (size < 2 * s->count) size *= 2;
    s->last = static_cast<uint64_t*>(mem_calloc(size, sizeof(uint64_t)));
    if (!s->last) return false;
    s->table_size = size;
    for (uint64_t i = 0; i < s->count; i++) {
        const SkinLine& line = s->lines[i];
        for (uint64_t k = line.hash & (size - 1);; k = (k + 1) & (size - 1)) {
            const uint64_t at = s->last[k];
            if (at == 0 || (s->lines[at - 1].hash == line.hash &&
                            same_mesh(s->lines[at - 1].entry.mesh_name, line.entry.mesh_name))) {
                s->last[k] = i + 1;
                break;
            }
        }
    }
    return true;
}

bool is_last_line(const SkinLines* s, uint64_t i) {
    const SkinLine& line = s->lines[i];
    const uint64_t size = s->table_size;
    for (uint64_t k = line.hash & (size - 1);; k = (k + 1) & (size - 1)) {
        const uint64_t at = s->last[k];
        if (at == 0) return false;
        if (s->lines[at - 1].hash == line.hash && same_mesh(s->lines[at - 1].entry.mesh_name, line.entry.mesh_name))
            return at == i + 1;
    }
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
    if (!found[0]) return;
    const int32_t in_use = md3_surface_slots_in_use();
    for (int32_t i = 0; i < in_use; i++) {
        SurfaceSlot* slot = &md3_surface_slots[i];
        if (!slot_has_mesh(slot, entry.mesh_name)) continue;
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

    SkinLines lines{};
    bool memory = true;
    SkinWord word;
    while (memory && skin_next_word(&pos, end, &word)) {
        SkinEntry entry;
        // The last word counts too when the file ends right after it.
        if (skin_parse_entry(word.start, word.end, &entry)) memory = add_line(&lines, entry);
    }
    memory = memory && find_last_lines(&lines);
    if (!memory) {
        log_error("skin %s cannot be read: out of memory", path);
    } else {
        // The last entry of a mesh name is the one that stays bound, as entry after entry would
        // leave it; the others are passed over unread.
        LookedUp looked_up[MD3_SLOT_COUNT];
        int32_t looked_up_count = 0;
        uint64_t passed_over = 0;
        for (uint64_t i = 0; i < lines.count; i++) {
            if (!is_last_line(&lines, i)) {
                passed_over++;
                continue;
            }
            const SkinEntry& entry = lines.lines[i].entry;
            log_printf("mesh: %.*s %.*s\n", static_cast<int>(entry.mesh_name.length), entry.mesh_name.start,
                       static_cast<int>(entry.image_name.length), entry.image_name.start);
            if (mesh_on_display(entry.mesh_name)) bind_line(entry, folder, looked_up, &looked_up_count);
        }
        if (passed_over)
            log_printf("skin %s: %llu entries passed over, a later one names the same mesh\n", path,
                       static_cast<unsigned long long>(passed_over));
        for (int32_t k = 0; k < looked_up_count; k++) mem_free(looked_up[k].path);
    }
    mem_free(lines.lines);
    mem_free(lines.last);
    file_data_free(&file);
}
