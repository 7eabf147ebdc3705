// The models and player folders of an archive (read from its directory alone), a folder and
// everything below it, or a folder of the game.
#include "models/model_catalog.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/file.h"
#include "base/mem.h"

namespace {

enum {
    CATALOG_PATH_MAX = PATH_MAX, // bytes of a path the folder walk builds, terminator included
    CATALOG_DEPTH_MAX = 64,      // folders below the one listed that are walked into
    CATALOG_START = 256,         // first slots of a catalog
};

bool has_extension(const char* path, const char* ext) {
    const size_t n = std::strlen(path), e = std::strlen(ext);
    return n >= e && strcasecmp(path + n - e, ext) == 0;
}

void catalog_add(ModelCatalog* c, const char* text, size_t length) {
    if (c->count == c->capacity) {
        if (c->capacity > INT32_MAX / 2) return;
        const int32_t capacity = c->capacity ? c->capacity * 2 : CATALOG_START;
        char** grown = static_cast<char**>(mem_calloc(static_cast<uint64_t>(capacity), sizeof(char*)));
        if (!grown) return;
        if (c->items) std::memcpy(grown, c->items, sizeof(char*) * static_cast<size_t>(c->count));
        mem_free(c->items);
        c->items = grown;
        c->capacity = capacity;
    }
    char* copy = static_cast<char*>(mem_alloc(length + 1));
    if (!copy) return;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    c->items[c->count++] = copy;
}

// Every model, and each player folder by its lower.md3, as the folder's path with a trailing '/'.
void catalog_member(void* ctx, const char* name, bool is_folder) {
    if (is_folder || !model_catalog_is_model_name(name)) return;
    ModelCatalog* c = static_cast<ModelCatalog*>(ctx);
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    if (strcasecmp(base, "lower.md3") == 0 && base != name) {
        catalog_add(c, name, static_cast<size_t>(base - name)); // "models/players/sarge/"
    }
    catalog_add(c, name, std::strlen(name));
}

int compare_items(const void* a, const void* b) {
    return std::strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

// Sorted, and each name once: a folder holding both lower.md3 and LOWER.MD3 is one player, and a
// name an archive lists twice opens the same member either way.
void catalog_finish(ModelCatalog* c) {
    if (c->count == 0) return;
    std::qsort(c->items, static_cast<size_t>(c->count), sizeof(char*), compare_items);
    int32_t kept = 1;
    for (int32_t i = 1; i < c->count; i++) {
        if (std::strcmp(c->items[i], c->items[kept - 1]) == 0) {
            mem_free(c->items[i]);
        } else {
            c->items[kept++] = c->items[i];
        }
    }
    c->count = kept;
}

// ---- the folder walk ----------------------------------------------------------------------------

struct FolderWalk {
    ModelCatalog* catalog;
    char path[CATALOG_PATH_MAX]; // the folder being listed: the root, then '/' and the part below it
    size_t root_length;          // bytes of the root in path
};

struct FolderLevel {
    FolderWalk* walk;
    size_t length;        // bytes of walk->path naming this folder
    ModelCatalog folders; // the names of its folders, walked into once it is listed
};

void folder_entry(void* ctx, const char* name, bool is_folder) {
    FolderLevel* level = static_cast<FolderLevel*>(ctx);
    if (is_folder) {
        catalog_add(&level->folders, name, std::strlen(name));
        return;
    }
    if (!model_catalog_is_model_name(name)) return;
    // The name relative to the root: the part of the path below it, then the entry's name.
    const FolderWalk* w = level->walk;
    const size_t below = level->length > w->root_length ? level->length - w->root_length - 1 : 0;
    const size_t n = std::strlen(name);
    if (below + 1 + n >= CATALOG_PATH_MAX) return;
    char relative[CATALOG_PATH_MAX];
    if (below) std::memcpy(relative, w->path + w->root_length + 1, below);
    size_t at = below;
    if (below) relative[at++] = '/';
    std::memcpy(relative + at, name, n + 1);
    catalog_member(w->catalog, relative, false);
}

void walk_folder(FolderWalk* w, size_t length, int depth) {
    FolderLevel level = {w, length, {}};
    w->path[length] = '\0';
    file_list_folder(w->path, folder_entry, &level);
    for (int32_t i = 0; i < level.folders.count; i++) {
        const char* name = level.folders.items[i];
        const size_t n = std::strlen(name);
        if (depth >= CATALOG_DEPTH_MAX || length + 1 + n >= CATALOG_PATH_MAX) continue;
        w->path[length] = '/';
        std::memcpy(w->path + length + 1, name, n + 1);
        if (!file_is_link(w->path)) walk_folder(w, length + 1 + n, depth + 1);
    }
    w->path[length] = '\0';
    model_catalog_free(&level.folders);
}

} // namespace

bool model_catalog_is_model_name(const char* path) {
    return has_extension(path, ".mdl") || has_extension(path, ".md2") || has_extension(path, ".md3");
}

bool model_catalog_archive_members(const char* path, ArchiveMemberFn fn, void* ctx) {
    uint64_t size = 0;
    if (!path || !fn || !file_is_archive(path) || !file_regular_size(path, &size)) return false;
    return archive_dir_list_read(size, file_read_range_into, const_cast<char*>(path), fn, ctx);
}

bool model_catalog_of_archive(const char* path, ModelCatalog* out) {
    *out = ModelCatalog{};
    if (!model_catalog_archive_members(path, catalog_member, out)) {
        model_catalog_free(out);
        return false;
    }
    catalog_finish(out);
    return true;
}

bool model_catalog_of_folder(const char* path, ModelCatalog* out) {
    *out = ModelCatalog{};
    if (!path || !file_is_folder(path)) return false;
    size_t length = std::strlen(path);
    while (length > 1 && path[length - 1] == '/') length--;
    FolderWalk* w = static_cast<FolderWalk*>(mem_alloc(sizeof(FolderWalk)));
    if (!w || length >= CATALOG_PATH_MAX) {
        mem_free(w);
        return false;
    }
    w->catalog = out;
    std::memcpy(w->path, path, length);
    w->root_length = length;
    walk_folder(w, length, 0);
    mem_free(w);
    catalog_finish(out);
    return true;
}

bool model_catalog_of_path(const char* path, ModelCatalog* out) {
    if (path && file_is_archive(path)) return model_catalog_of_archive(path, out);
    return model_catalog_of_folder(path, out);
}

void model_catalog_free(ModelCatalog* catalog) {
    for (int32_t i = 0; i < catalog->count; i++) mem_free(catalog->items[i]);
    mem_free(catalog->items);
    *catalog = ModelCatalog{};
}
