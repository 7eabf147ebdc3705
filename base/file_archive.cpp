// The archive layer: a folder's archives indexed together and searched as one tree (later names
// over earlier), the game folders searched as one tree over all of them (each folder's loose files
// over its archives, the folder added last over the others), paths split at their archive or found
// among the game's, and every query answered from the indexes: what a name is, a folder's entries,
// a name found letter case aside, which archive supplies a member. Zip files (.pk3, .zip) and
// Quake PACK files (.pak).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <physfs.h>

#include "base/file_archive.h"
#include "base/mem.h"

namespace {

enum {
    GROUP_MAX = 64,             // folders whose archives are indexed at once
    FOLDER_ARCHIVES_MAX = 4096, // archives of one folder that are indexed
    GAME_MAX = 16,              // game folders searched together
    NO_VIEW = -2,               // FileResolved.view of a path outside every archive and game
};

// ---- names ------------------------------------------------------------------------------------

bool has_archive_name(const char* name, size_t length) {
    if (length < 5) return false;
    const char* ext = name + length - 4;
    return strncasecmp(ext, ".pk3", 4) == 0 || strncasecmp(ext, ".pak", 4) == 0 || strncasecmp(ext, ".zip", 4) == 0;
}

// `inner` as a clean path inside a tree ("a/b", "" for its root) into out (FILE_PATH_MAX bytes):
// empty and "." components are dropped; "..", and anything that would read as a drive or a
// platform separator, refuse the whole path.
bool clean_inner(char* out, const char* inner) {
    size_t n = 0;
    const char* p = inner;
    while (*p) {
        while (*p == '/') p++;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != '/') end++;
        const size_t len = static_cast<size_t>(end - p);
        p = end;
        if (len == 1 && end[-1] == '.') continue;
        if (!file_name_can_lookup(end - len, len)) return false;
        if (n + (n ? 1 : 0) + len + 1 > FILE_PATH_MAX) return false;
        if (n) out[n++] = '/';
        std::memcpy(out + n, end - len, len);
        n += len;
    }
    out[n] = '\0';
    return true;
}

// `folder`/`name` into `out` (FILE_PATH_MAX bytes); the length, or -1 when it does not fit.
int join_name(char* out, const char* folder, const char* name) {
    const int n = std::snprintf(out, FILE_PATH_MAX, "%s/%s", std::strcmp(folder, "/") == 0 ? "" : folder, name);
    return n > 0 && n < FILE_PATH_MAX ? n : -1;
}

// `inner`/`name` (either may be empty) into out (FILE_PATH_MAX bytes); false when it does not fit.
bool join_inner(char* out, const char* inner, const char* name) {
    const int n = std::snprintf(out, FILE_PATH_MAX, "%s%s%s", inner, inner[0] && name[0] ? "/" : "", name);
    return n >= 0 && n < FILE_PATH_MAX;
}

// ---- archives ---------------------------------------------------------------------------------

void layer_free(ArchiveLayer* layer) {
    if (!layer) return;
    if (layer->fd >= 0) close(layer->fd);
    file_index_free(&layer->index);
    file_archive_free(layer->path);
    file_archive_free(layer);
}

// A file named as an archive that is none keeps no descriptor: a folder of many such files
// must not use up the process's descriptors, and nothing reads through it.
void layer_close_unused(ArchiveLayer* layer) {
    if (layer->fd >= 0) close(layer->fd);
    layer->fd = -1;
}

