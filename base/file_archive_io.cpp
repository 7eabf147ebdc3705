// PhysicsFS under the file layer: its allocations counted with the layer's own, the loose files of
// game folders read through it, and each archive member read through a view of its archive that
// lists that one member.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <physfs.h>

#include "base/bin.h"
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

// ---- reads through PhysicsFS ------------------------------------------------------------------

enum : uint64_t { DEFLATE_MAX_RATIO = 1032 };

// An open member as a source of the read loop. An error reads as the end of the member, which
// the loop then finds short.
int64_t member_read_some(void* source, uint8_t* buf, uint64_t n, uint64_t) {
    const PHYSFS_sint64 got = PHYSFS_readBytes(static_cast<PHYSFS_File*>(source), buf, n);
    return got > 0 ? got : 0;
}

// The regular file at `vpath`, read whole. `holder_size`: bytes of the archive that holds it, which
// bounds what it can inflate to (deflate packs at most 1032 bytes into one, and stored and PACK
// members hold their bytes as they are); 0 for a loose file, which needs no such bound.
FileReadResult read_vpath(const char* vpath, uint64_t holder_size, FileData* out) {
    PHYSFS_Stat st;
    if (!PHYSFS_stat(vpath, &st) || st.filetype != PHYSFS_FILETYPE_REGULAR || st.filesize < 0)
        return FILE_READ_CANNOT_OPEN;
    // The size the archive declares, checked before anything is inflated.
    const uint64_t declared = static_cast<uint64_t>(st.filesize);
    if (declared > MEM_MAX_ALLOCATION) return FILE_READ_TOO_LARGE;
    if (holder_size && declared / DEFLATE_MAX_RATIO > holder_size) return FILE_READ_ERROR;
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

FileMemberType type_of_stat(const PHYSFS_Stat& st) {
    if (st.filetype == PHYSFS_FILETYPE_REGULAR) return FILE_MEMBER_REGULAR;
    return st.filetype == PHYSFS_FILETYPE_DIRECTORY ? FILE_MEMBER_FOLDER : FILE_MEMBER_OTHER;
}

// ---- views of one member --------------------------------------------------------------------
// PhysicsFS 3.0 files every member of an archive it mounts in a hash of 64 chains, so mounting an
// archive of n members costs time in n * n / 64. The layer keeps its own index of the names
// instead, and a read shows PhysicsFS a view of the archive that holds one member: the archive's
// own bytes, one byte that no read can get past, then a directory of that member alone, renamed
// "m". PhysicsFS still reads the member's local header and data and inflates them as it always
// did; a member whose data would run past the archive's end fails at the unreadable byte.
//
//   zip view:   [archive][hole][zeros][entry: its record, name "m", comment 20 zeros]
//               [zip64 end record, locator: for a zip64 archive][end record]
//   PACK view:  [header to the new directory][archive past its header][hole][entry, name "m"]

enum {
    IO_BLOCK = 16 * 1024,
    // Zeros in front of the entry: PhysicsFS looks for the end record in the view's last 256
    // bytes, then 252 bytes at a time further back, so it finds it before reaching the hole.
    VIEW_PAD = 260,
    VIEW_COMMENT = 20, // the entry's comment: where a zip64 locator would be, nothing that reads as one
    VIEW_TAIL_MAX = VIEW_PAD + 2 + ZIP_ENTRY_SIZE + 1 + 65535 + VIEW_COMMENT + ZIP64_END_SIZE + ZIP64_LOCATOR_SIZE +
                    ZIP_END_SIZE,
};

struct ViewFile {
    int fd;              // the archive, read-only; closed with the view
    uint64_t real_size;  // bytes of the archive that the view shows
    uint8_t* patch;      // the view's own bytes: head_size in place of the archive's first, then the tail
    uint64_t head_size;  // bytes of the head (PACK's header), 0 for a zip
    uint64_t tail_at;    // view offset of the tail: the archive's end and the hole before it
    uint64_t tail_size;  // bytes of the tail
    uint64_t pos;        // where the next read starts
    uint64_t block_pos;  // archive offset of block[0]
    uint64_t block_len;  // valid bytes in block
    uint8_t block[IO_BLOCK];
};

PHYSFS_Io* view_io_open(int fd, uint64_t real_size, const uint8_t* patch, uint64_t head_size, uint64_t tail_at,
                        uint64_t tail_size);

uint64_t view_size(const ViewFile* f) { return f->tail_at + f->tail_size; }

// Up to n bytes of the archive from `at` (below real_size) into dst through the block; the bytes
// copied, 0 on a read error or where the file now ends early.
uint64_t view_read_archive(ViewFile* f, uint64_t at, uint8_t* dst, uint64_t n) {
    if (n > f->real_size - at) n = f->real_size - at;
    if (at < f->block_pos || at >= f->block_pos + f->block_len) {
        uint64_t got = 0;
        if (n >= IO_BLOCK) return file_read_at(f->fd, at, dst, n, &got) ? got : 0;
        const uint64_t fill = f->real_size - at < IO_BLOCK ? f->real_size - at : uint64_t{IO_BLOCK};
        if (!file_read_at(f->fd, at, f->block, fill, &got)) return 0;
        f->block_pos = at;
        f->block_len = got;
        if (got == 0) return 0;
    }
    const uint64_t from = at - f->block_pos;
    if (n > f->block_len - from) n = f->block_len - from;
    std::memcpy(dst, f->block + from, static_cast<size_t>(n));
    return n;
}

PHYSFS_sint64 view_read(PHYSFS_Io* io, void* out, PHYSFS_uint64 len) {
    ViewFile* f = static_cast<ViewFile*>(io->opaque);
    uint8_t* dst = static_cast<uint8_t*>(out);
    const uint64_t size = view_size(f);
    if (f->pos >= size) return 0;
    if (len > size - f->pos) len = size - f->pos;
    uint64_t done = 0;
    while (done < len) {
        const uint64_t at = f->pos + done;
        uint64_t n = 0;
        if (at < f->head_size) {
            n = f->head_size - at < len - done ? f->head_size - at : len - done;
            std::memcpy(dst + done, f->patch + at, static_cast<size_t>(n));
        } else if (at < f->real_size) {
            n = view_read_archive(f, at, dst + done, len - done);
            if (n == 0) return -1;
        } else if (at < f->tail_at) {
            return -1; // the hole: nothing of the archive reaches past its end
        } else {
            n = len - done;
            std::memcpy(dst + done, f->patch + f->head_size + (at - f->tail_at), static_cast<size_t>(n));
        }
        done += n;
    }
    f->pos += done;
    return static_cast<PHYSFS_sint64>(done);
}

PHYSFS_sint64 view_write(PHYSFS_Io*, const void*, PHYSFS_uint64) { return -1; }

int view_seek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
    ViewFile* f = static_cast<ViewFile*>(io->opaque);
    if (offset > view_size(f)) return 0;
    f->pos = offset;
    return 1;
}

