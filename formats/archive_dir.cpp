// Zip and PACK directories read from their bytes: the end record or header, then the member names.
#include "formats/archive_dir.h"

#include <cstring>

#include "base/bin.h"
#include "base/file.h"
#include "base/mem.h"

namespace {

// Finds the directory of a zip or PACK archive and reports its usable member names through a
// callback. archive_dir_locate picks the format, and place_directory checks the stated range
// against the file, testing the offset before subtracting it so that the unsigned difference can't
// wrap. archive_dir_list then walks the entries and passes each raw name to list_member, which
// filters it. The last two functions join both steps, one over bytes in memory and one through a
// read function.
bool place_directory(ArchiveKind kind, uint64_t offset, uint64_t size, uint64_t file_size, ArchiveDirPlace* out) {
    if (offset > file_size || size > file_size - offset || size > MEM_MAX_ALLOCATION) return false;
    *out = ArchiveDirPlace{kind, offset, size};
    return true;
}

// Hands on a member's name when it is one that can be looked up again.
void list_member(const uint8_t* bytes, uint64_t length, ArchiveMemberFn fn, void* ctx) {
    char clean[ARCHIVE_NAME_MAX];
    // A name holding a zero byte could not be looked up again by what is listed.
    if (length == 0 || length >= sizeof clean || std::memchr(bytes, 0, length)) return;
    std::memcpy(clean, bytes, length);
    clean[length] = '\0';
    bool folder = false;
    // "textures/" becomes "textures" with folder set; a lone "/" becomes empty and is dropped by
    // the next test.
    if (clean[length - 1] == '/') {
        clean[--length] = '\0';
        folder = true;
    }
    if (length == 0 || clean[0] == '/') return;
    for (const char* part = clean;;) {
        const char* end = std::strchr(part, '/');
        const size_t n = end ? static_cast<size_t>(end - part) : std::strlen(part);
        if (!file_name_can_lookup(part, n)) return;
        if (!end) break;
        part = end + 1;
    }
    // The name lives in this call's stack buffer, so fn must copy what it wants to keep.
    fn(ctx, clean, folder);
}

} // namespace

uint64_t archive_dir_tail_size(uint64_t file_size) { return file_size < ZIP_TAIL_MAX ? file_size : uint64_t{ZIP_TAIL_MAX}; }

bool archive_dir_locate(const uint8_t* head, uint64_t head_size, const uint8_t* tail, uint64_t tail_size,
                        uint64_t file_size, ArchiveDirPlace* out) {
    *out = ArchiveDirPlace{};
    // The PACK signature settles the format: if the header or its range is bad, the result is
    // false and no zip record is searched for.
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
        // The loop test decrements before the body runs, so a 100-byte tail is tried from 78 down
        // to 0, and a whole 22-byte record fits at each position.
        if (bin_get_u32le(tail + at) != ZIP_END_SIGNATURE) continue;
        BinReader r = bin_reader(tail + at, ZIP_END_SIZE);
        bin_seek(&r, ZIP_END_DIR_SIZE_AT);
        // Zip stores the size before the offset, the reverse of the PACK header, so these two
        // reads must keep their order.
        const uint64_t size = bin_u32le(&r);
        const uint64_t offset = bin_u32le(&r);
        return place_directory(ARCHIVE_ZIP, offset, size, file_size, out);
    }
    return false;
}

void archive_dir_list(ArchiveKind kind, const uint8_t* dir, uint64_t size, ArchiveMemberFn fn, void* ctx) {
    if (!dir || !fn) return;
    BinReader r = bin_reader(dir, size);
    if (kind == ARCHIVE_PACK) {
        while (const uint8_t* entry = bin_take(&r, PACK_ENTRY_SIZE)) {
            const void* zero = std::memchr(entry, 0, PACK_NAME_SIZE);
            const uint64_t length = zero ? static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - entry) : uint64_t{PACK_NAME_SIZE};
            list_member(entry, length, fn, ctx);
        }
        return;
    }
    for (;;) {
        const uint8_t* fixed = bin_peek(&r, ZIP_ENTRY_SIZE);
        if (!fixed || bin_get_u32le(fixed) != ZIP_ENTRY_SIGNATURE) return;
        const uint64_t name_length = bin_get_u16le(fixed + ZIP_ENTRY_NAME_LENGTH_AT);
        const uint64_t rest = name_length + bin_get_u16le(fixed + ZIP_ENTRY_EXTRA_LENGTH_AT) +
                              bin_get_u16le(fixed + ZIP_ENTRY_COMMENT_LENGTH_AT);
        // Taking the name, extra field and comment together with the fixed part leaves the reader
        // at the start of the next entry.
        const uint8_t* entry = bin_take(&r, ZIP_ENTRY_SIZE + rest);
        if (!entry) return;
        list_member(entry + ZIP_ENTRY_SIZE, name_length, fn, ctx);
    }
}

bool archive_dir_list_file(const uint8_t* file, uint64_t size, ArchiveMemberFn fn, void* ctx) {
    const uint64_t head_size = size < ARCHIVE_HEAD_SIZE ? size : uint64_t{ARCHIVE_HEAD_SIZE};
    const uint64_t tail_size = archive_dir_tail_size(size);
    ArchiveDirPlace place;
    // The null test comes first, ahead of the pointer arithmetic on file.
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
    // The directory is the last thing read, so when this returns false, fn has not been called for
    // any member.
    if (!found || !read(read_ctx, place.offset, place.size, &dir)) return false;
    archive_dir_list(place.kind, dir, place.size, fn, ctx);
    mem_free(dir);
    return true;
}