// The archive at `path` (absolute), its directory read and indexed; one that is no archive the
// layer reads is kept as such (ok false), so that it is not read again at every path through it.
ArchiveLayer* layer_open(const char* path) {
    ArchiveLayer* layer = static_cast<ArchiveLayer*>(file_archive_alloc(sizeof(ArchiveLayer)));
    const size_t length = std::strlen(path);
    char* copy = static_cast<char*>(file_archive_alloc(length + 1));
    if (!layer || !copy) {
        file_archive_free(layer);
        file_archive_free(copy);
        return nullptr;
    }
    std::memcpy(copy, path, length + 1);
    *layer = ArchiveLayer{copy, -1, 0, false, {}, {}};
    // O_NONBLOCK: a named pipe planted under an archive's name is never waited on.
    layer->fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (layer->fd < 0 || fstat(layer->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        layer_close_unused(layer);
        return layer;
    }
    layer->size = static_cast<uint64_t>(st.st_size);
    uint8_t head[ARCHIVE_HEAD_SIZE];
    const uint64_t head_size = layer->size < ARCHIVE_HEAD_SIZE ? layer->size : uint64_t{ARCHIVE_HEAD_SIZE};
    const uint64_t tail_size = archive_dir_tail_size(layer->size);
    uint8_t* tail = static_cast<uint8_t*>(mem_alloc(tail_size));
    uint64_t got_head = 0, got_tail = 0;
    bool found = tail && file_read_at(layer->fd, 0, head, head_size, &got_head) && got_head == head_size &&
                 file_read_at(layer->fd, layer->size - tail_size, tail, tail_size, &got_tail) && got_tail == tail_size &&
                 archive_dir_locate(head, head_size, tail, tail_size, layer->size, &layer->place);
    mem_free(tail);
    uint8_t* dir = found ? static_cast<uint8_t*>(mem_alloc(layer->place.size)) : nullptr;
    uint64_t got_dir = 0;
    found = dir && file_read_at(layer->fd, layer->place.offset, dir, layer->place.size, &got_dir) &&
            got_dir == layer->place.size &&
            file_index_build(&layer->index, layer->place.kind, dir, layer->place.size, layer->place.offset);
    mem_free(dir);
    layer->ok = found;
    if (!found) layer_close_unused(layer);
    return layer;
}

// ---- archive folders --------------------------------------------------------------------------

// The archives of one folder, searched as one tree: the last by name first, so it wins. A game
// folder's own files lie over them, through PhysicsFS mounted at "/g<id>".
struct ArchiveGroup {
    char folder[FILE_PATH_MAX]; // absolute, resolved
    bool loose;                 // the folder's own files are a layer (a game folder)
    ArchiveLayer** layers;      // the archives in search order
    int32_t count;              // layers in use
    int32_t capacity;           // layers allocated
    int32_t last_found;         // the layer a path named last: paths name one archive over and over
};

ArchiveGroup groups[GROUP_MAX];
int group_count = 0;
int32_t games[GAME_MAX]; // the groups of the game folders, in the order they were added
int game_count = 0;

bool group_push(ArchiveGroup* g, ArchiveLayer* layer) {
    if (g->count == g->capacity) {
        const int32_t capacity = g->capacity ? g->capacity * 2 : 8;
        void* grown = file_archive_realloc(g->layers, sizeof(ArchiveLayer*) * static_cast<uint64_t>(capacity));
        if (!grown) return false;
        g->layers = static_cast<ArchiveLayer**>(grown);
        g->capacity = capacity;
    }
    g->layers[g->count++] = layer;
    return true;
}

int compare_names(const void* a, const void* b) {
    const char* x = *static_cast<char* const*>(a);
    const char* y = *static_cast<char* const*>(b);
    const int c = strcasecmp(x, y);
    return c ? c : std::strcmp(x, y);
}

// Indexes the archives of the group's folder; the last name comes first in the search order.
void index_folder_archives(ArchiveGroup* g) {
    DIR* dir = opendir(g->folder);
    if (!dir) return;
    char** names = static_cast<char**>(mem_calloc(FOLDER_ARCHIVES_MAX, sizeof(char*)));
    int count = 0;
    if (names) {
        while (struct dirent* entry = readdir(dir)) {
            if (count >= FOLDER_ARCHIVES_MAX) break;
            const size_t len = std::strlen(entry->d_name);
            if (!has_archive_name(entry->d_name, len)) continue;
            char* copy = static_cast<char*>(mem_alloc(len + 1));
            if (!copy) break;
            std::memcpy(copy, entry->d_name, len + 1);
            names[count++] = copy;
        }
    }
    closedir(dir);
    if (!names) return;
    std::qsort(names, static_cast<size_t>(count), sizeof(char*), compare_names);
    char path[FILE_PATH_MAX];
    for (int i = count; i-- > 0;) {
        if (join_name(path, g->folder, names[i]) > 0 && file_plain_is_regular(path)) {
            ArchiveLayer* layer = layer_open(path);
            if (layer && !group_push(g, layer)) layer_free(layer);
        }
    }
    for (int i = 0; i < count; i++) mem_free(names[i]);
    mem_free(names);
}

// The group of the folder `folder` (absolute, resolved), indexed on first use; -1 when full.
// Asking for the loose files mounts the folder itself over its archives.
int group_for(const char* folder, bool loose) {
    int id = -1;
    for (int i = 0; i < group_count; i++)
        if (std::strcmp(groups[i].folder, folder) == 0) id = i;
    if (id < 0) {
        if (group_count >= GROUP_MAX || std::strlen(folder) >= FILE_PATH_MAX) return -1;
        id = group_count++;
        ArchiveGroup& g = groups[id];
        std::snprintf(g.folder, sizeof g.folder, "%s", folder);
        g.loose = false;
        g.layers = nullptr;
        g.count = g.capacity = 0;
        g.last_found = -1;
        index_folder_archives(&g);
    }
    if (loose && !groups[id].loose) {
        char mount_point[32];
        std::snprintf(mount_point, sizeof mount_point, "/g%d", id);
        groups[id].loose = PHYSFS_mount(folder, mount_point, 0) != 0;
    }
    return id;
}

// The layer of the archive at `path` in group `id`; one that came after its folder was indexed
// joins the group now, over the others. Null when it cannot be added.
ArchiveLayer* layer_in_group(int id, const char* path) {
    ArchiveGroup* g = &groups[id];
    if (g->last_found >= 0 && g->last_found < g->count && std::strcmp(g->layers[g->last_found]->path, path) == 0)
        return g->layers[g->last_found];
    for (int32_t i = 0; i < g->count; i++)
        if (std::strcmp(g->layers[i]->path, path) == 0) {
            g->last_found = i;
            return g->layers[i];
        }
    ArchiveLayer* layer = layer_open(path);
    if (!layer || !group_push(g, layer)) {
        layer_free(layer);
        return nullptr;
    }
    std::memmove(g->layers + 1, g->layers, sizeof(ArchiveLayer*) * static_cast<size_t>(g->count - 1));
    g->layers[0] = layer;
    g->last_found = 0;
    return layer;
}

// The absolute, resolved form of the folder part of `path` (up to `length` bytes).
bool resolved_folder(const char* path, size_t length, char* out) {
    char folder[FILE_PATH_MAX];
    if (length == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        if (length >= sizeof folder) return false;
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    char resolved[PATH_MAX];
    if (!realpath(folder, resolved)) return false;
    std::snprintf(out, FILE_PATH_MAX, "%s", resolved);
    return true;
}

// Absolute folders as given and as resolved, for the archive folders met lately: a model and its
// skins and images name the same folder over and over, and resolving walks every component.
enum { FOLDER_CACHE = 8 };

struct CachedFolder {
    char given[FILE_PATH_MAX];
    char resolved[FILE_PATH_MAX];
};

CachedFolder folder_cache[FOLDER_CACHE];
int folder_cache_next = 0;

bool cached_folder(const char* path, size_t length, char* out) {
    if (path[0] != '/' || length >= FILE_PATH_MAX) return resolved_folder(path, length, out);
    for (const CachedFolder& c : folder_cache)
        if (c.given[0] && std::strncmp(c.given, path, length) == 0 && c.given[length] == '\0') {
            std::memcpy(out, c.resolved, std::strlen(c.resolved) + 1);
            return true;
        }
    if (!resolved_folder(path, length, out)) return false;
    CachedFolder& c = folder_cache[folder_cache_next];
    folder_cache_next = (folder_cache_next + 1) % FOLDER_CACHE;
    std::memcpy(c.given, path, length);
    c.given[length] = '\0';
    std::snprintf(c.resolved, sizeof c.resolved, "%s", out);
    return true;
}

// The archive named by the first `length` bytes of `path` (a regular file named as one): its
// folder's group, with the archive an archive the layer reads in it; -1 otherwise.
int archive_group(const char* path, size_t length) {
    size_t slash = length;
    while (slash > 0 && path[slash - 1] != '/') slash--;
    char folder[FILE_PATH_MAX];
    // "/pak0.pk3" has the folder "/", "pak0.pk3" the current directory.
    const size_t folder_length = slash == 1 ? 1 : (slash > 0 ? slash - 1 : 0);
    if (!cached_folder(path, folder_length, folder)) return -1;
    if (!file_archive_ready()) return -1;
    const int group = group_for(folder, false);
    if (group < 0) return -1;
    char name[FILE_PATH_MAX];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length - slash), path + slash);
    char archive[FILE_PATH_MAX];
    if (join_name(archive, folder, name) < 0) return -1;
    const ArchiveLayer* layer = layer_in_group(group, archive);
    return layer && layer->ok ? group : -1;
}