PHYSFS_sint64 view_tell(PHYSFS_Io* io) { return static_cast<PHYSFS_sint64>(static_cast<ViewFile*>(io->opaque)->pos); }

PHYSFS_sint64 view_length(PHYSFS_Io* io) {
    return static_cast<PHYSFS_sint64>(view_size(static_cast<ViewFile*>(io->opaque)));
}

PHYSFS_Io* view_duplicate(PHYSFS_Io* io) {
    const ViewFile* f = static_cast<ViewFile*>(io->opaque);
    const int fd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    PHYSFS_Io* copy = view_io_open(fd, f->real_size, f->patch, f->head_size, f->tail_at, f->tail_size);
    if (!copy) close(fd);
    return copy;
}

int view_flush(PHYSFS_Io*) { return 1; }

void view_destroy(PHYSFS_Io* io) {
    ViewFile* f = static_cast<ViewFile*>(io->opaque);
    close(f->fd);
    count_free(f->patch);
    count_free(f);
    count_free(io);
}

// Takes `fd` over (on success only); the patch is copied.
PHYSFS_Io* view_io_open(int fd, uint64_t real_size, const uint8_t* patch, uint64_t head_size, uint64_t tail_at,
                        uint64_t tail_size) {
    ViewFile* f = static_cast<ViewFile*>(count_malloc(sizeof(ViewFile)));
    PHYSFS_Io* io = static_cast<PHYSFS_Io*>(count_malloc(sizeof(PHYSFS_Io)));
    uint8_t* copy = static_cast<uint8_t*>(count_malloc(head_size + tail_size));
    if (!f || !io || !copy) {
        count_free(f);
        count_free(io);
        count_free(copy);
        return nullptr;
    }
    std::memcpy(copy, patch, static_cast<size_t>(head_size + tail_size));
    *f = ViewFile{fd, real_size, copy, head_size, tail_at, tail_size, 0, 0, 0, {}};
    *io = {0, f, view_read, view_write, view_seek, view_tell, view_length, view_duplicate, view_flush, view_destroy};
    return io;
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put64(uint8_t* p, uint64_t v) {
    bin_put_u32le(p, static_cast<uint32_t>(v));
    bin_put_u32le(p + 4, static_cast<uint32_t>(v >> 32));
}

// A view's own bytes and where they go.
struct ViewPatch {
    uint8_t bytes[VIEW_TAIL_MAX]; // the head, then the tail
    uint64_t head_size;
    uint64_t tail_at;
    uint64_t tail_size;
    const char* extension; // names the archiver PhysicsFS tries first
};

// The tail of a zip view from the member's directory record (`record`, `size` bytes, checked).
bool zip_view(const ArchiveLayer* layer, const uint8_t* record, uint64_t size, ViewPatch* v) {
    if (size < ZIP_ENTRY_SIZE || bin_get_u32le(record) != ZIP_ENTRY_SIGNATURE) return false;
    const uint64_t name = bin_get_u16le(record + ZIP_ENTRY_NAME_LENGTH_AT);
    const uint64_t extra = bin_get_u16le(record + ZIP_ENTRY_EXTRA_LENGTH_AT);
    if (ZIP_ENTRY_SIZE + name + extra > size) return false;
    const uint64_t start = layer->place.start;
    const uint64_t entry_size = ZIP_ENTRY_SIZE + 1 + extra + VIEW_COMMENT;
    // Fields kept in a zip64 extra field: the view must be a zip64 one for PhysicsFS to read it.
    const bool wide = bin_get_u32le(record + ZIP_ENTRY_COMPRESSED_AT) == 0xFFFFFFFFu ||
                      bin_get_u32le(record + ZIP_ENTRY_UNCOMPRESSED_AT) == 0xFFFFFFFFu ||
                      bin_get_u32le(record + ZIP_ENTRY_OFFSET_AT) == 0xFFFFFFFFu ||
                      bin_get_u16le(record + ZIP_ENTRY_DISK_AT) == 0xFFFF;
    v->head_size = 0;
    v->tail_at = layer->size + 1;
    // The zeros in front of the entry grow by a byte where the view would mislead PhysicsFS: a
    // zip64 end record to be looked for at the hole (where the locator says, counted from the
    // archive's start), or the end record's directory offset reading as an end record's
    // signature, the last in the file. (Its other fields are too small to make one.)
    uint64_t pad = VIEW_PAD;
    bool zip64 = false;
    for (;; pad++) {
        const uint64_t at = v->tail_at + pad - start;
        zip64 = layer->place.zip64 || wide || at > 0xFFFFFFFFu;
        if (zip64 ? at + entry_size != layer->size : at != ZIP_END_SIGNATURE) break;
    }
    const uint64_t entry_at = v->tail_at + pad;
    uint8_t* t = v->bytes;
    std::memset(t, 0, static_cast<size_t>(pad));
    uint8_t* entry = t + pad;
    std::memcpy(entry, record, ZIP_ENTRY_SIZE);
    put16(entry + ZIP_ENTRY_NAME_LENGTH_AT, 1);
    put16(entry + ZIP_ENTRY_COMMENT_LENGTH_AT, VIEW_COMMENT);
    entry[ZIP_ENTRY_SIZE] = 'm';
    std::memcpy(entry + ZIP_ENTRY_SIZE + 1, record + ZIP_ENTRY_SIZE + name, static_cast<size_t>(extra));
    std::memset(entry + ZIP_ENTRY_SIZE + 1 + extra, 0, VIEW_COMMENT);
    uint8_t* end = entry + entry_size;
    if (zip64) {
        const uint64_t record64_at = entry_at + entry_size;
        uint8_t* r = end;
        std::memset(r, 0, ZIP64_END_SIZE + ZIP64_LOCATOR_SIZE);
        bin_put_u32le(r, ZIP64_END_SIGNATURE);
        put64(r + 4, ZIP64_END_SIZE - 12);
        put16(r + 12, 45);
        put16(r + 14, 45);
        put64(r + 24, 1);
        put64(r + 32, 1);
        put64(r + ZIP64_END_DIR_SIZE_AT, entry_size);
        put64(r + ZIP64_END_DIR_OFFSET_AT, entry_at - start);
        uint8_t* locator = r + ZIP64_END_SIZE;
        bin_put_u32le(locator, ZIP64_LOCATOR_SIGNATURE);
        put64(locator + ZIP64_LOCATOR_END_AT, record64_at - start);
        bin_put_u32le(locator + 16, 1);
        end = locator + ZIP64_LOCATOR_SIZE;
    }
    std::memset(end, 0, ZIP_END_SIZE);
    bin_put_u32le(end, ZIP_END_SIGNATURE);
    put16(end + 8, zip64 ? 0xFFFF : 1);
    put16(end + 10, zip64 ? 0xFFFF : 1);
    bin_put_u32le(end + ZIP_END_DIR_SIZE_AT, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(entry_size));
    bin_put_u32le(end + ZIP_END_DIR_OFFSET_AT, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(entry_at - start));
    v->tail_size = static_cast<uint64_t>(end + ZIP_END_SIZE - t);
    v->extension = "zip";
    return true;
}

// The head and tail of a PACK view from the member's 64-byte entry.
bool pack_view(const ArchiveLayer* layer, const uint8_t* record, uint64_t size, ViewPatch* v) {
    v->tail_at = layer->size + 1;
    if (size != PACK_ENTRY_SIZE || layer->size < PACK_HEADER_SIZE || v->tail_at > 0xFFFFFFFFu - PACK_ENTRY_SIZE)
        return false;
    uint8_t* head = v->bytes;
    std::memcpy(head, PACK_IDENT, 4);
    bin_put_u32le(head + 4, static_cast<uint32_t>(v->tail_at));
    bin_put_u32le(head + 8, PACK_ENTRY_SIZE);
    v->head_size = PACK_HEADER_SIZE;
    uint8_t* entry = v->bytes + PACK_HEADER_SIZE;
    std::memset(entry, 0, PACK_NAME_SIZE);
    entry[0] = 'm';
    std::memcpy(entry + PACK_NAME_SIZE, record + PACK_NAME_SIZE, PACK_ENTRY_SIZE - PACK_NAME_SIZE);
    v->tail_size = PACK_ENTRY_SIZE;
    v->extension = "pak";
    return true;
}

const char view_mount_point[] = "/sorva-view";
const char view_member[] = "/sorva-view/m";

// The view of one member, mounted; `name` receives what it is mounted as. False when the record
// cannot be read or PhysicsFS refuses the view.
bool view_mount(const ArchiveLayer* layer, const FileIndexEntry* entry, char* name, size_t name_size) {
    if (!layer->ok || layer->fd < 0 || entry->record_size == 0 || !file_archive_ready()) return false;
    // The view's bytes, then the member's record read back from the archive.
    uint8_t* buffer = static_cast<uint8_t*>(count_malloc(sizeof(ViewPatch) + entry->record_size));
    if (!buffer) return false;
    ViewPatch* v = reinterpret_cast<ViewPatch*>(buffer);
    uint8_t* record = buffer + sizeof(ViewPatch);
    uint64_t got = 0;
    bool built = file_read_at(layer->fd, entry->record_at, record, entry->record_size, &got) && got == entry->record_size;
    if (built) built = layer->place.kind == ARCHIVE_PACK ? pack_view(layer, record, got, v) : zip_view(layer, record, got, v);
    const int fd = built ? fcntl(layer->fd, F_DUPFD_CLOEXEC, 0) : -1;
    PHYSFS_Io* io = fd >= 0 ? view_io_open(fd, layer->size, v->bytes, v->head_size, v->tail_at, v->tail_size) : nullptr;
    if (fd >= 0 && !io) close(fd);
    // A name of its own each time: PhysicsFS takes a name it has mounted already as done.
    static unsigned serial = 0;
    std::snprintf(name, name_size, "sorva-view-%u.%s", serial++, built ? v->extension : "zip");
    count_free(buffer);
    if (!io) return false;
    if (PHYSFS_mountIo(io, name, view_mount_point, 0)) return true;
    view_destroy(io); // not called by PhysicsFS when the mount fails
    return false;
}

} // namespace

