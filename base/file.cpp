// Whole-file reads and folder queries. Plain paths go straight to the kernel, through one open
// and as few read calls as it allows; paths through an archive, and paths of the game folder,
// go through PhysicsFS, which reads zip files (.pk3, .zip) and Quake PACK files (.pak).
#include "base/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <physfs.h>

#include "base/mem.h"

namespace {

enum {
    FILE_PATH_MAX = PATH_MAX,   // bytes of any path this layer builds, terminator included
    GROUP_MAX = 64,             // folders whose archives are mounted at once
    FOLDER_ARCHIVES_MAX = 4096, // archives of one folder that are mounted
    STREAM_START = 64 * 1024,   // first buffer for a file whose size the kernel does not know
};

// ---- PhysicsFS with a counting allocator ------------------------------------------------------

uint64_t archive_bytes_live = 0;
uint64_t archive_bytes_peak = 0;

// Each block carries its size in front so that realloc and free can keep the count.
enum { BLOCK_HEADER = 16 };

void* count_malloc(PHYSFS_uint64 size) {
    if (size > MEM_MAX_ALLOCATION) return nullptr;
    uint8_t* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + BLOCK_HEADER));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    archive_bytes_live += size;
    if (archive_bytes_live > archive_bytes_peak) archive_bytes_peak = archive_bytes_live;
    return p + BLOCK_HEADER;
}

void count_free(void* block) {
    if (!block) return;
    uint8_t* p = static_cast<uint8_t*>(block) - BLOCK_HEADER;
    PHYSFS_uint64 size;
    std::memcpy(&size, p, sizeof size);
    archive_bytes_live -= size;
    std::free(p);
}

void* count_realloc(void* block, PHYSFS_uint64 size) {
    if (!block) return count_malloc(size);
    uint8_t* old = static_cast<uint8_t*>(block) - BLOCK_HEADER;
    PHYSFS_uint64 old_size;
    std::memcpy(&old_size, old, sizeof old_size);
    if (size > MEM_MAX_ALLOCATION) return nullptr;
    uint8_t* p = static_cast<uint8_t*>(std::realloc(old, static_cast<size_t>(size) + BLOCK_HEADER));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    archive_bytes_live = archive_bytes_live - old_size + size;
    if (archive_bytes_live > archive_bytes_peak) archive_bytes_peak = archive_bytes_live;
    return p + BLOCK_HEADER;
}

bool physfs_ready() {
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    if (state == 0) {
        static const PHYSFS_Allocator allocator = {nullptr, nullptr, count_malloc, count_realloc, count_free};
        PHYSFS_setAllocator(&allocator);
        state = PHYSFS_init(nullptr) ? 1 : -1;
        // Symbolic links inside a mounted game folder would lead out of it.
        if (state == 1) PHYSFS_permitSymbolicLinks(0);
    }
    return state == 1;
}

// ---- archives read through a buffer --------------------------------------------------------------
// PhysicsFS reads an archive's directory a field at a time; straight from the kernel that is a
// system call per field. Each mounted archive reads through this buffer instead: small reads
// come from one 16 KiB block at a time, large ones (member data) go to the kernel whole.

enum { IO_BLOCK = 16 * 1024 };

struct BufferedFile {
    int fd;
    uint64_t size;      // the file's length when it was opened
    uint64_t pos;       // where the next read starts
    uint64_t block_pos; // file offset of block[0]
    uint64_t block_len; // valid bytes in block
    uint8_t block[IO_BLOCK];
};

PHYSFS_Io* buffered_io_open(int fd);

