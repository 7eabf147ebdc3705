// Quake 3 shader scripts (scripts/*.shader): each shader's name and the image its stages draw.
// Pure text handling: the script is a buffer, the results are views into it.
#pragma once

#include <cstdint>

struct ShaderText {
    const char* start; // null for the empty text
    uint64_t length;
};

struct ShaderEntry {
    ShaderText name;  // as written, e.g. models/players/sample/skin
    // The argument of the first `map` or `clampmap` of its stages that names an image (not one
    // of the engine's own, which start with '$'); empty when no stage names one.
    ShaderText image;
};

// Reads the shader that starts at or after *pos in [*pos, end), advancing *pos past it. False
// when the script holds no further shader. Braces that do not balance end the shader at the end
// of the script; text outside any shader that is not followed by '{' is passed over.
bool shader_next(const char** pos, const char* end, ShaderEntry* entry);