// The part of `path` inside the game: all of a relative path, the rest of a path under a game
// folder (the deepest, when they nest); null for any other path.
const char* game_inner(const char* path) {
    if (path[0] != '/') return path;
    const char* inner = nullptr;
    size_t deepest = 0;
    for (int i = 0; i < game_count; i++) {
        const char* folder = groups[games[i]].folder;
        size_t n = std::strlen(folder);
        if (n == 1) n = 0; // the root folder
        if (std::strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == '\0') && (!inner || n > deepest)) {
            inner = path + n;
            deepest = n;
        }
    }
    return inner;
}

// ---- layers: the archives and loose folders a view searches, in order --------------------------

struct LayerRef {
    int32_t group;         // the group it belongs to
    ArchiveLayer* archive; // null: the group's loose folder
};

struct LayerWalk {
    int32_t view;     // an archive group, or FILE_VIEW_GAME
    int32_t game_at;  // FILE_VIEW_GAME: the next game to walk into, counting down
    int32_t group;    // the group being walked, -1 before the first or between games
    int32_t at;       // its next layer; -1: its loose folder comes first
};

LayerWalk layer_walk(int32_t view) { return LayerWalk{view, game_count - 1, -1, -1}; }

bool next_layer(LayerWalk* w, LayerRef* out) {
    if (w->view == NO_VIEW) return false;
    for (;;) {
        if (w->group < 0) {
            if (w->view >= 0) {
                if (w->game_at == -2) return false; // the one group is done
                w->group = w->view;
                w->game_at = -2;
            } else {
                if (w->game_at < 0) return false;
                w->group = games[w->game_at--];
            }
            w->at = -1;
        }
        const ArchiveGroup& g = groups[w->group];
        if (w->at < 0) {
            w->at = 0;
            if (g.loose) {
                *out = LayerRef{w->group, nullptr};
                return true;
            }
        }
        while (w->at < g.count) {
            ArchiveLayer* layer = g.layers[w->at++];
            if (layer->ok) {
                *out = LayerRef{w->group, layer};
                return true;
            }
        }
        w->group = -1;
    }
}

