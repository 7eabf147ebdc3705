// The archive layer: a folder's archives mounted together on PhysicsFS, paths split at their
// archive and looked up in it (or in the game folder), members read whole with their sizes checked,
// and folder listings inside archives. Zip files (.pk3, .zip) and Quake PACK files (.pak).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <physfs.h>

#include "base/file_archive.h"
#include "base/mem.h"

namespace {

enum {
    GROUP_MAX = 64,             // folders whose archives are mounted at once
    FOLDER_ARCHIVES_MAX = 4096, // archives of one folder that are mounted
};

// ---- names ------------------------------------------------------------------------------------

bool has_archive_name(const char* name, size_t length) {
    if (length < 5) return false;
    const char* ext = name + length - 4;
    return strncasecmp(ext, ".pk3", 4) == 0 || strncasecmp(ext, ".pak", 4) == 0 || strncasecmp(ext, ".zip", 4) == 0;
}

// Appends `inner` to the PhysicsFS path in `out` (which holds `used` bytes), component by
// component: empty and "." components are dropped; "..", and anything PhysicsFS would read as a
// drive or a platform separator, refuse the whole path.
bool append_inner(char* out, size_t used, const char* inner) {
    size_t n = used;
    const char* p = inner;
    while (*p) {
        while (*p == '/') p++;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != '/') end++;
        const size_t len = static_cast<size_t>(end - p);
        if (len == 1 && p[0] == '.') {
            p = end;
            continue;
        }
        if (!file_name_can_lookup(p, len)) return false;
        if (n + 1 + len + 1 > FILE_PATH_MAX) return false;
        out[n++] = '/';
        std::memcpy(out + n, p, len);
        n += len;
        p = end;
    }
    out[n] = '\0';
    return true;
}

// ---- mounted folders --------------------------------------------------------------------------

// The archives of one folder, mounted together at "/g<id>": the later name first in the search
// path, so it wins. The game folder also mounts the folder itself, over all of them.
struct ArchiveGroup {
    char folder[FILE_PATH_MAX]; // absolute, resolved
    bool loose;                 // the folder's own files are part of the tree (the game folder)
};

ArchiveGroup groups[GROUP_MAX];
int group_count = 0;
int game_group = -1;
char game_folder[FILE_PATH_MAX]; // absolute, resolved; valid while game_group >= 0

int compare_names(const void* a, const void* b) {
    const char* x = *static_cast<char* const*>(a);
    const char* y = *static_cast<char* const*>(b);
    const int c = strcasecmp(x, y);
    return c ? c : std::strcmp(x, y);
}

// `folder`/`name` into `out` (FILE_PATH_MAX bytes); the length, or -1 when it does not fit.
int join_name(char* out, const char* folder, const char* name) {
    const int n = std::snprintf(out, FILE_PATH_MAX, "%s/%s", std::strcmp(folder, "/") == 0 ? "" : folder, name);
    return n > 0 && n < FILE_PATH_MAX ? n : -1;
}

// Mounts the archives of `folder` in name order at `mount_point`.
void mount_folder_archives(const char* folder, const char* mount_point) {
    DIR* dir = opendir(folder);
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
    for (int i = 0; i < count; i++) {
        const int n = join_name(path, folder, names[i]);
        // Prepending each in turn puts the last name first in the search path.
        if (n > 0 && file_plain_is_regular(path)) file_archive_mount(path, mount_point);
        mem_free(names[i]);
    }
    mem_free(names);
}

// The group of the folder `folder` (absolute, resolved), mounted on first use; -1 when full.
// One group per folder: PhysicsFS mounts a given file once, so a folder's archives cannot sit
// in two groups. Asking for the loose files adds the folder itself over its archives.
int group_for(const char* folder, bool loose) {
    int id = -1;
    for (int i = 0; i < group_count; i++)
        if (std::strcmp(groups[i].folder, folder) == 0) id = i;
    char mount_point[32];
    if (id < 0) {
        if (group_count >= GROUP_MAX || std::strlen(folder) >= FILE_PATH_MAX) return -1;
        id = group_count++;
        std::snprintf(groups[id].folder, sizeof groups[id].folder, "%s", folder);
        groups[id].loose = false;
        std::snprintf(mount_point, sizeof mount_point, "/g%d", id);
        mount_folder_archives(folder, mount_point);
    }
    if (loose && !groups[id].loose) {
        std::snprintf(mount_point, sizeof mount_point, "/g%d", id);
        groups[id].loose = PHYSFS_mount(folder, mount_point, 0) != 0;
    }
    return id;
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

// ---- path resolution --------------------------------------------------------------------------

// `archive` (its first `length` bytes of `path`) is a regular file named as an archive: mounts
// its folder's archives and checks that this one is among them.
bool mount_archive_group(const char* path, size_t length, FileResolved* r) {
    size_t slash = length;
    while (slash > 0 && path[slash - 1] != '/') slash--;
    char folder[FILE_PATH_MAX];
    // "/pak0.pk3" has the folder "/", "pak0.pk3" the current directory.
    const size_t folder_length = slash == 1 ? 1 : (slash > 0 ? slash - 1 : 0);
    if (!cached_folder(path, folder_length, folder)) return false;
    if (!file_archive_ready()) return false;
    const int group = group_for(folder, false);
    if (group < 0) return false;
    char name[FILE_PATH_MAX];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length - slash), path + slash);
    char archive[FILE_PATH_MAX];
    if (join_name(archive, folder, name) < 0) return false;
    char mount_point[32];
    std::snprintf(mount_point, sizeof mount_point, "/g%d", group);
    // An archive that came after its folder was mounted joins the group now, over the others.
    if (!PHYSFS_getMountPoint(archive) && !file_archive_mount(archive, mount_point)) return false;
    std::snprintf(r->vpath, sizeof r->vpath, "g%d", group);
    return true;
}