bool pread_all(int fd, uint64_t offset, uint8_t* buf, uint64_t size, uint64_t* got) {
    *got = 0;
    while (*got < size) {
        const ssize_t n = pread(fd, buf + *got, static_cast<size_t>(size - *got), static_cast<off_t>(offset + *got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        *got += static_cast<uint64_t>(n);
    }
    return true;
}

PHYSFS_sint64 buffered_read(PHYSFS_Io* io, void* out, PHYSFS_uint64 len) {
    BufferedFile* f = static_cast<BufferedFile*>(io->opaque);
    uint8_t* dst = static_cast<uint8_t*>(out);
    if (f->pos >= f->size) return 0;
    if (len > f->size - f->pos) len = f->size - f->pos;
    uint64_t done = 0;
    while (done < len) {
        const uint64_t at = f->pos + done;
        if (at >= f->block_pos && at < f->block_pos + f->block_len) {
            const uint64_t from = at - f->block_pos;
            const uint64_t n = f->block_len - from < len - done ? f->block_len - from : len - done;
            std::memcpy(dst + done, f->block + from, static_cast<size_t>(n));
            done += n;
            continue;
        }
        uint64_t got = 0;
        if (len - done >= IO_BLOCK) {
            if (!pread_all(f->fd, at, dst + done, len - done, &got)) return -1;
            done += got;
            break;
        }
        if (!pread_all(f->fd, at, f->block, IO_BLOCK, &got)) return -1;
        f->block_pos = at;
        f->block_len = got;
        if (got == 0) break;
    }
    f->pos += done;
    return static_cast<PHYSFS_sint64>(done);
}

PHYSFS_sint64 buffered_write(PHYSFS_Io*, const void*, PHYSFS_uint64) { return -1; }

int buffered_seek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
    BufferedFile* f = static_cast<BufferedFile*>(io->opaque);
    if (offset > f->size) return 0;
    f->pos = offset;
    return 1;
}

PHYSFS_sint64 buffered_tell(PHYSFS_Io* io) {
    return static_cast<PHYSFS_sint64>(static_cast<BufferedFile*>(io->opaque)->pos);
}

PHYSFS_sint64 buffered_length(PHYSFS_Io* io) {
    return static_cast<PHYSFS_sint64>(static_cast<BufferedFile*>(io->opaque)->size);
}

PHYSFS_Io* buffered_duplicate(PHYSFS_Io* io) {
    const int fd = dup(static_cast<BufferedFile*>(io->opaque)->fd);
    if (fd < 0) return nullptr;
    PHYSFS_Io* copy = buffered_io_open(fd);
    if (!copy) close(fd);
    return copy;
}

int buffered_flush(PHYSFS_Io*) { return 1; }

void buffered_destroy(PHYSFS_Io* io) {
    BufferedFile* f = static_cast<BufferedFile*>(io->opaque);
    close(f->fd);
    count_free(f);
    count_free(io);
}

// Takes `fd` over (on success only).
PHYSFS_Io* buffered_io_open(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    BufferedFile* f = static_cast<BufferedFile*>(count_malloc(sizeof(BufferedFile)));
    PHYSFS_Io* io = static_cast<PHYSFS_Io*>(count_malloc(sizeof(PHYSFS_Io)));
    if (!f || !io) {
        count_free(f);
        count_free(io);
        return nullptr;
    }
    f->fd = fd;
    f->size = static_cast<uint64_t>(st.st_size);
    f->pos = 0;
    f->block_pos = 0;
    f->block_len = 0;
    *io = {0, f, buffered_read, buffered_write, buffered_seek, buffered_tell, buffered_length, buffered_duplicate,
           buffered_flush, buffered_destroy};
    return io;
}

// Mounts the archive at `path` through the buffer; false when it is no archive PhysicsFS reads.
bool mount_buffered(const char* path, const char* mount_point) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    PHYSFS_Io* io = buffered_io_open(fd);
    if (!io) {
        close(fd);
        return false;
    }
    if (PHYSFS_mountIo(io, path, mount_point, 0)) return true;
    buffered_destroy(io); // not called by PhysicsFS when the mount fails
    return false;
}

// ---- names ------------------------------------------------------------------------------------

