// Reading a whole file into memory once; decoders then work on the buffer.
//
// Paths are plain file-system paths, and they reach into Quake archives: wherever a component of
// a path is a regular file named *.pk3, *.pak or *.zip (any case), the rest of the path names a
// member inside it ("baseq3/pak0.pk3/models/players/sarge/lower.md3"). Such a path is looked up
// in every archive of that folder at once, later names over earlier ones (pak0 under pak1, pak1
// under zz-patch), so the archive's root reads as the game's whole tree. A member name is never
// used to reach outside its archive: "..", "." and drive letters in the part inside are refused.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileData {
    uint8_t* data; // mem_alloc'ed, null when empty or on failure
    uint64_t size;
};

enum FileReadResult {
    FILE_READ_OK = 0,
    FILE_READ_CANNOT_OPEN = 1, // missing, unreadable, or not a regular file
    FILE_READ_TOO_LARGE = 2,   // larger than the per-allocation limit
    FILE_READ_NO_MEMORY = 3,
    FILE_READ_ERROR = 4,       // read failed part way
};

// Reads the regular file (or archive member) at `path` whole; a member's size is checked before
// anything of it is inflated. On any result but FILE_READ_OK, out is {null, 0}.
FileReadResult file_read_all(const char* path, FileData* out);
void file_data_free(FileData* f);
// The reason for a failed read, worded for a log line after the file's name ("is too large to read").
const char* file_read_reason(FileReadResult result);
bool file_can_open(const char* path); // a regular file that opens for reading

// Parts of a plain file, for reading an archive's directory without the whole archive: paths are
// the kernel's, never looked up inside archives (an archive is itself always a plain file).
// The size of the regular file at path; false when it is not one.
bool file_regular_size(const char* path, uint64_t* size);
// Reads the `size` bytes at `offset` of the regular file at path; FILE_READ_ERROR when the file
// holds fewer. On any result but FILE_READ_OK, out is {null, 0}.
FileReadResult file_read_range(const char* path, uint64_t offset, uint64_t size, FileData* out);
// The same for a reader handed a path as its context (ctx is the path): true with the bytes in
// *out (mem_alloc'ed) when exactly size bytes were read.
bool file_read_range_into(void* ctx, uint64_t offset, uint64_t size, uint8_t** out);

// Queries of the file system, for finding files by name (images named by models and skins).
bool file_is_regular(const char* path); // a regular file, or a file inside an archive
bool file_is_folder(const char* path);  // a folder, a folder inside an archive, an archive's root
bool file_is_link(const char* path);    // a symbolic link (plain paths only; none inside archives)
typedef void (*FileListFn)(void* ctx, const char* name, bool is_folder);
// Calls fn once for each entry of the folder at path (names only, no order promised, never "."
// or ".."); false when path is not a folder.
bool file_list_folder(const char* path, FileListFn fn, void* ctx);

// Writes size bytes to path, replacing the file. The bytes go to a new file in path's folder
// (path's name, ".tmp" and six random letters; made with O_CREAT | O_EXCL | O_NOFOLLOW and mode
// 0600, another name drawn when one is taken), which is written whole, given the old file's
// permission bits (a new file's, 0666 less the umask, when there was none), flushed to disk and
// renamed over path; the folder is flushed after the rename. False when any step fails: the
// temporary is removed and whatever was at path is left as it was. A symbolic link at path is
// replaced by the file, never written through; hard links of an old file at path keep the old
// contents, since the name now points at a new file.
bool file_write_all(const char* path, const uint8_t* data, uint64_t size);
// True when both paths lead to one file on disk (the same device and inode), however they are
// spelt and through whatever links; a path through an archive leads to the archive. False when
// either leads nowhere.
bool file_same_on_disk(const char* a, const char* b);

// ---- queries that see into archives ---------------------------------------------------------
// file_is_regular, file_is_folder and file_list_folder above see into archives too.

// True for a regular file named *.pk3, *.pak or *.zip (any case) that opens as an archive.
bool file_is_archive(const char* path);
// True when the `length` bytes at name are one component of a path that can be looked up inside an
// archive: not empty, not "." or "..", no drive (':') and no '\\'. Listings leave out the others.
bool file_name_can_lookup(const char* name, size_t length);

// The game folder: `dir` and its archives in name order, loose files over them. Afterwards a
// relative path that names nothing in the current directory, or a path under `dir` that names
// nothing loose, is looked up in the game. False (and no game) when `dir` is not a folder.
bool file_set_game(const char* dir);
// The root of the game `path` lies in: the path up to and including its archive for a path
// through an archive, "" for a path found in the game folder, false for a plain path.
bool file_game_root(const char* path, char* out, size_t size);

// Unmounts every archive and the game folder; the next path through an archive mounts afresh
// (after its files have changed on disk, say).
void file_forget_archives();

// Test hooks: bytes the archive layer holds now and at most since start (its own allocations,
// not mem_alloc's).
uint64_t file_archive_bytes_live();
uint64_t file_archive_bytes_peak();