// The PhysicsFS path of `inner` in a group's loose folder; false when it does not fit.
bool loose_vpath(int32_t group, const char* inner, char* out) {
    const int n = std::snprintf(out, FILE_PATH_MAX, "g%d%s%s", group, inner[0] ? "/" : "", inner);
    return n > 0 && n < FILE_PATH_MAX;
}

// What `inner` is in one layer; *entry its index entry in an archive.
FileMemberType layer_type(const LayerRef& l, const char* inner, const FileIndexEntry** entry = nullptr) {
    if (l.archive) {
        const int32_t e = file_index_find(&l.archive->index, inner, std::strlen(inner));
        if (e < 0) return FILE_MEMBER_NONE;
        if (entry) *entry = &l.archive->index.entries[e];
        return static_cast<FileMemberType>(l.archive->index.entries[e].type);
    }
    char vpath[FILE_PATH_MAX];
    return loose_vpath(l.group, inner, vpath) ? file_archive_loose_type(vpath) : FILE_MEMBER_NONE;
}

// The first layer of r's view that holds `inner`, and what it is there.
FileMemberType first_holder(const FileResolved* r, LayerRef* holder, const FileIndexEntry** entry) {
    LayerWalk w = layer_walk(r->view);
    while (next_layer(&w, holder)) {
        const FileMemberType type = layer_type(*holder, r->inner, entry);
        if (type != FILE_MEMBER_NONE) return type;
    }
    return FILE_MEMBER_NONE;
}