// ---- the file layer's side ----------------------------------------------------------------------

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

void* file_archive_alloc(uint64_t size) { return count_malloc(size); }
void* file_archive_realloc(void* block, uint64_t size) { return count_realloc(block, size); }
void file_archive_free(void* block) { count_free(block); }

FileReadResult file_archive_read_member(const ArchiveLayer* layer, const FileIndexEntry* entry, FileData* out) {
    out->data = nullptr;
    out->size = 0;
    char name[64];
    if (!view_mount(layer, entry, name, sizeof name)) return FILE_READ_ERROR;
    const FileReadResult result = read_vpath(view_member, layer->size, out);
    PHYSFS_unmount(name);
    return result;
}

bool file_archive_member_opens(const ArchiveLayer* layer, const FileIndexEntry* entry) {
    char name[64];
    if (!view_mount(layer, entry, name, sizeof name)) return false;
    PHYSFS_File* f = PHYSFS_openRead(view_member);
    if (f) PHYSFS_close(f);
    PHYSFS_unmount(name);
    return f != nullptr;
}

FileMemberType file_archive_loose_type(const char* vpath) {
    PHYSFS_Stat st;
    return PHYSFS_stat(vpath, &st) ? type_of_stat(st) : FILE_MEMBER_NONE;
}

FileReadResult file_archive_loose_read(const char* vpath, FileData* out) {
    out->data = nullptr;
    out->size = 0;
    return read_vpath(vpath, 0, out);
}