bool in_game(const char* vpath_inner, FileResolved* r) {
    const int n = std::snprintf(r->vpath, sizeof r->vpath, "g%d", game_group);
    if (!append_inner(r->vpath, static_cast<size_t>(n), vpath_inner)) return false;
    return PHYSFS_exists(r->vpath) != 0;
}

} // namespace

void file_archive_resolve(const char* path, FileResolved* r) {
    r->kind = FILE_PATH_PLAIN;
    r->archive_root = false;
    r->archive_end = 0;
    r->vpath[0] = '\0';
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
                    // The archive itself, with nothing after it, reads as the file it is.
                    if (*inner == '\0' && c == '\0') {
                        r->archive_end = i;
                        return;
                    }
                    r->archive_end = i;
                    r->kind = FILE_PATH_REFUSED;
                    if (!mount_archive_group(path, i, r)) return;
                    if (!append_inner(r->vpath, std::strlen(r->vpath), inner)) return;
                    r->kind = FILE_PATH_MEMBER;
                    r->archive_root = std::strchr(r->vpath, '/') == nullptr;
                    return;
                }
            }
        }
        if (c == '\0') break;
        start = i + 1;
    }
    // A game path: relative and missing here, or under the game folder and missing loose.
    if (game_group < 0 || path[0] == '\0') return;
    struct stat st;
    if (lstat(path, &st) == 0) return;
    const char* inner = nullptr;
    if (path[0] != '/') {
        inner = path;
    } else {
        const size_t n = std::strlen(game_folder);
        if (std::strncmp(path, game_folder, n) == 0 && (path[n] == '/' || path[n] == '\0')) inner = path + n;
    }
    if (!inner) return;
    FileResolved g;
    if (in_game(inner, &g)) {
        r->kind = FILE_PATH_MEMBER;
        std::memcpy(r->vpath, g.vpath, sizeof r->vpath);
    }
}

