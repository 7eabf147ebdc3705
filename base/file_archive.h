// Inside the file layer: what the plain-file front (file.cpp) and the archive layer on PhysicsFS
// (file_archive.cpp, file_archive_io.cpp) need of each other. Included by those three only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/file.h"

enum { FILE_PATH_MAX = PATH_MAX }; // bytes of any path this layer builds, terminator included

// ---- plain files (file.cpp) -------------------------------------------------------------------

bool file_plain_is_regular(const char* path); // stat: a regular file
bool file_plain_is_folder(const char* path);  // stat: a folder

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

// ---- PhysicsFS and the buffered archive reads (file_archive_io.cpp) ----------------------------

bool file_archive_ready(); // PhysicsFS set up with the counting allocator; false when it cannot be
// Mounts the archive at `path` at `mount_point`, read through a buffer; false when it is no archive
// PhysicsFS reads.
bool file_archive_mount(const char* path, const char* mount_point);

// ---- paths through archives and the game (file_archive.cpp) -----------------------------------

enum FilePathKind {
    FILE_PATH_PLAIN = 0,   // the kernel's: the path as given
    FILE_PATH_MEMBER = 1,  // PhysicsFS's: `vpath`
    FILE_PATH_REFUSED = 2, // through an archive, but not a name that may be looked up
};

struct FileResolved {
    FilePathKind kind;
    bool archive_root;         // FILE_PATH_MEMBER naming the root of an archive's tree
    size_t archive_end;        // bytes of the path up to and including the archive's name
    char vpath[FILE_PATH_MAX]; // FILE_PATH_MEMBER: "g<id>/inner/path"
};

// Splits `path` at its first component that is a regular file named as an archive (mounting that
// folder's archives), or finds it in the game folder; anything else is FILE_PATH_PLAIN.
void file_archive_resolve(const char* path, FileResolved* r);

enum FileMemberType {
    FILE_MEMBER_NONE = 0,
    FILE_MEMBER_REGULAR = 1,
    FILE_MEMBER_FOLDER = 2,
};

FileMemberType file_archive_member_type(const char* vpath);
FileReadResult file_archive_read(const char* vpath, FileData* out); // the whole member, size-checked
bool file_archive_opens(const char* vpath);                         // a regular member that opens
// The entries of the folder `vpath` (names only); false when it is not a folder.
bool file_archive_list(const FileResolved* r, FileListFn fn, void* ctx);