// ---- names seen: each name of a listing once ---------------------------------------------------

struct NameSet {
    char* bytes;       // the names, each with its terminator
    uint64_t used;     // bytes in use
    uint64_t capacity; // bytes allocated
    uint64_t* slots;   // 0 empty, else 1 + the name's offset in bytes
    uint64_t mask;     // slots - 1, a power of two
    uint64_t count;    // names held
};

uint64_t name_hash(const char* name) {
    uint64_t h = 1469598103934665603ull;
    for (const char* p = name; *p; p++) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

// True when `name` was not in the set (it is now). A set that cannot grow takes every name as
// new: a name may then be listed twice, never lost.
bool name_set_add(NameSet* s, const char* name) {
    if ((s->count + 1) * 2 > s->mask + 1 || !s->slots) {
        const uint64_t slots = s->slots ? (s->mask + 1) * 2 : 256;
        uint64_t* table = static_cast<uint64_t*>(mem_calloc(slots, sizeof(uint64_t)));
        if (!table) return true;
        for (uint64_t i = 0; s->slots && i <= s->mask; i++) {
            if (!s->slots[i]) continue;
            uint64_t j = name_hash(s->bytes + s->slots[i] - 1) & (slots - 1);
            while (table[j]) j = (j + 1) & (slots - 1);
            table[j] = s->slots[i];
        }
        mem_free(s->slots);
        s->slots = table;
        s->mask = slots - 1;
    }
    uint64_t i = name_hash(name) & s->mask;
    for (; s->slots[i]; i = (i + 1) & s->mask)
        if (std::strcmp(s->bytes + s->slots[i] - 1, name) == 0) return false;
    const uint64_t length = std::strlen(name) + 1;
    if (s->used + length > s->capacity) {
        const uint64_t capacity = (s->capacity + length) * 2;
        char* grown = static_cast<char*>(mem_alloc(capacity));
        if (!grown) return true;
        if (s->used) std::memcpy(grown, s->bytes, static_cast<size_t>(s->used));
        mem_free(s->bytes);
        s->bytes = grown;
        s->capacity = capacity;
    }
    std::memcpy(s->bytes + s->used, name, static_cast<size_t>(length));
    s->slots[i] = s->used + 1;
    s->used += length;
    s->count++;
    return true;
}

void name_set_free(NameSet* s) {
    mem_free(s->bytes);
    mem_free(s->slots);
    *s = NameSet{};
}

// ---- listings ---------------------------------------------------------------------------------

struct ListWalk {
    FileListFn fn;
    void* ctx;
    NameSet* seen; // null when one source alone lists the folder
};

void list_one(ListWalk* w, const char* name, bool is_folder) {
    if (!w->seen || name_set_add(w->seen, name)) w->fn(w->ctx, name, is_folder);
}

void list_plain_entry(void* ctx, const char* name, bool is_folder) { list_one(static_cast<ListWalk*>(ctx), name, is_folder); }

void list_loose_entry(void* ctx, const char* name, FileMemberType type) {
    list_one(static_cast<ListWalk*>(ctx), name, type == FILE_MEMBER_FOLDER);
}

// The entries of the folder `entry` of an archive's index.
void list_archive_folder(ListWalk* w, const FileIndex* index, const FileIndexEntry* folder) {
    char name[FILE_PATH_MAX];
    for (int32_t c = folder->first_child; c >= 0; c = index->entries[c].next_sibling) {
        const FileIndexEntry& e = index->entries[c];
        size_t length = 0;
        const char* text = file_index_name(index, &e, &length);
        if (length >= sizeof name) continue;
        std::memcpy(name, text, length);
        name[length] = '\0';
        list_one(w, name, e.type == FILE_MEMBER_FOLDER);
    }
}

// ---- names found letter case aside ------------------------------------------------------------

struct CaseFind {
    const FileResolved* r;
    const char* plain;    // the plain folder listed first, or null
    const char* wanted;   // the name looked for
    bool want_folder;     // a folder, or anything else
    int32_t layer;        // the layer being searched, counted in the view's order
    bool found;           // best holds a name
    char best[FILE_PATH_MAX]; // the first in byte order so far
};

// What `name` (an entry of the searched folder) is in the listing: its type in the plain folder,
// else in the first of the view's first `layers` layers that holds it; NONE when none does.
FileMemberType listed_type(const CaseFind* f, const char* name, int32_t layers) {
    char path[FILE_PATH_MAX];
    if (f->plain) {
        struct stat st;
        if (join_name(path, f->plain, name) > 0 && lstat(path, &st) == 0)
            return file_plain_is_folder(path) ? FILE_MEMBER_FOLDER : FILE_MEMBER_REGULAR;
    }
    if (!join_inner(path, f->r->inner, name)) return FILE_MEMBER_NONE;
    LayerWalk w = layer_walk(f->r->view);
    LayerRef l;
    for (int32_t i = 0; i < layers && next_layer(&w, &l); i++) {
        const FileMemberType type = layer_type(l, path);
        if (type != FILE_MEMBER_NONE) return type;
    }
    return FILE_MEMBER_NONE;
}

// A candidate from the current layer (or the plain folder, layer -1): kept when the listing would
// show it with the kind wanted and it comes first in byte order.
void case_candidate(CaseFind* f, const char* name, FileMemberType type) {
    if (!file_equal_nocase(name, f->wanted)) return;
    if (f->layer >= 0) {
        const FileMemberType earlier = listed_type(f, name, f->layer);
        if (earlier != FILE_MEMBER_NONE) type = earlier;
    }
    if ((type == FILE_MEMBER_FOLDER) != f->want_folder) return;
    if (f->found && std::strcmp(name, f->best) >= 0) return;
    std::snprintf(f->best, sizeof f->best, "%s", name);
    f->found = true;
}

void case_plain_entry(void* ctx, const char* name, bool is_folder) {
    case_candidate(static_cast<CaseFind*>(ctx), name, is_folder ? FILE_MEMBER_FOLDER : FILE_MEMBER_REGULAR);
}

void case_loose_entry(void* ctx, const char* name, FileMemberType type) {
    case_candidate(static_cast<CaseFind*>(ctx), name, type);
}

void case_index_entry(void* ctx, const FileIndex* index, const FileIndexEntry* entry) {
    CaseFind* f = static_cast<CaseFind*>(ctx);
    // The probe folds the whole path; the folder's part must be the folder itself, byte for byte.
    const size_t folder = std::strlen(f->r->inner);
    if (entry->base_at != (folder ? folder + 1 : 0) || std::memcmp(index->names + entry->name_at, f->r->inner, folder) != 0)
        return;
    char name[FILE_PATH_MAX];
    size_t length = 0;
    const char* text = file_index_name(index, entry, &length);
    if (length >= sizeof name) return;
    std::memcpy(name, text, length);
    name[length] = '\0';
    case_candidate(f, name, static_cast<FileMemberType>(entry->type));
}

} // namespace

