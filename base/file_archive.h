// Inside the file layer: what the plain-file front (file.cpp), the archive layer (file_archive.cpp),
// its name index (file_index.cpp) and its reads on PhysicsFS (file_archive_io.cpp) need of each
// other. Included by those four only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/archive_dir.h"
#include "base/file.h"

enum { FILE_PATH_MAX = PATH_MAX }; // bytes of any path this layer builds, terminator included

// ---- plain files (file.cpp) -------------------------------------------------------------------

bool file_plain_is_regular(const char* path); // stat: a regular file
bool file_plain_is_folder(const char* path);  // stat: a folder
const char* file_plain_reason(const char* path); // file_path_reason for a plain path
// The entries of the plain folder at path; false when it does not open as one.
bool file_plain_list(const char* path, FileListFn fn, void* ctx);

// What the one read loop reads from: at most n bytes into buf, `done` bytes into the read. The
// bytes read, 0 at the end of the source, negative on an error.
typedef int64_t (*FileReadSome)(void* source, uint8_t* buf, uint64_t n, uint64_t done);
// The one read loop of the layer: up to `size` bytes into buf, stopping early where the source
// ends; *got the bytes read. False on a read error.
bool file_read_loop(FileReadSome read_some, void* source, uint8_t* buf, uint64_t size, uint64_t* got);
// A buffer of `size` bytes filled by the loop and handed to out. `exact`: a source that ends early
// is FILE_READ_ERROR; otherwise what it held is kept, and only an empty read is an error.
FileReadResult file_read_buffer(FileReadSome read_some, void* source, uint64_t size, bool exact, FileData* out);
// The loop on a descriptor at a file offset (pread); interrupted calls are retried.
bool file_read_at(int fd, uint64_t offset, uint8_t* buf, uint64_t size, uint64_t* got);

