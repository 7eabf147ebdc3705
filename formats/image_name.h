// Image names as models, .skin files and shader scripts write them: cleaned into a path that may
// be joined to a folder of the game, or refused. No files are touched here; textures/image_lookup
// searches the folders.
#pragma once

#include <cstdint>

enum {
    IMAGE_NAME_MAX = 512,       // bytes of a cleaned name, terminator included; longer names are refused
    IMAGE_NAME_EXTENSIONS = 7,  // extensions image_name_extensions gives at most
};

struct ImageName {
    // The name with '/' between its parts (backslashes read as '/'), no empty or "." parts, no
    // leading or trailing separator. "" when the name may not be joined to a folder: empty,
    // absolute (a leading separator or a drive letter), holding "..", or holding a control
    // character.
    char path[IMAGE_NAME_MAX];
    // The last part of the name, what a file beside the model would be called; "" when there is
    // none usable (empty, "..", or a control character in it).
    char file[IMAGE_NAME_MAX];
    // The name began with a single '.' and has no separator (".needler"): file holds the rest,
    // and it is looked for beside the model only; path is "".
    bool beside_model;
};

// Cleans the first `length` bytes of name (a zero byte ends it earlier). False when nothing can be
// looked up: both path and file are then "".
bool image_name_parse(const char* name, uint64_t length, ImageName* out);

// The offset of the extension's '.' in the last part of path (a leading '.' of that part does not
// count), or the length of path when it has none.
uint64_t image_name_extension_at(const char* path);

// The extensions tried for a name, in the engine's order: the one written (when there is one),
// then .tga, .jpg, .jpeg, .png, .pcx, .bmp, each once whatever its letter case. Fills up to
// IMAGE_NAME_EXTENSIONS pointers (into `path` or static text, each with its '.') and returns
// their number.
int image_name_extensions(const char* path, const char* out[IMAGE_NAME_EXTENSIONS]);

bool image_name_equal_nocase(const char* a, const char* b);
// a's first n bytes equal b whole, without regard to ASCII letter case.
bool image_name_equal_nocase_n(const char* a, uint64_t n, const char* b);
// True when name ends with suffix, without regard to ASCII letter case.
bool image_name_ends_nocase(const char* name, const char* suffix);

// Writes "dir/rel" (just rel when dir is "" and just dir when rel is ""); false when it does not
// fit in out_size bytes, out then "".
bool image_name_join(const char* dir, const char* rel, char* out, uint64_t out_size);
// The folder above dir by its text ("a/b" -> "a", "/a" -> "/", "a" -> "."); false when dir has
// none ("/" or "" or "."), out then "".
bool image_name_parent(const char* dir, char* out, uint64_t out_size);
// The folder part of a file's path ("a/b.md3" -> "a", "/b.md3" -> "/", "b.md3" -> ".").
void image_name_folder_of(const char* file_path, char* out, uint64_t out_size);