bool has_archive_name(const char* name, size_t length) {
    if (length < 5) return false;
    const char* ext = name + length - 4;
    return strncasecmp(ext, ".pk3", 4) == 0 || strncasecmp(ext, ".pak", 4) == 0 || strncasecmp(ext, ".zip", 4) == 0;
}

bool is_regular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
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
        if (len == 2 && p[0] == '.' && p[1] == '.') return false;
        for (const char* c = p; c < end; c++)
            if (*c == ':' || *c == '\\') return false;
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
        if (n > 0 && is_regular(path)) mount_buffered(path, mount_point);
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

enum PathKind {
    PATH_PLAIN = 0,   // the kernel's: the path as given
    PATH_MEMBER = 1,  // PhysicsFS's: `vpath`
    PATH_REFUSED = 2, // through an archive, but not a name that may be looked up
};

struct Resolved {
    PathKind kind;
    bool archive_root;         // PATH_MEMBER naming the root of an archive's tree
    size_t archive_end;        // bytes of the path up to and including the archive's name
    char vpath[FILE_PATH_MAX]; // PATH_MEMBER: "g<id>/inner/path"
};

// `archive` (its first `length` bytes of `path`) is a regular file named as an archive: mounts
// its folder's archives and checks that this one is among them.
bool mount_archive_group(const char* path, size_t length, Resolved* r) {
    size_t slash = length;
    while (slash > 0 && path[slash - 1] != '/') slash--;
    char folder[FILE_PATH_MAX];
    // "/pak0.pk3" has the folder "/", "pak0.pk3" the current directory.
    const size_t folder_length = slash == 1 ? 1 : (slash > 0 ? slash - 1 : 0);
    if (!cached_folder(path, folder_length, folder)) return false;
    if (!physfs_ready()) return false;
    const int group = group_for(folder, false);
    if (group < 0) return false;
    char name[FILE_PATH_MAX];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length - slash), path + slash);
    char archive[FILE_PATH_MAX];
    if (join_name(archive, folder, name) < 0) return false;
    char mount_point[32];
    std::snprintf(mount_point, sizeof mount_point, "/g%d", group);
    // An archive that came after its folder was mounted joins the group now, over the others.
    if (!PHYSFS_getMountPoint(archive) && !mount_buffered(archive, mount_point)) return false;
    std::snprintf(r->vpath, sizeof r->vpath, "g%d", group);
    return true;
}

bool in_game(const char* vpath_inner, Resolved* r) {
    const int n = std::snprintf(r->vpath, sizeof r->vpath, "g%d", game_group);
    if (!append_inner(r->vpath, static_cast<size_t>(n), vpath_inner)) return false;
    return PHYSFS_exists(r->vpath) != 0;
}

