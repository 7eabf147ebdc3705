// Finding the image a model, a .skin file or a shader script names, the way the games find it,
// and loading it into a Texture.
#pragma once

#include <cstdint>

#include "formats/shader_parse.h"
#include "textures/texture.h"

enum { IMAGE_PATH_MAX = 4096 }; // bytes of a found image's path, terminator included

// Finds the image that `name` (its first `length` bytes) leads to, for a model or .skin file in
// `folder`, in the engine's order first:
//   1. the shader of that name (scripts/*.shader of the game, letter case aside): the image its
//      first stage names (neither $lightmap nor $whiteimage; an animMap's first image), as a game
//      path;
//   2. the name itself as a game path;
//   each of these at the game's root (the nearest folder holding models/, textures/ or scripts/;
//   for a folder of the game set for the run, that game), then in the game set for the run, with
//   the extension written, then .tga, .jpg, .jpeg, .png, .pcx and .bmp, letter case as written.
// Then the viewer's wider rules, for the shader's image and then for the name: its last part in
// the folder; the game path joined to the folder and each folder above it up to the root, then
// to the game set for the run; the letter case of folder and file names disregarded when the
// exact name is missing. A name that begins with a single '.' is the rest of it in the folder
// only. An absolute name, or one holding "..", is never joined to a folder.
// On success the path is in out and true is returned; otherwise out is "".
bool image_lookup_find(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size);

// The root of the game `folder` lies in: the nearest of it and the folders above it that holds
// models/, textures/ or scripts/ (in any letter case); for a folder of the game set for the run,
// "" (a relative folder: game paths are looked up from there) or the game folder. False when
// there is none.
// The shader a name leads to as image_lookup_find takes it: the name cleaned as image names are,
// a shader of the model's game, else of the game folder set for the run. The root it was found at
// goes to `root` when one is given ("" when none was found).
const Shader* image_lookup_shader(const char* folder, const char* name, uint64_t length, char* root,
                                  uint64_t root_size);

bool image_lookup_game_root(const char* folder, char* root, uint64_t root_size);

// While on, the folder listings image_lookup_find makes are kept and reused, for a batch over
// files that do not change while it runs (the model inspector): the same folders are listed for
// every name. Off (the default) forgets them.
void image_lookup_remember_listings(bool on);
// Whether listings are being kept.
bool image_lookup_remembering();

// The entry `name` of `folder` ("" the current folder, or the game's root), a folder or a file as
// asked: the name as written, else the first in byte order that matches it without regard to
// letter case. Its path goes to out; false (out "") when there is none.
bool image_lookup_entry_nocase(const char* folder, const char* name, bool want_folder, char* out, uint64_t out_size);

// image_lookup_find, and a name that finds nothing logs "image %s not found in %s" once.
bool image_lookup_find_logged(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size);

// Finds the image a name leads to (image_lookup_find_logged) and reads it into tex through the
// open's image cache (image_cache_load). A name that finds nothing leaves tex as it was. True once an image was read;
// `found`, when given, holds the path found ("" when none), whether its reader took it or not.
bool image_lookup_load(Texture* tex, const char* folder, const char* name, uint64_t length, char* found = nullptr,
                       uint64_t found_size = 0);

// Reads path into tex with the reader its file name's extension names, whatever its letter case
// (.tga, .jpg or .jpeg, .pcx, .bmp, .png); a name with none of them goes by the file's first bytes.
// False when neither names a reader (nothing read) or the reader failed.
bool image_load_file(Texture* tex, const char* path);
