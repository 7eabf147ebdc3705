// What a path names, as the viewer opens it: a model by its first bytes, a player folder, an
// archive or folder with every model and player in it; and the freeing of a report.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/archive_dir.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/image_name.h"
#include "inspect/inspect_internal.h"

namespace {

enum {
    FOLDER_DEPTH_MAX = 32, // folders below a PATH that are walked; a link that loops ends there
};

// The first of the extensions that names the path, any case; null for none.
const char* extension_of(const char* path, const char* const* extensions, int count) {
    for (int i = 0; i < count; i++)
        if (image_name_ends_nocase(path, extensions[i])) return extensions[i];
    return nullptr;
}

const char* const model_extensions[3] = {".md3", ".md2", ".mdl"};
const char* const archive_extensions[3] = {".pk3", ".pak", ".zip"};

bool is_model_name(const char* path) { return extension_of(path, model_extensions, 3) != nullptr; }
bool is_archive_name(const char* path) { return extension_of(path, archive_extensions, 3) != nullptr; }

// The part of a player folder that the player's report covers.
bool is_player_part(const char* name) {
    return strcasecmp(name, "lower.md3") == 0 || strcasecmp(name, "upper.md3") == 0 || strcasecmp(name, "head.md3") == 0;
}

bool is_player_folder(const char* dir) {
    char path[INSPECT_PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%s/lower.md3", dir);
    return n > 0 && n < static_cast<int>(sizeof path) && file_is_regular(path);
}

// Reports by their first bytes; false when they name none of the three formats.
bool build_by_magic(const InspectBuild* b, InspectReport* r, const char* path, const uint8_t* data, uint64_t size,
                    bool look_for_lods) {
    if (size >= 4 && std::memcmp(data, "IDP3", 4) == 0) inspect_md3_build(b, r, path, data, size, look_for_lods);
    else if (size >= 4 && std::memcmp(data, "IDP2", 4) == 0) inspect_md2_build(b, r, path, data, size);
    else if (size >= 4 && std::memcmp(data, "IDPO", 4) == 0) inspect_mdl_build(b, r, path, data, size);
    else return false;
    return true;
}

// A file named as a model that holds none: the kind its name gives, with the reason as its error.
void refuse_content(const InspectBuild* b, InspectReport* r, const char* path, const uint8_t* data, uint64_t size) {
    const char* ext = extension_of(path, model_extensions, 3);
    r->kind = ext == model_extensions[0] ? INSPECT_KIND_MD3 : ext == model_extensions[1] ? INSPECT_KIND_MD2 : INSPECT_KIND_MDL;
    r->size = size;
    char shown[5] = "";
    for (uint64_t i = 0; i < 4 && i < size; i++) {
        shown[i] = data[i] >= 32 && data[i] < 127 ? static_cast<char>(data[i]) : '.';
        shown[i + 1] = 0;
    }
    if (size < 4)
        inspect_check(b, INSPECT_ERROR, "read", nullptr, "cannot be read: %u bytes only, not a Quake model",
                      static_cast<unsigned>(size));
    else
        inspect_check(b, INSPECT_ERROR, "read", nullptr, "cannot be read: it begins with \"%s\", not IDPO, IDP2 or IDP3",
                      shown);
}

void set_unreadable(InspectReport* r, const char* reason) {
    r->kind = INSPECT_UNREADABLE;
    mem_free(r->reason);
    r->reason = text_dup(reason);
}

// ---- collections -------------------------------------------------------------------------------

struct Entry {
    char* path;
    bool player;
};

struct EntryList {
    Entry* entries;
    int32_t count, capacity;
    bool no_memory;
};

void add_entry(EntryList* list, const char* path, size_t length, bool player) {
    if (!inspect_grow(reinterpret_cast<void**>(&list->entries), list->count, &list->capacity, sizeof(Entry), 64)) {
        list->no_memory = true;
        return;
    }
    char* copy = text_dup_n(path, length);
    if (!copy) {
        list->no_memory = true;
        return;
    }
    list->entries[list->count++] = Entry{copy, player};
}

int compare_entries(const void* a, const void* b) {
    return std::strcmp(static_cast<const Entry*>(a)->path, static_cast<const Entry*>(b)->path);
}

// An archive's members by their full path: each model, and each player folder once by its
// lower.md3, as "archive/models/players/sarge".
struct ArchiveWalk {
    EntryList* list;
    const char* archive;
};

void archive_member(void* ctx, const char* name, bool is_folder) {
    if (is_folder || !is_model_name(name)) return;
    ArchiveWalk* w = static_cast<ArchiveWalk*>(ctx);
    char path[INSPECT_PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%s/%s", w->archive, name);
    if (n <= 0 || n >= static_cast<int>(sizeof path)) return;
    const char* base = inspect_base_name(path);
    if (base != path && is_player_part(base)) {
        // Parts are reported with their player; a folder holding one is a player when it has lower.md3.
        if (strcasecmp(base, "lower.md3") == 0) add_entry(w->list, path, static_cast<size_t>(base - 1 - path), true);
        return;
    }
    add_entry(w->list, path, static_cast<size_t>(n), false);
}

// A folder's models and players, and those of the folders below it. The names are gathered
// first and looked at after the listing, so that no query runs inside one.
struct Names {
    EntryList names; // `player` marks a folder
    const char* dir;
};

void folder_entry(void* ctx, const char* name, bool is_folder) {
    Names* n = static_cast<Names*>(ctx);
    char path[INSPECT_PATH_MAX];
    // The working folder's entries keep their names as they are ("lantern.md3", not "./lantern.md3").
    const bool here = std::strcmp(n->dir, ".") == 0;
    const int length = std::snprintf(path, sizeof path, "%s%s%s", here ? "" : n->dir, here ? "" : "/", name);
    if (length <= 0 || length >= static_cast<int>(sizeof path)) return;
    if (is_folder || is_model_name(name)) add_entry(&n->names, path, static_cast<size_t>(length), is_folder);
}

// A folder below the PATH that lists a lower.md3 is a player, reported as one with its parts.
void walk_folder(EntryList* list, const char* dir, int depth) {
    Names n{{}, dir};
    file_list_folder(dir, folder_entry, &n);
    if (n.names.no_memory) list->no_memory = true;
    bool player = false;
    for (int32_t i = 0; i < n.names.count; i++)
        player |= !n.names.entries[i].player && std::strcmp(inspect_base_name(n.names.entries[i].path), "lower.md3") == 0;
    if (player && depth > 0) add_entry(list, dir, std::strlen(dir), true);
    for (int32_t i = 0; i < n.names.count; i++) {
        const Entry& e = n.names.entries[i];
        if (!e.player) {
            if (!(player && is_player_part(inspect_base_name(e.path)))) add_entry(list, e.path, std::strlen(e.path), false);
        } else if (depth + 1 < FOLDER_DEPTH_MAX && !file_is_link(e.path)) {
            // A link to a folder is not followed, as the chooser does not: a link back up the
            // tree would list the same models again and again.
            walk_folder(list, e.path, depth + 1);
        }
        mem_free(e.path);
    }
    mem_free(n.names.entries);
}

// Builds each entry's report: kept in r->items, or handed to `each` and freed at once, so that a
// game of any size needs the memory of one model at a time.
void build_items(const InspectHooks* hooks, InspectReport* r, EntryList* list, InspectItemFn each, void* ctx) {
    if (list->no_memory) r->no_memory = true;
    if (list->count > 1) std::qsort(list->entries, static_cast<size_t>(list->count), sizeof(Entry), compare_entries);
    // Archives may list a member twice; the sorted list has the copies side by side.
    int32_t unique = 0;
    for (int32_t i = 0; i < list->count; i++) {
        if (unique > 0 && std::strcmp(list->entries[unique - 1].path, list->entries[i].path) == 0) {
            mem_free(list->entries[i].path);
            continue;
        }
        list->entries[unique++] = list->entries[i];
    }
    list->count = unique;
    if (each) {
        each(ctx, r, nullptr);
    } else {
        r->items = static_cast<InspectReport*>(mem_calloc(static_cast<uint64_t>(list->count), sizeof(InspectReport)));
        if (!r->items && list->count) r->no_memory = true;
    }
    int32_t built = 0;
    for (int32_t i = 0; i < list->count; i++) {
        InspectReport streamed;
        InspectReport* item = each ? &streamed : r->items ? &r->items[r->item_count++] : nullptr;
        if (item) {
            if (list->entries[i].player) inspect_player_folder(list->entries[i].path, hooks, item);
            else inspect_model_file(list->entries[i].path, hooks, item);
            built++;
            // An item that cannot be read counts as an error of the collection.
            if (item->kind == INSPECT_UNREADABLE) r->errors++;
            r->errors += item->errors;
            r->warnings += item->warnings;
            if (item->no_memory) r->no_memory = true;
            if (each) {
                each(ctx, r, item);
                inspect_report_free(item);
            }
        }
        mem_free(list->entries[i].path);
    }
    mem_free(list->entries);
    *list = EntryList{};
    r->item_total = built;
    if (built == 0) {
        const InspectBuild b{hooks, r, ""};
        inspect_check(&b, INSPECT_WARNING, "empty", nullptr, "holds no models and no players");
    }
}

// The path without the separators it ends with ("models/players/sarge/" names the folder).
void trimmed(const char* path, char* out) {
    std::snprintf(out, INSPECT_PATH_MAX, "%s", path);
    size_t n = std::strlen(out);
    while (n > 1 && out[n - 1] == '/') out[--n] = 0;
}

} // namespace

bool inspect_model_read(const InspectBuild* b, InspectReport* r, const char* path, bool named_as_model) {
    mem_free(r->archive);
    r->archive = inspect_archive_of(b->hooks, path);
    FileData file;
    const FileReadResult read = file_read_all(path, &file);
    if (read != FILE_READ_OK) {
        set_unreadable(r, file_read_reason(read));
        return false;
    }
    bool ok = build_by_magic(b, r, path, file.data, file.size, true);
    if (!ok && named_as_model) {
        refuse_content(b, r, path, file.data, file.size);
        ok = true;
    }
    if (!ok) set_unreadable(r, "is not a model (.mdl, .md2, .md3), player folder or archive");
    file_data_free(&file);
    return ok;
}

void inspect_model_file(const char* path, const InspectHooks* hooks, InspectReport* r) {
    inspect_report_init(r, path);
    const InspectBuild b{hooks, r, ""};
    inspect_model_read(&b, r, path, is_model_name(path));
}

void inspect_model_bytes(const char* name, const uint8_t* data, uint64_t size, const InspectHooks* hooks,
                         InspectReport* r) {
    inspect_report_init(r, name);
    const InspectBuild b{hooks, r, ""};
    if (build_by_magic(&b, r, name, data, size, false)) return;
    if (is_model_name(name)) refuse_content(&b, r, name, data, size);
    else set_unreadable(r, "is not a model (.mdl, .md2, .md3)");
}

void inspect_path(const char* path, const InspectHooks* hooks, InspectReport* r) {
    inspect_path_streamed(path, hooks, nullptr, nullptr, r);
}

void inspect_path_streamed(const char* path, const InspectHooks* hooks, InspectItemFn each, void* ctx,
                           InspectReport* r) {
    if (!path) path = "";
    if (!path[0]) {
        inspect_report_init(r, path);
        return set_unreadable(r, "no path");
    }
    if (std::strlen(path) >= INSPECT_PATH_MAX - 64) {
        inspect_report_init(r, path);
        return set_unreadable(r, "the path is too long");
    }
    if (file_is_archive(path)) {
        inspect_report_init(r, path);
        r->kind = INSPECT_KIND_ARCHIVE;
        EntryList list{};
        ArchiveWalk walk{&list, path};
        uint64_t size = 0;
        if (!file_regular_size(path, &size) ||
            !archive_dir_list_read(size, file_read_range_into, const_cast<char*>(path), archive_member, &walk))
            return set_unreadable(r, "cannot be read as an archive");
        return build_items(hooks, r, &list, each, ctx);
    }
    if (file_is_folder(path)) {
        char dir[INSPECT_PATH_MAX];
        trimmed(path, dir);
        if (is_player_folder(dir)) return inspect_player_folder(dir, hooks, r);
        inspect_report_init(r, path);
        r->kind = INSPECT_KIND_FOLDER;
        r->archive = inspect_archive_of(hooks, dir);
        EntryList list{};
        walk_folder(&list, dir, 0);
        return build_items(hooks, r, &list, each, ctx);
    }
    inspect_report_init(r, path);
    if (!file_is_regular(path)) return set_unreadable(r, "no such file or folder");
    if (is_archive_name(path)) return set_unreadable(r, "is not an archive it can read");
    const InspectBuild b{hooks, r, ""};
    inspect_model_read(&b, r, path, is_model_name(path));
}

void inspect_report_free(InspectReport* r) {
    if (!r) return;
    for (int32_t i = 0; i < r->check_count; i++) mem_free(r->checks[i].message);
    mem_free(r->checks);
    mem_free(r->path);
    mem_free(r->archive);
    mem_free(r->reason);
    inspect_md3_free(r->md3);
    inspect_md2_free(r->md2);
    inspect_mdl_free(r->mdl);
    inspect_player_free(r->player);
    for (int32_t i = 0; i < r->item_count; i++) inspect_report_free(&r->items[i]);
    mem_free(r->items);
    std::memset(r, 0, sizeof *r);
}