void resolve(const char* path, Resolved* r) {
    r->kind = PATH_PLAIN;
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
                if (is_regular(prefix)) {
                    const char* inner = path + i;
                    while (*inner == '/') inner++;
                    // The archive itself, with nothing after it, reads as the file it is.
                    if (*inner == '\0' && c == '\0') {
                        r->archive_end = i;
                        return;
                    }
                    r->archive_end = i;
                    r->kind = PATH_REFUSED;
                    if (!mount_archive_group(path, i, r)) return;
                    if (!append_inner(r->vpath, std::strlen(r->vpath), inner)) return;
                    r->kind = PATH_MEMBER;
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
    Resolved g;
    if (in_game(inner, &g)) {
        r->kind = PATH_MEMBER;
        std::memcpy(r->vpath, g.vpath, sizeof r->vpath);
    }
}

// ---- reads ------------------------------------------------------------------------------------

enum : uint64_t { DEFLATE_MAX_RATIO = 1032 };

bool member_size_plausible(const char* vpath, uint64_t size) {
    const char* archive = PHYSFS_getRealDir(vpath);
    struct stat st;
    if (!archive || stat(archive, &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true; // a loose file of the game folder
    return size / DEFLATE_MAX_RATIO <= static_cast<uint64_t>(st.st_size);
}

FileReadResult read_member(const char* vpath, FileData* out) {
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
    uint8_t* buf = static_cast<uint8_t*>(mem_alloc(size));
    if (!buf) {
        PHYSFS_close(f);
        return FILE_READ_NO_MEMORY;
    }
    uint64_t got = 0;
    while (got < size) {
        const PHYSFS_sint64 n = PHYSFS_readBytes(f, buf + got, size - got);
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
    }
    PHYSFS_close(f);
    // A member that ends early is damaged (truncated archive, bad deflate data, wrong CRC).
    if (got != size) {
        mem_free(buf);
        return FILE_READ_ERROR;
    }
    out->data = buf;
    out->size = size;
    return FILE_READ_OK;
}

// A file the kernel gives no size for (such as those under /proc): read until it ends, the
// buffer doubling up to the per-file limit.
FileReadResult read_stream(int fd, FileData* out) {
    uint64_t capacity = STREAM_START;
    uint8_t* buf = static_cast<uint8_t*>(mem_alloc(capacity));
    if (!buf) return FILE_READ_NO_MEMORY;
    uint64_t got = 0;
    for (;;) {
        if (got == capacity) {
            if (capacity >= MEM_MAX_ALLOCATION) {
                mem_free(buf);
                return FILE_READ_TOO_LARGE;
            }
            const uint64_t bigger = capacity * 2 > MEM_MAX_ALLOCATION ? MEM_MAX_ALLOCATION : capacity * 2;
            uint8_t* next = static_cast<uint8_t*>(mem_alloc(bigger));
            if (!next) {
                mem_free(buf);
                return FILE_READ_NO_MEMORY;
            }
            std::memcpy(next, buf, static_cast<size_t>(got));
            mem_free(buf);
            buf = next;
            capacity = bigger;
        }
        const ssize_t n = read(fd, buf + got, static_cast<size_t>(capacity - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            mem_free(buf);
            return FILE_READ_ERROR;
        }
        if (n == 0) break;
        got += static_cast<uint64_t>(n);
    }
    out->data = buf;
    out->size = got;
    return FILE_READ_OK;
}

FileReadResult read_plain(const char* path, FileData* out) {
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer. It is refused below
    // as not a regular file, and regular files ignore the flag.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FILE_READ_CANNOT_OPEN;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FILE_READ_CANNOT_OPEN;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > MEM_MAX_ALLOCATION) {
        close(fd);
        return FILE_READ_TOO_LARGE;
    }
    if (size == 0) {
        const FileReadResult result = read_stream(fd, out);
        close(fd);
        return result;
    }
    uint8_t* buf = static_cast<uint8_t*>(mem_alloc(size));
    if (!buf) {
        close(fd);
        return FILE_READ_NO_MEMORY;
    }
    uint64_t got = 0;
    bool failed = false;
    while (got < size) {
        ssize_t n = read(fd, buf + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break; // the file shrank: keep what was read
        got += static_cast<uint64_t>(n);
    }
    close(fd);
    if (failed || got == 0) {
        mem_free(buf);
        return FILE_READ_ERROR;
    }
    out->data = buf;
    out->size = got;
    return FILE_READ_OK;
}

// ---- listings ---------------------------------------------------------------------------------

// A member name that could not be looked up again: PhysicsFS keeps whatever the archive's
// directory says ("..", "C:"), so listings drop such names rather than hand them on.
bool listable(const char* name) {
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return !std::strpbrk(name, ":\\");
}

struct ListWalk {
    FileListFn fn;
    void* ctx;
    size_t skip;   // bytes in front of the name handed on (the mount point and its slash)
    bool recurse;  // the whole tree below, or one folder
    int depth;
};

// One folder's entries through PhysicsFS; with `recurse`, everything below as well. An archive
// whose directory holds names PhysicsFS cannot look up makes the enumeration stop with an error
// after the good ones: what was listed stands.
PHYSFS_EnumerateCallbackResult list_entry(void* data, const char* origdir, const char* fname) {
    ListWalk* walk = static_cast<ListWalk*>(data);
    if (!listable(fname)) return PHYSFS_ENUM_OK;
    char vpath[FILE_PATH_MAX];
    const int n = std::snprintf(vpath, sizeof vpath, "%s/%s", origdir, fname);
    if (n <= 0 || n >= static_cast<int>(sizeof vpath)) return PHYSFS_ENUM_OK;
    PHYSFS_Stat st;
    if (!PHYSFS_stat(vpath, &st)) return PHYSFS_ENUM_OK;
    const bool folder = st.filetype == PHYSFS_FILETYPE_DIRECTORY;
    walk->fn(walk->ctx, walk->recurse ? vpath + walk->skip : fname, folder);
    // Zip names bound the depth already; the cap keeps the stack small whatever they hold.
    if (walk->recurse && folder && walk->depth < 64) {
        walk->depth++;
        PHYSFS_enumerate(vpath, list_entry, walk);
        walk->depth--;
    }
    return PHYSFS_ENUM_OK;
}

// ---- archive directories, read directly -----------------------------------------------------------
// Listing one archive for a chooser needs its names only. Reading the directory straight from
// the file costs one read of it; PhysicsFS would open every member's local header on the way.
//
// Zip: the end record (22 bytes, "PK\5\6", within the last 64 KiB + 22) gives the central
// directory's size and offset; each entry there is 46 bytes ("PK\1\2"), then the name (length
// at 28), the extra field (30) and the comment (32). PACK: "PACK", the directory's offset and
// length (int32 LE each); 64-byte entries: a 56-byte name, then offset and length.

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

bool read_at(int fd, uint64_t offset, uint8_t* buf, uint64_t size) {
    uint64_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, buf + got, static_cast<size_t>(size - got), static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<uint64_t>(n);
    }
    return true;
}

// Hands on a member's name when it is one that can be looked up again (see `listable`).
void list_member(const char* name, size_t length, FileListFn fn, void* ctx) {
    char clean[FILE_PATH_MAX];
    // A name holding a zero byte could not be looked up again by what is listed.
    if (length == 0 || length >= sizeof clean || std::memchr(name, 0, length)) return;
    std::memcpy(clean, name, length);
    clean[length] = '\0';
    bool folder = false;
    if (clean[length - 1] == '/') {
        clean[--length] = '\0';
        folder = true;
    }
    if (length == 0 || clean[0] == '/') return;
    for (char* part = clean;;) {
        char* end = std::strchr(part, '/');
        if (end) *end = '\0';
        const bool good = listable(part);
        if (end) *end = '/';
        if (!good) return;
        if (!end) break;
        part = end + 1;
    }
    fn(ctx, clean, folder);
}

bool list_zip_directory(int fd, uint64_t file_size, FileListFn fn, void* ctx) {
    enum { END_RECORD = 22, COMMENT_MAX = 65535 };
    if (file_size < END_RECORD) return false;
    const uint64_t tail_size = file_size < END_RECORD + COMMENT_MAX ? file_size : END_RECORD + COMMENT_MAX;
    uint8_t* tail = static_cast<uint8_t*>(mem_alloc(tail_size));
    if (!tail) return false;
    bool ok = read_at(fd, file_size - tail_size, tail, tail_size);
    uint64_t cd_size = 0, cd_offset = 0;
    bool found = false;
    for (uint64_t i = tail_size - END_RECORD + 1; ok && i-- > 0;) {
        if (le32(tail + i) == 0x06054b50) {
            cd_size = le32(tail + i + 12);
            cd_offset = le32(tail + i + 16);
            found = true;
            break;
        }
    }
    mem_free(tail);
    // Zip64 archives (offsets past 4 GiB) are left to PhysicsFS; a chooser lists none of them.
    if (!found || cd_offset > file_size || cd_size > file_size - cd_offset || cd_size > MEM_MAX_ALLOCATION) return false;
    uint8_t* cd = static_cast<uint8_t*>(mem_alloc(cd_size));
    if (!cd) return false;
    ok = read_at(fd, cd_offset, cd, cd_size);
    for (uint64_t pos = 0; ok && pos + 46 <= cd_size;) {
        const uint8_t* e = cd + pos;
        if (le32(e) != 0x02014b50) break;
        const uint64_t name_length = le16(e + 28);
        const uint64_t next = pos + 46 + name_length + le16(e + 30) + le16(e + 32);
        if (next > cd_size) break;
        list_member(reinterpret_cast<const char*>(e + 46), name_length, fn, ctx);
        pos = next;
    }
    mem_free(cd);
    return ok;
}

bool list_pack_directory(int fd, uint64_t file_size, FileListFn fn, void* ctx) {
    uint8_t head[12];
    if (file_size < 12 || !read_at(fd, 0, head, 12) || std::memcmp(head, "PACK", 4) != 0) return false;
    const uint64_t offset = le32(head + 4), length = le32(head + 8);
    if (offset > file_size || length > file_size - offset || length > MEM_MAX_ALLOCATION) return false;
    uint8_t* dir = static_cast<uint8_t*>(mem_alloc(length));
    if (!dir) return false;
    const bool ok = read_at(fd, offset, dir, length);
    for (uint64_t pos = 0; ok && pos + 64 <= length; pos += 64) {
        const char* name = reinterpret_cast<const char*>(dir + pos);
        list_member(name, strnlen(name, 56), fn, ctx);
    }
    mem_free(dir);
    return ok;
}

// The directory of the archive open as `fd`, whatever its name says it is.
bool list_directory(int fd, uint64_t file_size, FileListFn fn, void* ctx) {
    uint8_t magic[4] = {};
    if (file_size >= 4 && read_at(fd, 0, magic, 4) && std::memcmp(magic, "PACK", 4) == 0)
        return list_pack_directory(fd, file_size, fn, ctx);
    return list_zip_directory(fd, file_size, fn, ctx);
}

} // namespace

// ---- the public operations ----------------------------------------------------------------------

FileReadResult file_read_all(const char* path, FileData* out) {
    out->data = nullptr;
    out->size = 0;
    if (!path) return FILE_READ_CANNOT_OPEN;
    Resolved r;
    resolve(path, &r);
    if (r.kind == PATH_REFUSED) return FILE_READ_CANNOT_OPEN;
    if (r.kind == PATH_MEMBER) return read_member(r.vpath, out);
    return read_plain(path, out);
}

void file_data_free(FileData* f) {
    mem_free(f->data);
    f->data = nullptr;
    f->size = 0;
}

bool file_can_open(const char* path) {
    if (!path) return false;
    Resolved r;
    resolve(path, &r);
    if (r.kind == PATH_REFUSED) return false;
    if (r.kind == PATH_MEMBER) {
        PHYSFS_Stat st;
        if (!PHYSFS_stat(r.vpath, &st) || st.filetype != PHYSFS_FILETYPE_REGULAR) return false;
        PHYSFS_File* f = PHYSFS_openRead(r.vpath);
        if (f) PHYSFS_close(f);
        return f != nullptr;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return ok;
}

bool file_is_regular(const char* path) {
    if (!path || !path[0]) return false;
    Resolved r;
    resolve(path, &r);
    if (r.kind == PATH_REFUSED) return false;
    if (r.kind == PATH_MEMBER) {
        PHYSFS_Stat st;
        return !r.archive_root && PHYSFS_stat(r.vpath, &st) && st.filetype == PHYSFS_FILETYPE_REGULAR;
    }
    return is_regular(path);
}

bool file_is_folder(const char* path) {
    if (!path || !path[0]) return false;
    Resolved r;
    resolve(path, &r);
    if (r.kind == PATH_REFUSED) return false;
    if (r.kind == PATH_MEMBER) {
        if (r.archive_root) return true;
        PHYSFS_Stat st;
        return PHYSFS_stat(r.vpath, &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
    }
    if (r.archive_end > 0) return file_is_archive(path);
    return is_folder(path);
}

bool file_list_folder(const char* path, FileListFn fn, void* ctx) {
    if (!path || !path[0] || !fn) return false;
    Resolved r;
    resolve(path, &r);
    if (r.kind == PATH_REFUSED) return false;
    if (r.kind == PATH_PLAIN && r.archive_end > 0) {
        // The archive itself: its root, the union of its folder's archives.
        char root[FILE_PATH_MAX];
        if (std::snprintf(root, sizeof root, "%s/", path) >= static_cast<int>(sizeof root)) return false;
        resolve(root, &r);
        if (r.kind != PATH_MEMBER) return false;
    }
    if (r.kind == PATH_MEMBER) {
        if (!r.archive_root) {
            PHYSFS_Stat st;
            if (!PHYSFS_stat(r.vpath, &st) || st.filetype != PHYSFS_FILETYPE_DIRECTORY) return false;
        }
        ListWalk walk = {fn, ctx, 0, false, 0};
        PHYSFS_enumerate(r.vpath, list_entry, &walk);
        return true;
    }
    DIR* dir = opendir(path);
    if (!dir) return false;
    char child[FILE_PATH_MAX];
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            const int n = std::snprintf(child, sizeof child, "%s/%s", path, name);
            folder = n > 0 && n < static_cast<int>(sizeof child) && is_folder(child);
        }
        fn(ctx, name, folder);
    }
    closedir(dir);
    return true;
}

bool file_is_archive(const char* path) {
    if (!path) return false;
    const size_t length = std::strlen(path);
    if (!has_archive_name(path, length) || !is_regular(path)) return false;
    Resolved r;
    return mount_archive_group(path, length, &r);
}

bool file_list_archive(const char* path, FileListFn fn, void* ctx) {
    if (!path || !fn || !file_is_archive(path)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) ok = list_directory(fd, static_cast<uint64_t>(st.st_size), fn, ctx);
    close(fd);
    return ok;
}

bool file_set_game(const char* dir) {
    game_group = -1;
    char absolute[PATH_MAX];
    if (!dir || !realpath(dir, absolute) || !is_folder(absolute) || !physfs_ready()) return false;
    const int group = group_for(absolute, true);
    if (group < 0) return false;
    std::snprintf(game_folder, sizeof game_folder, "%s", absolute);
    game_group = group;
    return true;
}

bool file_game_root(const char* path, char* out, size_t size) {
    if (!path || !out || size == 0) return false;
    Resolved r;
    resolve(path, &r);
    if (r.kind != PATH_MEMBER && !(r.kind == PATH_PLAIN && r.archive_end > 0)) {
        if (r.kind == PATH_PLAIN && game_group >= 0) {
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
    if (group_count == 0 || !physfs_ready()) return;
    char** mounted = PHYSFS_getSearchPath();
    if (mounted) {
        for (char** m = mounted; *m; m++) PHYSFS_unmount(*m);
        PHYSFS_freeList(mounted);
    }
    group_count = 0;
    game_group = -1;
    for (CachedFolder& c : folder_cache) c.given[0] = '\0';
}

uint64_t file_archive_bytes_live() { return archive_bytes_live; }
uint64_t file_archive_bytes_peak() { return archive_bytes_peak; }

const char* file_read_reason(FileReadResult result) {
    switch (result) {
    case FILE_READ_OK: return "was read";
    case FILE_READ_CANNOT_OPEN: return "cannot be opened";
    case FILE_READ_TOO_LARGE: return "is too large to read";
    case FILE_READ_NO_MEMORY: return "cannot be read: out of memory";
    default: return "cannot be read";
    }
}
