// Finding the image a model, a .skin file or a shader script names, the way the games find it,
// and loading it into a Texture.
#pragma once

#include <cstdint>

#include "textures/texture.h"

enum { IMAGE_PATH_MAX = 4096 }; // bytes of a found image's path, terminator included

// Finds the image that `name` (its first `length` bytes) leads to, for a model or .skin file in
// `folder`:
//   1. the name's last part in the folder;
//   2. the name as a path of the game, joined to the folder and to each folder above it up to
//      the game's root (the nearest folder holding models/, textures/ or scripts/);
//   each of these with the extension written, then .tga, .jpg, .pcx and .bmp, and with the
//   letter case of folder and file names disregarded when the exact name is missing. A name
//   that begins with a single '.' is the rest of it in the folder. When no file matches and the
//   root has scripts/*.shader, the shader of that name leads to its first stage image, looked
//   up the same way. An absolute name, or one holding "..", is never joined to a folder.
// On success the path is in out and true is returned; otherwise out is "".
bool image_lookup_find(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size);

// The root of the game `folder` lies in: the nearest of it and the folders above it that holds
// models/, textures/ or scripts/ (in any letter case). False when none does.
bool image_lookup_game_root(const char* folder, char* root, uint64_t root_size);

// While on, the folder listings image_lookup_find makes are kept and reused, for a batch over
// files that do not change while it runs (the model inspector): the same folders are listed for
// every name. Off (the default) forgets them.
void image_lookup_remember_listings(bool on);

// image_lookup_find, and a name that finds nothing logs "image %s not found in %s" once.
bool image_lookup_find_logged(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size);

// Finds the image a name leads to (image_lookup_find_logged) and reads it into tex
// (image_load_file). A name that finds nothing leaves tex as it was. True once an image was read;
// `found`, when given, holds the path found ("" when none), whether its reader took it or not.
bool image_lookup_load(Texture* tex, const char* folder, const char* name, uint64_t length, char* found = nullptr,
                       uint64_t found_size = 0);

// Reads path into tex with the reader its file name's extension names, whatever its letter case
// (.tga, .jpg or .jpeg, .pcx, .bmp, .png); a name with none of them goes by the file's first bytes.
// False when neither names a reader (nothing read) or the reader failed.
bool image_load_file(Texture* tex, const char* path);
