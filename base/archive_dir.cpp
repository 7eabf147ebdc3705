// Zip and PACK directories read from their bytes: the end record or header, then the member names.
#include "base/archive_dir.h"

#include <cstring>

#include "base/bin.h"
#include "base/file.h"
#include "base/mem.h"

namespace {

uint64_t get_u64le(const uint8_t* p) {
    return static_cast<uint64_t>(bin_get_u32le(p)) | static_cast<uint64_t>(bin_get_u32le(p + 4)) << 32;
}

bool place_directory(ArchiveKind kind, uint64_t offset, uint64_t size, uint64_t file_size, ArchiveDirPlace* out) {
    if (offset > file_size || size > file_size - offset || size > MEM_MAX_ALLOCATION) return false;
    out->kind = kind;
    out->offset = offset;
    out->size = size;
    return true;
}

// The zip's directory from its end record, `end` bytes into the file; `record` points at it in
// the tail, which holds `before` bytes in front of it.
bool place_zip_directory(const uint8_t* record, uint64_t before, uint64_t end, uint64_t file_size,
                         ArchiveDirPlace* out) {
    uint64_t size = bin_get_u32le(record + ZIP_END_DIR_SIZE_AT);
    uint64_t offset = bin_get_u32le(record + ZIP_END_DIR_OFFSET_AT);
    if (before >= ZIP64_LOCATOR_SIZE && bin_get_u32le(record - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE) {
        // The zip64 end record: where the locator says (a zip that starts the file), else just
        // before the locator (one behind another file's bytes).
        const uint8_t* locator = record - ZIP64_LOCATOR_SIZE;
        const uint64_t wanted = get_u64le(locator + ZIP64_LOCATOR_END_AT);
        const uint64_t locator_at = end - ZIP64_LOCATOR_SIZE;
        const uint64_t tail_at = end - before;
        uint64_t at = 0; // where the zip64 end record lies in the file
        if (wanted >= tail_at && wanted <= locator_at && locator_at - wanted >= ZIP64_END_SIZE &&
            bin_get_u32le(record - (end - wanted)) == ZIP64_END_SIGNATURE) {
            at = wanted;
        } else if (before >= ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE &&
                   bin_get_u32le(locator - ZIP64_END_SIZE) == ZIP64_END_SIGNATURE) {
            at = locator_at - ZIP64_END_SIZE;
        } else {
            return false;
        }
        const uint8_t* zip64_end = record - (end - at);
        size = get_u64le(zip64_end + ZIP64_END_DIR_SIZE_AT);
        offset = get_u64le(zip64_end + ZIP64_END_DIR_OFFSET_AT);
        out->zip64 = true;
        out->start = at >= wanted ? at - wanted : 0;
    } else {
        // The directory ends where the end record begins, unless the zip follows other bytes.
        out->start = offset <= end && size <= end - offset ? end - offset - size : 0;
    }
    if (offset > UINT64_MAX - out->start) return false;
    return place_directory(ARCHIVE_ZIP, offset + out->start, size, file_size, out);
}

// A zip entry's mode bits say symbolic link, written by a system that keeps them (not FAT, NTFS,
// VFAT, HPFS, Amiga, VMS, VM/CMS, Acorn, MVS or Theos), and it holds a target.
bool zip_entry_is_link(const uint8_t* fixed) {
    const unsigned system = bin_get_u16le(fixed + ZIP_ENTRY_MADE_BY_AT) >> 8;
    static const unsigned no_links[] = {0, 1, 2, 4, 6, 11, 13, 14, 15, 18};
    for (unsigned s : no_links)
        if (system == s) return false;
    const uint32_t mode = bin_get_u32le(fixed + ZIP_ENTRY_ATTRIBUTES_AT) >> 16;
    return (mode & 0xF000) == 0xA000 && bin_get_u32le(fixed + ZIP_ENTRY_UNCOMPRESSED_AT) > 0;
}

// Hands on a member when its name is one that can be looked up again.
void list_member(const uint8_t* bytes, uint64_t length, ArchiveDirEntry* entry, ArchiveEntryFn fn, void* ctx) {
    char clean[ARCHIVE_NAME_MAX];
    // A name holding a zero byte could not be looked up again by what is listed.
    if (length == 0 || length >= sizeof clean || std::memchr(bytes, 0, length)) return;
    std::memcpy(clean, bytes, length);
    clean[length] = '\0';
    entry->is_folder = false;
    if (clean[length - 1] == '/') {
        clean[--length] = '\0';
        entry->is_folder = true;
    }
    if (length == 0 || clean[0] == '/') return;
    for (const char* part = clean;;) {
        const char* end = std::strchr(part, '/');
        const size_t n = end ? static_cast<size_t>(end - part) : std::strlen(part);
        if (!file_name_can_lookup(part, n)) return;
        if (!end) break;
        part = end + 1;
    }
    entry->name = clean;
    fn(ctx, entry);
}

struct NameWalk {
    ArchiveMemberFn fn;
    void* ctx;
};

void name_of_entry(void* ctx, const ArchiveDirEntry* entry) {
    const NameWalk* walk = static_cast<const NameWalk*>(ctx);
    walk->fn(walk->ctx, entry->name, entry->is_folder);
}

} // namespace

uint64_t archive_dir_tail_size(uint64_t file_size) { return file_size < ZIP_TAIL_MAX ? file_size : uint64_t{ZIP_TAIL_MAX}; }

bool archive_dir_locate(const uint8_t* head, uint64_t head_size, const uint8_t* tail, uint64_t tail_size,
                        uint64_t file_size, ArchiveDirPlace* out) {
    *out = ArchiveDirPlace{};
    if (head && head_size >= 4 && std::memcmp(head, PACK_IDENT, 4) == 0) {
        BinReader r = bin_reader(head, head_size);
        bin_skip(&r, 4);
        const uint64_t offset = bin_u32le(&r);
        const uint64_t size = bin_u32le(&r);
        if (r.failed) return false;
        return place_directory(ARCHIVE_PACK, offset, size, file_size, out);
    }
    if (!tail || tail_size < ZIP_END_SIZE || tail_size > file_size) return false;
    // The last signature in the tail: a comment may hold the bytes of another one.
    for (uint64_t at = tail_size - ZIP_END_SIZE + 1; at-- > 0;) {
        if (bin_get_u32le(tail + at) != ZIP_END_SIGNATURE) continue;
        return place_zip_directory(tail + at, at, file_size - tail_size + at, file_size, out);
    }
    return false;
}

void archive_dir_entries(ArchiveKind kind, const uint8_t* dir, uint64_t size, ArchiveEntryFn fn, void* ctx) {
    if (!dir || !fn) return;
    BinReader r = bin_reader(dir, size);
    ArchiveDirEntry entry = {};
    if (kind == ARCHIVE_PACK) {
        for (;;) {
            entry.at = r.pos;
            const uint8_t* record = bin_take(&r, PACK_ENTRY_SIZE);
            if (!record) return;
            const void* zero = std::memchr(record, 0, PACK_NAME_SIZE);
            const uint64_t length = zero ? static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - record) : uint64_t{PACK_NAME_SIZE};
            entry.size = PACK_ENTRY_SIZE;
            entry.is_link = false;
            list_member(record, length, &entry, fn, ctx);
        }
    }
    for (;;) {
        const uint8_t* fixed = bin_peek(&r, ZIP_ENTRY_SIZE);
        if (!fixed || bin_get_u32le(fixed) != ZIP_ENTRY_SIGNATURE) return;
        const uint64_t name_length = bin_get_u16le(fixed + ZIP_ENTRY_NAME_LENGTH_AT);
        const uint64_t rest = name_length + bin_get_u16le(fixed + ZIP_ENTRY_EXTRA_LENGTH_AT) +
                              bin_get_u16le(fixed + ZIP_ENTRY_COMMENT_LENGTH_AT);
        entry.at = r.pos;
        const uint8_t* record = bin_take(&r, ZIP_ENTRY_SIZE + rest);
        if (!record) return;
        entry.size = ZIP_ENTRY_SIZE + rest;
        entry.is_link = zip_entry_is_link(record);
        list_member(record + ZIP_ENTRY_SIZE, name_length, &entry, fn, ctx);
    }
}