// Letter case aside: ASCII letters only, since names in archives and folders are bytes of no known
// encoding.
inline unsigned char file_fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
inline bool file_equal_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (file_fold(static_cast<unsigned char>(*a)) != file_fold(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// ---- the name index of one archive (file_index.cpp) -------------------------------------------
// Every member of an archive and every folder its names imply, read once from its directory:
// found by path in one hash probe (letter case folded once, when the index is built), and each
// folder's entries chained, so no query lists or compares more than it answers.

enum FileMemberType {
    FILE_MEMBER_NONE = 0,
    FILE_MEMBER_REGULAR = 1,
    FILE_MEMBER_FOLDER = 2,
    FILE_MEMBER_OTHER = 3, // there, but neither: a symbolic link inside a zip
};

struct FileIndexEntry {
    uint64_t record_at;   // file offset of the member's directory record
    uint32_t record_size; // bytes of that record; 0 for a folder only the names below it imply
    uint32_t name_at;     // its full path's first byte in FileIndex.names (not terminated there)
    uint32_t name_length; // bytes of the full path; 0 for the root
    uint32_t base_at;     // bytes of the full path before its own name
    uint32_t hash;        // of the full path with ASCII letters folded to lower case
    int32_t first_child;  // a folder's latest entry, -1 for none
    int32_t next_sibling; // the entry before it in its folder, -1 for none
    uint8_t type;         // a FileMemberType
};

struct FileIndex {
    FileIndexEntry* entries; // entries[0] is the root
    int32_t count;           // entries in use
    int32_t capacity;        // entries allocated
    char* names;             // every member's full path, one after another
    uint64_t names_used;     // bytes of names in use
    int32_t* slots;          // open addressing on hash: an entry number, -1 empty
    uint32_t slot_mask;      // slots - 1; slots is a power of two, at least twice count
};

// The index of the directory `dir` (`size` bytes, at file offset `dir_at`), as archive_dir_entries
// lists it: the first of two members of one name stands, a member below a regular member is left
// out. False (and an empty index) when memory runs out.
bool file_index_build(FileIndex* index, ArchiveKind kind, const uint8_t* dir, uint64_t size, uint64_t dir_at);
void file_index_free(FileIndex* index);
uint32_t file_index_hash(const char* path, size_t length); // as FileIndexEntry.hash
// The entry of the full path `path` (`length` bytes, no trailing '/'; "" is the root); -1 for none.
int32_t file_index_find(const FileIndex* index, const char* path, size_t length);
// Calls fn with each entry whose full path equals `path` letter case aside.
typedef void (*FileIndexFn)(void* ctx, const FileIndex* index, const FileIndexEntry* entry);
void file_index_each_nocase(const FileIndex* index, const char* path, size_t length, FileIndexFn fn, void* ctx);
// The entry's own name (its full path's last component), `length` bytes.
inline const char* file_index_name(const FileIndex* index, const FileIndexEntry* e, size_t* length) {
    *length = e->name_length - e->base_at;
    return index->names + e->name_at + e->base_at;
}

// ---- archives and the groups they are searched in (file_archive.cpp) ---------------------------

// One archive file, indexed when its folder is first met. Its descriptor stays open, so every read
// is of the file the index was read from.
struct ArchiveLayer {
    char* path;            // absolute, resolved
    int fd;                // read-only, -1 when it did not open
    uint64_t size;         // bytes of the file when it was indexed
    bool ok;               // an archive whose directory was read; the others are skipped
    ArchiveDirPlace place; // its directory
    FileIndex index;
};

enum FilePathKind {
    FILE_PATH_PLAIN = 0,   // the kernel's: the path as given
    FILE_PATH_MEMBER = 1,  // inside a view: `inner` in `view`
    FILE_PATH_REFUSED = 2, // through an archive, but not a name that may be looked up
};

enum { FILE_VIEW_GAME = -1 }; // FileResolved.view: the game folders, the last added first

struct FileResolved {
    FilePathKind kind;
    bool archive_root;          // FILE_PATH_MEMBER naming the root of an archive's tree
    size_t archive_end;         // bytes of the path up to and including the archive's name
    int32_t view;               // an archive folder's group, FILE_VIEW_GAME, or -2 for none
    char inner[FILE_PATH_MAX];  // with a view: the path inside it, clean ("a/b"; "" the root)
};
// FILE_PATH_PLAIN with view FILE_VIEW_GAME: a game path that names something on disk. Its plain
// file answers; a folder's listing is the plain one and the game's together.

// Splits `path` at its first component that is a regular file named as an archive (indexing that
// folder's archives), or finds it among the game's paths; anything else is FILE_PATH_PLAIN.
void file_archive_resolve(const char* path, FileResolved* r);

// What `inner` is in r's view: the first layer that holds the name decides.
FileMemberType file_archive_member_type(const FileResolved* r);
// The whole regular member, size-checked, from the first layer that holds it.
FileReadResult file_archive_read(const FileResolved* r, FileData* out);
bool file_archive_opens(const FileResolved* r); // a regular member that opens
// The entries of the folder `inner` in r's view, each name once, typed by the first layer that
// holds it; `plain` (or null) is a plain folder listed first, over them all. False when the first
// of them to hold the name holds no folder there.
bool file_archive_list(const FileResolved* r, const char* plain, FileListFn fn, void* ctx);
// The entry of the folder `inner` in r's view (after `plain`, when given) that file_find_nocase
// answers with.
bool file_archive_find_nocase(const FileResolved* r, const char* plain, const char* name, bool want_folder,
                              char* out, size_t size);
// The archive (or loose folder) that supplies the regular member; false when none does.
bool file_archive_origin(const FileResolved* r, char* out, size_t size);

// ---- PhysicsFS and the reads of one member (file_archive_io.cpp) -------------------------------

bool file_archive_ready(); // PhysicsFS set up with the counting allocator; false when it cannot be
// The layer's own allocations, counted with PhysicsFS's.
void* file_archive_alloc(uint64_t size);
void* file_archive_realloc(void* block, uint64_t size);
void file_archive_free(void* block);
// The regular member `entry` of the archive `layer`, read whole, its declared size checked before
// anything is inflated (against the limit, and against what the archive could hold).
FileReadResult file_archive_read_member(const ArchiveLayer* layer, const FileIndexEntry* entry, FileData* out);
bool file_archive_member_opens(const ArchiveLayer* layer, const FileIndexEntry* entry);
// Loose files of a game folder, through PhysicsFS (which refuses symbolic links in them) at the
// virtual path `vpath`.
FileMemberType file_archive_loose_type(const char* vpath);
FileReadResult file_archive_loose_read(const char* vpath, FileData* out);
bool file_archive_loose_opens(const char* vpath);
bool file_archive_loose_list(const char* vpath, void (*fn)(void* ctx, const char* name, FileMemberType type),
                             void* ctx);
