// The shaders of a game, as the engine finds them: every scripts/*.shader of the game's root read
// at the first lookup in that game and kept, then each shader found by name without regard to
// letter case (and without the extension the name was written with).
#pragma once

#include <cstdint>

#include "formats/shader_parse.h"

// The shader `name` (its first `length` bytes) of the game whose root lies at or above `folder`
// (the nearest folder holding models/, textures/ or scripts/; the game folder set for the run for
// a folder of that game). Null when that game has no shader of the name, or there is no game root. The shader stays valid until
// shader_lookup_forget.
const Shader* shader_lookup(const char* folder, const char* name, uint64_t length);

// The shader of that name in the game whose root is `root` ("" for the game folder set for the
// run), as shader_lookup finds it once the root is known.
const Shader* shader_lookup_at_root(const char* root, const char* name, uint64_t length);

// The root of the game `folder` lies in, as the lookups find it; false when there is none.
bool shader_lookup_game_root(const char* folder, char* root, uint64_t root_size);

// The path of the script that defines that shader (the first definition, as found), for reports;
// false (out "") when there is no such shader.
bool shader_lookup_script(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size);

// Every game read so far is dropped; the next lookup reads its scripts again.
void shader_lookup_forget();