void archive_dir_list(ArchiveKind kind, const uint8_t* dir, uint64_t size, ArchiveMemberFn fn, void* ctx) {
    if (!fn) return;
    NameWalk walk = {fn, ctx};
    archive_dir_entries(kind, dir, size, name_of_entry, &walk);
}

bool archive_dir_list_file(const uint8_t* file, uint64_t size, ArchiveMemberFn fn, void* ctx) {
    const uint64_t head_size = size < ARCHIVE_HEAD_SIZE ? size : uint64_t{ARCHIVE_HEAD_SIZE};
    const uint64_t tail_size = archive_dir_tail_size(size);
    ArchiveDirPlace place;
    if (!file || !archive_dir_locate(file, head_size, file + size - tail_size, tail_size, size, &place)) return false;
    archive_dir_list(place.kind, file + place.offset, place.size, fn, ctx);
    return true;
}

bool archive_dir_list_read(uint64_t file_size, ArchiveReadFn read, void* read_ctx, ArchiveMemberFn fn, void* ctx) {
    const uint64_t head_size = file_size < ARCHIVE_HEAD_SIZE ? file_size : uint64_t{ARCHIVE_HEAD_SIZE};
    const uint64_t tail_size = archive_dir_tail_size(file_size);
    uint8_t *head = nullptr, *tail = nullptr, *dir = nullptr;
    bool found = false;
    ArchiveDirPlace place = {};
    if (read(read_ctx, 0, head_size, &head) && read(read_ctx, file_size - tail_size, tail_size, &tail))
        found = archive_dir_locate(head, head_size, tail, tail_size, file_size, &place);
    mem_free(head);
    mem_free(tail);
    if (!found || !read(read_ctx, place.offset, place.size, &dir)) return false;
    archive_dir_list(place.kind, dir, place.size, fn, ctx);
    mem_free(dir);
    return true;
}