// ---- resolution ---------------------------------------------------------------------------------

void file_archive_resolve(const char* path, FileResolved* r) {
    r->kind = FILE_PATH_PLAIN;
    r->archive_root = false;
    r->archive_end = 0;
    r->view = NO_VIEW;
    r->inner[0] = '\0';
    // The first component that is a regular file named as an archive splits the path.
    size_t start = 0;
    for (size_t i = 0;; i++) {
        const char c = path[i];
        if (c != '/' && c != '\0') continue;
        if (i > start && has_archive_name(path + start, i - start)) {
            char prefix[FILE_PATH_MAX];
            if (i < sizeof prefix) {
                std::memcpy(prefix, path, i);
                prefix[i] = '\0';
                if (file_plain_is_regular(prefix)) {
                    const char* inner = path + i;
                    while (*inner == '/') inner++;
                    r->archive_end = i;
                    // The archive itself, with nothing after it, reads as the file it is.
                    if (*inner == '\0' && c == '\0') return;
                    r->kind = FILE_PATH_REFUSED;
                    const int group = archive_group(path, i);
                    if (group < 0 || !clean_inner(r->inner, inner)) return;
                    r->kind = FILE_PATH_MEMBER;
                    r->view = group;
                    r->archive_root = r->inner[0] == '\0';
                    return;
                }
            }
        }
        if (c == '\0') break;
        start = i + 1;
    }
    // A game path: relative, or under a game folder. What is on disk answers first.
    if (game_count == 0 || path[0] == '\0') return;
    const char* inner = game_inner(path);
    if (!inner || !clean_inner(r->inner, inner)) return;
    r->view = FILE_VIEW_GAME;
    struct stat st;
    if (lstat(path, &st) == 0) return;
    r->kind = FILE_PATH_MEMBER;
    r->archive_root = r->inner[0] == '\0';
}

