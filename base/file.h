// Reading a whole file into memory once; decoders then work on the buffer.
#pragma once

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

// Reads the regular file at `path` whole. On any result but FILE_READ_OK, out is {null, 0}.
FileReadResult file_read_all(const char* path, FileData* out);
void file_data_free(FileData* f);
// The reason for a failed read, worded for a log line after the file's name ("is too large to read").
const char* file_read_reason(FileReadResult result);
bool file_can_open(const char* path); // a regular file that opens for reading

// Queries of the file system, for finding files by name (images named by models and skins).
bool file_is_regular(const char* path); // a regular file, or a file inside an archive
bool file_is_folder(const char* path);  // a folder, a folder inside an archive, an archive's root
typedef void (*FileListFn)(void* ctx, const char* name, bool is_folder);
// Calls fn once for each entry of the folder at path (names only, no order promised, never "."
// or ".."); false when path is not a folder.
bool file_list_folder(const char* path, FileListFn fn, void* ctx);

// Writes size bytes to path, replacing the file (through a temporary beside it, so a failed
// write leaves no half file). False when the file cannot be written whole.
bool file_write_all(const char* path, const uint8_t* data, uint64_t size);
