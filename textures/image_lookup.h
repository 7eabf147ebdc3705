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

// While on, the folder listings image_lookup_find makes are kept and reused, for a batch over
// files that do not change while it runs (the model inspector): the same folders are listed for
// every name. Off (the default) forgets them.
void image_lookup_remember_listings(bool on);

// image_lookup_find, then the image read into tex by its extension. A name that finds nothing
// logs "image %s not found in %s" and leaves tex as it was; true once an image was read.
bool image_lookup_load(Texture* tex, const char* folder, const char* name, uint64_t length);

// Reads path into tex by its extension, whatever its letter case (.tga, .jpg or .jpeg, .pcx,
// .bmp). False when the extension is none of them (nothing read) or the reader failed.
bool image_load_file(Texture* tex, const char* path);