namespace {

// ---- reads ------------------------------------------------------------------------------------

enum : uint64_t { DEFLATE_MAX_RATIO = 1032 };

bool member_size_plausible(const char* vpath, uint64_t size) {
    const char* archive = PHYSFS_getRealDir(vpath);
    struct stat st;
    if (!archive || stat(archive, &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true; // a loose file of the game folder
    return size / DEFLATE_MAX_RATIO <= static_cast<uint64_t>(st.st_size);
}

// An open member as a source of the read loop. An error reads as the end of the member, which
// the loop then finds short.
int64_t member_read_some(void* source, uint8_t* buf, uint64_t n, uint64_t) {
    const PHYSFS_sint64 got = PHYSFS_readBytes(static_cast<PHYSFS_File*>(source), buf, n);
    return got > 0 ? got : 0;
}

} // namespace

FileReadResult file_archive_read(const char* vpath, FileData* out) {
    PHYSFS_Stat st;
    if (!PHYSFS_stat(vpath, &st) || st.filetype != PHYSFS_FILETYPE_REGULAR || st.filesize < 0)
        return FILE_READ_CANNOT_OPEN;
    // The size the archive declares, checked before anything is inflated.
    if (static_cast<uint64_t>(st.filesize) > MEM_MAX_ALLOCATION) return FILE_READ_TOO_LARGE;
    // Nor is a size allocated that the archive could not hold: deflate packs at most 1032 bytes
    // into one, and stored and PACK members hold their bytes as they are.
    if (!member_size_plausible(vpath, static_cast<uint64_t>(st.filesize))) return FILE_READ_ERROR;
    PHYSFS_File* f = PHYSFS_openRead(vpath);
    if (!f) return FILE_READ_CANNOT_OPEN;
    const PHYSFS_sint64 length = PHYSFS_fileLength(f);
    if (length < 0) {
        PHYSFS_close(f);
        return FILE_READ_ERROR;
    }
    const uint64_t size = static_cast<uint64_t>(length);
    if (size > MEM_MAX_ALLOCATION) {
        PHYSFS_close(f);
        return FILE_READ_TOO_LARGE;
    }
    // A member that ends early is damaged (truncated archive, bad deflate data, wrong CRC).
    const FileReadResult result = file_read_buffer(member_read_some, f, size, true, out);
    PHYSFS_close(f);
    return result;
}

FileMemberType file_archive_member_type(const char* vpath) {
    PHYSFS_Stat st;
    if (!PHYSFS_stat(vpath, &st)) return FILE_MEMBER_NONE;
    if (st.filetype == PHYSFS_FILETYPE_REGULAR) return FILE_MEMBER_REGULAR;
    return st.filetype == PHYSFS_FILETYPE_DIRECTORY ? FILE_MEMBER_FOLDER : FILE_MEMBER_NONE;
}

bool file_archive_opens(const char* vpath) {
    if (file_archive_member_type(vpath) != FILE_MEMBER_REGULAR) return false;
    PHYSFS_File* f = PHYSFS_openRead(vpath);
    if (f) PHYSFS_close(f);
    return f != nullptr;
}

// ---- listings ---------------------------------------------------------------------------------

namespace {

struct ListWalk {
    FileListFn fn;
    void* ctx;
};

// One entry of a folder listed through PhysicsFS. PhysicsFS keeps whatever the archive's
// directory says ("..", "C:"), so names that could not be looked up again are dropped here. An
// archive whose directory holds names PhysicsFS cannot look up makes the enumeration stop with an
// error after the good ones: what was listed stands.
PHYSFS_EnumerateCallbackResult list_entry(void* data, const char* origdir, const char* fname) {
    const ListWalk* walk = static_cast<const ListWalk*>(data);
    if (!file_name_can_lookup(fname, std::strlen(fname))) return PHYSFS_ENUM_OK;
    char vpath[FILE_PATH_MAX];
    const int n = std::snprintf(vpath, sizeof vpath, "%s/%s", origdir, fname);
    if (n <= 0 || n >= static_cast<int>(sizeof vpath)) return PHYSFS_ENUM_OK;
    PHYSFS_Stat st;
    if (!PHYSFS_stat(vpath, &st)) return PHYSFS_ENUM_OK;
    walk->fn(walk->ctx, fname, st.filetype == PHYSFS_FILETYPE_DIRECTORY);
    return PHYSFS_ENUM_OK;
}

} // namespace

bool file_archive_list(const FileResolved* r, FileListFn fn, void* ctx) {
    if (!r->archive_root && file_archive_member_type(r->vpath) != FILE_MEMBER_FOLDER) return false;
    ListWalk walk = {fn, ctx};
    PHYSFS_enumerate(r->vpath, list_entry, &walk);
    return true;
}

// ---- names, archives and the game folder --------------------------------------------------------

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
    if (!has_archive_name(path, length) || !file_plain_is_regular(path)) return false;
    FileResolved r;
    return mount_archive_group(path, length, &r);
}

bool file_set_game(const char* dir) {
    game_group = -1;
    char absolute[FILE_PATH_MAX];
    if (!dir || !realpath(dir, absolute) || !file_plain_is_folder(absolute) || !file_archive_ready()) return false;
    const int group = group_for(absolute, true);
    if (group < 0) return false;
    std::snprintf(game_folder, sizeof game_folder, "%s", absolute);
    game_group = group;
    return true;
}

bool file_game_root(const char* path, char* out, size_t size) {
    if (!path || !out || size == 0) return false;
    FileResolved r;
    file_archive_resolve(path, &r);
    if (r.kind != FILE_PATH_MEMBER && !(r.kind == FILE_PATH_PLAIN && r.archive_end > 0)) {
        if (r.kind == FILE_PATH_PLAIN && game_group >= 0) {
            // A loose file of the game folder, or a relative path while a game is set.
            const size_t n = std::strlen(game_folder);
            const bool under = path[0] != '/' || (std::strncmp(path, game_folder, n) == 0 && path[n] == '/');
            if (!under) return false;
            out[0] = '\0';
            return true;
        }
        return false;
    }
    if (r.archive_end == 0) {
        out[0] = '\0';
        return true;
    }
    if (r.archive_end >= size) return false;
    std::memcpy(out, path, r.archive_end);
    out[r.archive_end] = '\0';
    return true;
}

void file_forget_archives() {
    if (group_count == 0 || !file_archive_ready()) return;
    char** mounted = PHYSFS_getSearchPath();
    if (mounted) {
        for (char** m = mounted; *m; m++) PHYSFS_unmount(*m);
        PHYSFS_freeList(mounted);
    }
    group_count = 0;
    game_group = -1;
    for (CachedFolder& c : folder_cache) c.given[0] = '\0';
}
