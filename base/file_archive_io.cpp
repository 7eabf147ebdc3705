// PhysicsFS under the file layer: its allocations counted, and each mounted archive read through
// a buffer of its own rather than a system call per directory field.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <physfs.h>

#include "base/file_archive.h"
#include "base/mem.h"

namespace {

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
            if (!file_read_at(f->fd, at, dst + done, len - done, &got)) return -1;
            done += got;
            break;
        }
        if (!file_read_at(f->fd, at, f->block, IO_BLOCK, &got)) return -1;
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

} // namespace

bool file_archive_ready() {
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

// Mounts the archive at `path` through the buffer; false when it is no archive PhysicsFS reads.
bool file_archive_mount(const char* path, const char* mount_point) {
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

uint64_t file_archive_bytes_live() { return archive_bytes_live; }
uint64_t file_archive_bytes_peak() { return archive_bytes_peak; }
