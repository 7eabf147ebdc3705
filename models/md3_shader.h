// The shader an MD3 surface is drawn with: its script's record copied out of the game's set, each
// stage's images loaded, and what the drawing needs to know about it ahead of the frame.
#pragma once

#include <cstdint>

#include "formats/shader_parse.h"
#include "textures/texture.h"

// A surface's shader script, owned by its surface slot. A name without a script has none: the
// slot's own image is then drawn opaque, as the engine's implicit shader for models draws it.
struct SurfaceShader {
    Shader shader;                         // the record; its name and image views are cleared
                                           // (the set they point into may be dropped)
    ShaderStage stages[SHADER_MAX_STAGES]; // shader.stage_count of them; shader.stages points here
    // stage i's images, image_count of them (animMap's in order); only image-file stages have any
    Texture images[SHADER_MAX_STAGES][SHADER_MAX_ANIM_IMAGES];
    char name[64];      // the shader's name, cut to fit, for the log
    bool nodraw;        // surfaceparm nodraw: the surface is not drawn at all
    bool moves;         // some effect changes with time (waves, scrolls, animMap, deforms)
    bool needs_normals; // an environment map or a deform reads the vertex normals
    bool autosprite;    // a deformVertexes autosprite or autosprite2 needs the view's axes
};

// The shader the engine gives a surface named `name` (its first `length` bytes) for a model in
// `folder`: the script's record with every stage's images read, or null when the game has no
// script of that name. What the script lost or what is not drawn is logged once per shader (per
// md3_shader_log_start), one line.
SurfaceShader* md3_shader_load(const char* folder, const char* name, uint64_t length);
// The shader, its textures included, freed; *shader is null afterwards.
void md3_shader_free(SurfaceShader** shader);
// The next loads log every shader again (called when a new set of models starts).
void md3_shader_log_start();
// Whether the shader's effects change at `seconds` on the viewer's clock: something moves and
// clampTime (if any) is not reached yet.
bool md3_shader_moves_at(const SurfaceShader* shader, double seconds);