bool file_archive_loose_opens(const char* vpath) {
    if (file_archive_loose_type(vpath) != FILE_MEMBER_REGULAR) return false;
    PHYSFS_File* f = PHYSFS_openRead(vpath);
    if (f) PHYSFS_close(f);
    return f != nullptr;
}

namespace {

struct LooseWalk {
    void (*fn)(void* ctx, const char* name, FileMemberType type);
    void* ctx;
};

PHYSFS_EnumerateCallbackResult loose_entry(void* data, const char* origdir, const char* fname) {
    const LooseWalk* walk = static_cast<const LooseWalk*>(data);
    char vpath[FILE_PATH_MAX];
    const int n = std::snprintf(vpath, sizeof vpath, "%s/%s", origdir, fname);
    if (n <= 0 || n >= static_cast<int>(sizeof vpath)) return PHYSFS_ENUM_OK;
    PHYSFS_Stat st;
    if (PHYSFS_stat(vpath, &st)) walk->fn(walk->ctx, fname, type_of_stat(st));
    return PHYSFS_ENUM_OK;
}

} // namespace

bool file_archive_loose_list(const char* vpath, void (*fn)(void* ctx, const char* name, FileMemberType type),
                             void* ctx) {
    if (file_archive_loose_type(vpath) != FILE_MEMBER_FOLDER) return false;
    LooseWalk walk = {fn, ctx};
    PHYSFS_enumerate(vpath, loose_entry, &walk);
    return true;
}

uint64_t file_archive_bytes_live() { return archive_bytes_live; }
uint64_t file_archive_bytes_peak() { return archive_bytes_peak; }
