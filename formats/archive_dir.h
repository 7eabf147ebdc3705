// The directories of zip (.pk3, .zip) and Quake PACK (.pak) archives: where the directory lies and
// the member names it lists, from bytes already read (no files, nothing inflated, nothing logged).
#pragma once

#include <cstdint>

// Zip, little-endian throughout. The file ends with the end of central directory record, then
// only its comment:
//   end record (22 bytes, within the last 22 + 65,535 bytes of the file)
//     0  u32  signature "PK\5\6"      10  u16  entries in all (not trusted: the entries are counted)
//    12  u32  central directory size  16  u32  central directory offset     20  u16  comment length
//   central directory at its offset: one entry per member, back to back
//     0  u32  signature "PK\1\2"      28  u16  name length   30  u16  extra field length
//    32  u16  comment length          46  the name, then the extra field, then the comment
// Zip64 (sizes and offsets of 0xFFFFFFFF, the real ones elsewhere) is not read: such a directory
// lies past the end of the file and the archive is refused.
//
// PACK, little-endian:
//   header (12 bytes)
//     0  char[4]  "PACK"    4  u32  directory offset    8  u32  directory length in bytes
//   directory at its offset: 64-byte entries
//     0  char[56] name, zero-padded (56 bytes without a zero are the whole name)
//    56  u32  member offset    60  u32  member length
// A directory whose length is no multiple of 64 ends with a partial entry, which is ignored.
inline constexpr uint32_t ZIP_END_SIGNATURE = 0x06054b50;   // "PK\5\6"
inline constexpr uint32_t ZIP_ENTRY_SIGNATURE = 0x02014b50; // "PK\1\2"
inline constexpr char PACK_IDENT[] = "PACK";
enum {
    ZIP_END_SIZE = 22,
    ZIP_END_DIR_SIZE_AT = 12,
    ZIP_END_DIR_OFFSET_AT = 16,
    ZIP_COMMENT_MAX = 65535,
    ZIP_TAIL_MAX = ZIP_END_SIZE + ZIP_COMMENT_MAX, // bytes at the end of a file that may hold the end record
    ZIP_ENTRY_SIZE = 46,
    ZIP_ENTRY_NAME_LENGTH_AT = 28,
    ZIP_ENTRY_EXTRA_LENGTH_AT = 30,
    ZIP_ENTRY_COMMENT_LENGTH_AT = 32,
    PACK_HEADER_SIZE = 12,
    PACK_ENTRY_SIZE = 64,
    PACK_NAME_SIZE = 56,
    ARCHIVE_HEAD_SIZE = PACK_HEADER_SIZE, // bytes at the start of a file that archive_dir_locate looks at
    ARCHIVE_NAME_MAX = 4096, // bytes of a member name handed on, terminator included: a path's limit
};

enum ArchiveKind : int32_t {
    ARCHIVE_ZIP = 0,
    ARCHIVE_PACK = 1,
};

// Where an archive's directory lies in its file.
struct ArchiveDirPlace {
    ArchiveKind kind;
    uint64_t offset; // bytes from the start of the file
    uint64_t size;   // bytes; offset + size lie inside the file, and size is within the allocation limit
};

// The bytes of its end that a file of file_size bytes hands to archive_dir_locate: all of it when
// it is shorter than ZIP_TAIL_MAX.
uint64_t archive_dir_tail_size(uint64_t file_size);

// Finds the directory of a file of file_size bytes from its first bytes (`head`: ARCHIVE_HEAD_SIZE
// of them, fewer when the file is shorter) and its last ones (`tail`: archive_dir_tail_size). A file
// that starts with "PACK" is a PACK file, any other a zip with an end record (the last one in the
// tail). False when there is none, or when the directory would lie outside the file or not fit in
// one allocation.
bool archive_dir_locate(const uint8_t* head, uint64_t head_size, const uint8_t* tail, uint64_t tail_size,
                        uint64_t file_size, ArchiveDirPlace* out);

typedef void (*ArchiveMemberFn)(void* ctx, const char* name, bool is_folder);

// Calls fn for each member name of the directory (the `size` bytes that archive_dir_locate placed),
// in the directory's order, by its full path inside the archive ("models/players/sarge/lower.md3");
// a name ending in '/' is a folder, handed on without the '/'. Left out: names that could not be
// looked up again (empty, holding a zero byte, starting with '/', a component "." or "..", a drive
// or a '\', ARCHIVE_NAME_MAX bytes or more). A zip directory stops at the first entry that is not
// one or that runs past its end.
void archive_dir_list(ArchiveKind kind, const uint8_t* dir, uint64_t size, ArchiveMemberFn fn, void* ctx);

// Both steps on a whole archive held in memory; false when archive_dir_locate finds no directory.
bool archive_dir_list_file(const uint8_t* file, uint64_t size, ArchiveMemberFn fn, void* ctx);

// Both steps on an archive of file_size bytes that the caller reads: read(read_ctx, offset,
// size, out) hands over exactly those bytes of it (mem_alloc'ed, freed here) or fails. Only the
// head, the tail and the directory are read. False when a read fails or there is no directory.
typedef bool (*ArchiveReadFn)(void* read_ctx, uint64_t offset, uint64_t size, uint8_t** out);
bool archive_dir_list_read(uint64_t file_size, ArchiveReadFn read, void* read_ctx, ArchiveMemberFn fn, void* ctx);
