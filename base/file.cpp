// Whole-file reads and folder queries, the front of the file layer. Plain paths go straight to the
// kernel, through one open and as few read calls as it allows; paths through an archive, and paths
// of the game folder, go to the archive layer on PhysicsFS (file_archive.cpp).
#include "base/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_archive.h"
#include "base/mem.h"

namespace {

enum { STREAM_START = 64 * 1024 }; // first buffer for a file whose size the kernel does not know

// The regular file at `path` opened for reading, its size in *size; -1 when it does not open or is
// no regular file.
int open_regular(const char* path, uint64_t* size) {
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer. It is refused below
    // as not a regular file, and regular files ignore the flag.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

// A descriptor as a source of the read loop: at its position (read), or from a file offset (pread).
struct FdSource {
    int fd;
    int64_t at; // file offset of the read's first byte; negative: the descriptor's position
};

int64_t fd_read_some(void* source, uint8_t* buf, uint64_t n, uint64_t done) {
    const FdSource* s = static_cast<const FdSource*>(source);
    const size_t want = static_cast<size_t>(n);
    const off_t at = static_cast<off_t>(s->at + static_cast<int64_t>(done));
    for (;;) {
        const ssize_t got = s->at < 0 ? read(s->fd, buf, want) : pread(s->fd, buf, want, at);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// A file the kernel gives no size for (such as those under /proc): read until it ends, the
// buffer doubling up to the per-file limit.
FileReadResult read_stream(int fd, FileData* out) {
    uint64_t capacity = STREAM_START;
    uint8_t* buf = static_cast<uint8_t*>(mem_alloc(capacity));
    if (!buf) return FILE_READ_NO_MEMORY;
    FdSource source = {fd, -1};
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
        uint64_t n = 0;
        if (!file_read_loop(fd_read_some, &source, buf + got, capacity - got, &n)) {
            mem_free(buf);
            return FILE_READ_ERROR;
        }
        got += n;
        if (got < capacity) break; // the loop stopped at the end of the file
    }
    out->data = buf;
    out->size = got;
    return FILE_READ_OK;
}

FileReadResult read_plain(const char* path, FileData* out) {
    uint64_t size = 0;
    const int fd = open_regular(path, &size);
    if (fd < 0) return FILE_READ_CANNOT_OPEN;
    FileReadResult result = FILE_READ_TOO_LARGE;
    FdSource source = {fd, -1};
    if (size == 0) {
        result = read_stream(fd, out);
    } else if (size <= MEM_MAX_ALLOCATION) {
        // A file that shrank since it was opened gives what it still holds.
        result = file_read_buffer(fd_read_some, &source, size, false, out);
    }
    close(fd);
    return result;
}

} // namespace

// ---- the plain-file layer -----------------------------------------------------------------------

bool file_read_loop(FileReadSome read_some, void* source, uint8_t* buf, uint64_t size, uint64_t* got) {
    *got = 0;
    while (*got < size) {
        const int64_t n = read_some(source, buf + *got, size - *got, *got);
        if (n < 0) return false;
        if (n == 0) break;
        *got += static_cast<uint64_t>(n);
    }
    return true;
}

FileReadResult file_read_buffer(FileReadSome read_some, void* source, uint64_t size, bool exact, FileData* out) {
    uint8_t* buf = static_cast<uint8_t*>(mem_alloc(size));
    if (!buf) return FILE_READ_NO_MEMORY;
    uint64_t got = 0;
    const bool ok = file_read_loop(read_some, source, buf, size, &got);
    if (!ok || (exact ? got != size : got == 0)) {
        mem_free(buf);
        return FILE_READ_ERROR;
    }
    out->data = buf;
    out->size = got;
    return FILE_READ_OK;
}

bool file_read_at(int fd, uint64_t offset, uint8_t* buf, uint64_t size, uint64_t* got) {
    FdSource source = {fd, static_cast<int64_t>(offset)};
    return file_read_loop(fd_read_some, &source, buf, size, got);
}

bool file_plain_is_regular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool file_plain_is_folder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_regular_size(const char* path, uint64_t* size) {
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

FileReadResult file_read_range(const char* path, uint64_t offset, uint64_t size, FileData* out) {
    out->data = nullptr;
    out->size = 0;
    if (!path) return FILE_READ_CANNOT_OPEN;
    if (size > MEM_MAX_ALLOCATION) return FILE_READ_TOO_LARGE;
    // An offset the kernel's file offsets cannot hold is past the end of any file.
    if (offset > static_cast<uint64_t>(INT64_MAX) - size) return FILE_READ_ERROR;
    uint64_t file_size = 0;
    const int fd = open_regular(path, &file_size);
    if (fd < 0) return FILE_READ_CANNOT_OPEN;
    FdSource source = {fd, static_cast<int64_t>(offset)};
    const FileReadResult result = file_read_buffer(fd_read_some, &source, size, true, out);
    close(fd);
    return result;
}

bool file_is_link(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// ---- the public operations, plain or through the archive layer ----------------------------------

FileReadResult file_read_all(const char* path, FileData* out) {
    out->data = nullptr;
    out->size = 0;
    if (!path) return FILE_READ_CANNOT_OPEN;
    FileResolved r;
    file_archive_resolve(path, &r);
    if (r.kind == FILE_PATH_REFUSED) return FILE_READ_CANNOT_OPEN;
    if (r.kind == FILE_PATH_MEMBER) return file_archive_read(r.vpath, out);
    return read_plain(path, out);
}

void file_data_free(FileData* f) {
    mem_free(f->data);
    f->data = nullptr;
    f->size = 0;
}

bool file_can_open(const char* path) {
    if (!path) return false;
    FileResolved r;
    file_archive_resolve(path, &r);
    if (r.kind == FILE_PATH_REFUSED) return false;
    if (r.kind == FILE_PATH_MEMBER) return file_archive_opens(r.vpath);
    uint64_t size = 0;
    const int fd = open_regular(path, &size);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

bool file_is_regular(const char* path) {
    if (!path || !path[0]) return false;
    FileResolved r;
    file_archive_resolve(path, &r);
    if (r.kind == FILE_PATH_REFUSED) return false;
    if (r.kind == FILE_PATH_MEMBER) return !r.archive_root && file_archive_member_type(r.vpath) == FILE_MEMBER_REGULAR;
    return file_plain_is_regular(path);
}

bool file_is_folder(const char* path) {
    if (!path || !path[0]) return false;
    FileResolved r;
    file_archive_resolve(path, &r);
    if (r.kind == FILE_PATH_REFUSED) return false;
    if (r.kind == FILE_PATH_MEMBER) return r.archive_root || file_archive_member_type(r.vpath) == FILE_MEMBER_FOLDER;
    if (r.archive_end > 0) return file_is_archive(path);
    return file_plain_is_folder(path);
}

bool file_list_folder(const char* path, FileListFn fn, void* ctx) {
    if (!path || !path[0] || !fn) return false;
    FileResolved r;
    file_archive_resolve(path, &r);
    if (r.kind == FILE_PATH_REFUSED) return false;
    if (r.kind == FILE_PATH_PLAIN && r.archive_end > 0) {
        // The archive itself: its root, the union of its folder's archives.
        char root[FILE_PATH_MAX];
        if (std::snprintf(root, sizeof root, "%s/", path) >= static_cast<int>(sizeof root)) return false;
        file_archive_resolve(root, &r);
        if (r.kind != FILE_PATH_MEMBER) return false;
    }
    if (r.kind == FILE_PATH_MEMBER) return file_archive_list(&r, fn, ctx);
    DIR* dir = opendir(path);
    if (!dir) return false;
    char child[FILE_PATH_MAX];
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            const int n = std::snprintf(child, sizeof child, "%s/%s", path, name);
            folder = n > 0 && n < static_cast<int>(sizeof child) && file_plain_is_folder(child);
        }
        fn(ctx, name, folder);
    }
    closedir(dir);
    return true;
}

const char* file_read_reason(FileReadResult result) {
    switch (result) {
    case FILE_READ_OK: return "was read";
    case FILE_READ_CANNOT_OPEN: return "cannot be opened";
    case FILE_READ_TOO_LARGE: return "is too large to read";
    case FILE_READ_NO_MEMORY: return "cannot be read: out of memory";
    default: return "cannot be read";
    }
}

bool file_read_range_into(void* ctx, uint64_t offset, uint64_t size, uint8_t** out) {
    *out = nullptr;
    FileData data;
    if (file_read_range(static_cast<const char*>(ctx), offset, size, &data) != FILE_READ_OK) return false;
    *out = data.data;
    return true;
}