// ---- queries ------------------------------------------------------------------------------------

FileMemberType file_archive_member_type(const FileResolved* r) {
    LayerRef l;
    return first_holder(r, &l, nullptr);
}

FileReadResult file_archive_read(const FileResolved* r, FileData* out) {
    out->data = nullptr;
    out->size = 0;
    LayerRef l;
    const FileIndexEntry* entry = nullptr;
    if (first_holder(r, &l, &entry) != FILE_MEMBER_REGULAR) return FILE_READ_CANNOT_OPEN;
    if (l.archive) return file_archive_read_member(l.archive, entry, out);
    char vpath[FILE_PATH_MAX];
    return loose_vpath(l.group, r->inner, vpath) ? file_archive_loose_read(vpath, out) : FILE_READ_CANNOT_OPEN;
}

bool file_archive_opens(const FileResolved* r) {
    LayerRef l;
    const FileIndexEntry* entry = nullptr;
    if (first_holder(r, &l, &entry) != FILE_MEMBER_REGULAR) return false;
    if (l.archive) return file_archive_member_opens(l.archive, entry);
    char vpath[FILE_PATH_MAX];
    return loose_vpath(l.group, r->inner, vpath) && file_archive_loose_opens(vpath);
}

bool file_archive_origin(const FileResolved* r, char* out, size_t size) {
    LayerRef l;
    if (first_holder(r, &l, nullptr) != FILE_MEMBER_REGULAR) return false;
    const char* origin = l.archive ? l.archive->path : groups[l.group].folder;
    const size_t n = std::strlen(origin);
    if (n >= size) return false;
    std::memcpy(out, origin, n + 1);
    return true;
}

bool file_archive_list(const FileResolved* r, const char* plain, FileListFn fn, void* ctx) {
    // A folder of the listing: the plain one, else what the first layer holding the name says.
    if (plain ? !file_plain_is_folder(plain) : file_archive_member_type(r) != FILE_MEMBER_FOLDER) return false;
    // A name needs checking against the other sources only when two or more hold the folder.
    int sources = plain ? 1 : 0;
    LayerWalk counting = layer_walk(r->view);
    LayerRef l;
    while (sources < 2 && next_layer(&counting, &l))
        if (layer_type(l, r->inner) == FILE_MEMBER_FOLDER) sources++;
    NameSet seen = {};
    ListWalk walk = {fn, ctx, sources > 1 ? &seen : nullptr};
    if (plain) file_plain_list(plain, list_plain_entry, &walk);
    LayerWalk w = layer_walk(r->view);
    while (next_layer(&w, &l)) {
        const FileIndexEntry* entry = nullptr;
        if (layer_type(l, r->inner, &entry) != FILE_MEMBER_FOLDER) continue;
        if (l.archive) {
            list_archive_folder(&walk, &l.archive->index, entry);
        } else {
            char vpath[FILE_PATH_MAX];
            if (loose_vpath(l.group, r->inner, vpath)) file_archive_loose_list(vpath, list_loose_entry, &walk);
        }
    }
    name_set_free(&seen);
    return true;
}

bool file_archive_find_nocase(const FileResolved* r, const char* plain, const char* name, bool want_folder,
                              char* out, size_t size) {
    // A folder of the listing: the plain one, else what the first layer holding the name says.
    if (plain ? !file_plain_is_folder(plain) : file_archive_member_type(r) != FILE_MEMBER_FOLDER) return false;
    CaseFind* f = static_cast<CaseFind*>(mem_alloc(sizeof(CaseFind)));
    if (!f) return false;
    f->r = r;
    f->plain = plain;
    f->wanted = name;
    f->want_folder = want_folder;
    f->found = false;
    f->best[0] = 0;
    f->layer = -1;
    if (f->plain) file_plain_list(f->plain, case_plain_entry, f);
    char path[FILE_PATH_MAX];
    const bool fits = join_inner(path, r->inner, name);
    LayerWalk w = layer_walk(r->view);
    LayerRef l;
    for (int32_t i = 0; fits && next_layer(&w, &l); i++) {
        f->layer = i;
        if (layer_type(l, r->inner) != FILE_MEMBER_FOLDER) continue;
        if (l.archive) {
            // One probe: the index is keyed by the path with its letter case folded.
            file_index_each_nocase(&l.archive->index, path, std::strlen(path), case_index_entry, f);
        } else {
            char vpath[FILE_PATH_MAX];
            if (loose_vpath(l.group, r->inner, vpath)) file_archive_loose_list(vpath, case_loose_entry, f);
        }
    }
    // best holds a name only once one was found.
    const size_t n = f->found ? std::strlen(f->best) : 0;
    const bool found = f->found && n < size;
    if (found) std::memcpy(out, f->best, n + 1);
    mem_free(f);
    return found;
}

// ---- names, archives and the game folders --------------------------------------------------------

bool file_name_can_lookup(const char* name, size_t length) {
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (size_t i = 0; i < length; i++)
        if (name[i] == ':' || name[i] == '\\') return false;
    return true;
}

bool file_is_archive(const char* path) {
    if (!path) return false;
    const size_t length = std::strlen(path);
    return has_archive_name(path, length) && file_plain_is_regular(path) && archive_group(path, length) >= 0;
}

bool file_add_game(const char* dir, const char** why) {
    const char* reason = nullptr;
    char absolute[FILE_PATH_MAX];
    DIR* opened = nullptr;
    int group = -1;
    if (!dir || !dir[0]) {
        reason = "no such file or folder";
    } else if (game_count >= GAME_MAX) {
        reason = "too many game folders";
    } else if (!realpath(dir, absolute) || !file_plain_is_folder(absolute)) {
        reason = file_plain_reason(dir);
        if (!reason) reason = "is not a folder";
    } else if (!(opened = opendir(absolute))) {
        reason = errno == EACCES ? "cannot be read: permission denied" : "cannot be read";
    } else if (!file_archive_ready() || (group = group_for(absolute, true)) < 0) {
        reason = "cannot be mounted";
    }
    if (opened) closedir(opened);
    if (why) *why = reason;
    if (reason) return false;
    for (int i = 0; i < game_count; i++)
        if (games[i] == group) return true; // once is enough: the first place stands
    games[game_count++] = group;
    return true;
}

void file_clear_games() { game_count = 0; }

bool file_set_game(const char* dir) {
    file_clear_games();
    return file_add_game(dir);
}

bool file_game_folder(char* out, size_t size) {
    if (game_count == 0 || !out) return false;
    const char* folder = groups[games[game_count - 1]].folder;
    const size_t n = std::strlen(folder);
    if (n >= size) return false;
    std::memcpy(out, folder, n + 1);
    return true;
}

bool file_game_root(const char* path, char* out, size_t size) {
    if (!path || !out || size == 0) return false;
    FileResolved r;
    file_archive_resolve(path, &r);
    if (r.archive_end > 0 && r.kind != FILE_PATH_REFUSED && r.view != FILE_VIEW_GAME) {
        if (r.archive_end >= size) return false;
        std::memcpy(out, path, r.archive_end);
        out[r.archive_end] = '\0';
        return true;
    }
    if (r.view != FILE_VIEW_GAME) return false;
    out[0] = '\0';
    return true;
}

void file_forget_archives() {
    if (group_count == 0 || !file_archive_ready()) return;
    char** mounted = PHYSFS_getSearchPath();
    if (mounted) {
        for (char** m = mounted; *m; m++) PHYSFS_unmount(*m);
        PHYSFS_freeList(mounted);
    }
    for (int i = 0; i < group_count; i++) {
        for (int32_t k = 0; k < groups[i].count; k++) layer_free(groups[i].layers[k]);
        file_archive_free(groups[i].layers);
        groups[i].layers = nullptr;
    }
    group_count = 0;
    game_count = 0;
    for (CachedFolder& c : folder_cache) c.given[0] = '\0';
}
