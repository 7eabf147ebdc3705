// What the engines that load these models accept: each limit as its engine defines it, with the
// file it comes from, and the rule its loader applies. The inspector's checks read them here.
#pragma once

#include <cstdint>

// ---- Quake 3 (ioquake3) -------------------------------------------------------------------------
//
// The renderer's MD3 loader (code/renderergl1/tr_model.c, R_LoadMD3) refuses a model whose version
// is not MD3_VERSION, one without frames, and one with a surface of SHADER_MAX_VERTEXES vertices or
// more or of SHADER_MAX_INDEXES / 3 triangles or more (numTriangles * 3 >= SHADER_MAX_INDEXES):
// the model is then not drawn at all. R_RegisterMD3 reads levels of detail as name_1.md3 and
// name_2.md3 beside name.md3 and never looks further than MD3_MAX_LODS. The MD3_MAX_* counts are
// the format's own bounds, which the tools that write the files and the game's code rely on.
enum : int32_t {
    Q3_MD3_VERSION = 15,        // ioquake3 code/qcommon/qfiles.h MD3_VERSION
    Q3_MD3_MAX_LODS = 3,        // ioquake3 code/qcommon/qfiles.h MD3_MAX_LODS
    Q3_MD3_MAX_TRIANGLES = 8192, // ioquake3 code/qcommon/qfiles.h MD3_MAX_TRIANGLES, per surface
    Q3_MD3_MAX_VERTS = 4096,    // ioquake3 code/qcommon/qfiles.h MD3_MAX_VERTS, per surface
    Q3_MD3_MAX_SHADERS = 256,   // ioquake3 code/qcommon/qfiles.h MD3_MAX_SHADERS, per surface
    Q3_MD3_MAX_FRAMES = 1024,   // ioquake3 code/qcommon/qfiles.h MD3_MAX_FRAMES, per model
    Q3_MD3_MAX_SURFACES = 32,   // ioquake3 code/qcommon/qfiles.h MD3_MAX_SURFACES, per model
    Q3_MD3_MAX_TAGS = 16,       // ioquake3 code/qcommon/qfiles.h MD3_MAX_TAGS, per frame
    Q3_SHADER_MAX_VERTEXES = 1000, // ioquake3 code/qcommon/qfiles.h SHADER_MAX_VERTEXES
    Q3_SHADER_MAX_INDEXES = 6 * Q3_SHADER_MAX_VERTEXES, // ioquake3 code/qcommon/qfiles.h SHADER_MAX_INDEXES
    // ioquake3 code/qcommon/qfiles.h MAX_QPATH: a game path, a model, shader, tag or surface name
    // of this many bytes or more does not fit the engine's name buffers (RE_RegisterModel refuses
    // such a model name; R_FindShader cuts such a shader name).
    Q3_MAX_QPATH = 64,
};

// ---- Quake 2 ------------------------------------------------------------------------------------
//
// The GL renderer's loader (ref_gl/gl_model.c, Mod_LoadAliasModel) stops with an error for a
// version other than ALIAS_VERSION, a skin taller than MAX_LBM_HEIGHT, no vertices, more than
// MAX_VERTS vertices, no texture coordinates, no triangles or no frames. The other counts bound
// fixed arrays: mod->skins holds MAX_MD2SKINS images, and the tools and the software renderer
// size their tables by MAX_TRIANGLES and MAX_FRAMES. Skin names are MAX_SKINNAME-byte fields that
// are read as zero-ended strings.
enum : int32_t {
    Q2_ALIAS_VERSION = 8,   // Quake 2 qcommon/qfiles.h ALIAS_VERSION
    Q2_MAX_TRIANGLES = 4096, // Quake 2 qcommon/qfiles.h MAX_TRIANGLES
    Q2_MAX_VERTS = 2048,    // Quake 2 qcommon/qfiles.h MAX_VERTS
    Q2_MAX_FRAMES = 512,    // Quake 2 qcommon/qfiles.h MAX_FRAMES
    Q2_MAX_MD2SKINS = 32,   // Quake 2 qcommon/qfiles.h MAX_MD2SKINS
    Q2_MAX_SKINNAME = 64,   // Quake 2 qcommon/qfiles.h MAX_SKINNAME
    Q2_MAX_LBM_HEIGHT = 480, // Quake 2 ref_gl/gl_local.h MAX_LBM_HEIGHT
};

// ---- Quake 1 (the GL engine) --------------------------------------------------------------------
//
// GLQuake's loader (WinQuake/gl_model.c, Mod_LoadAliasModel and Mod_LoadAllSkins) stops with an
// error for a version other than ALIAS_VERSION, a skin taller than MAX_LBM_HEIGHT, no vertices or
// more than MAXALIASVERTS, no triangles, no frames, and fewer than 1 or more than MAX_SKINS skins.
// It copies the triangles into triangles[MAXALIASTRIS] and every pose (each frame of a group
// counts) into poseverts[MAXALIASFRAMES], which have no room beyond. The software renderer allows
// more vertices; these are the GL engine's. The software loader (WinQuake/model.c) also refuses a
// skin width that is not a multiple of 4.
enum : int32_t {
    Q1_ALIAS_VERSION = 6,       // WinQuake/modelgen.h ALIAS_VERSION
    Q1_MAXALIASVERTS = 1024,    // WinQuake/gl_model.h MAXALIASVERTS
    Q1_MAXALIASTRIS = 2048,     // WinQuake/gl_model.h MAXALIASTRIS
    Q1_MAXALIASFRAMES = 256,    // WinQuake/gl_model.h MAXALIASFRAMES
    Q1_MAX_SKINS = 32,          // WinQuake/gl_model.h MAX_SKINS
    Q1_SKIN_WIDTH_MULTIPLE = 4, // WinQuake/model.c Mod_LoadAliasModel: "skinwidth not multiple of 4"
    Q1_MAX_LBM_HEIGHT = 480,    // WinQuake/glquake.h MAX_LBM_HEIGHT
};

// Quake 1 model flags (WinQuake/gl_model.h EF_*), by bit.
inline constexpr const char* const q1_model_flag_names[8] = {
    "EF_ROCKET", "EF_GRENADE", "EF_GIB", "EF_ROTATE", "EF_TRACER", "EF_ZOMGIB", "EF_TRACER2", "EF_TRACER3",
};
// Quake 1 sync types (WinQuake/modelgen.h synctype_t).
inline constexpr const char* const q1_sync_type_names[2] = {"ST_SYNC", "ST_RAND"};

// How far a tag axis may be from unit length before it counts as not normalised: exporters write
// axes with float rounding, a few parts in a million.
inline constexpr float INSPECT_TAG_AXIS_TOLERANCE = 0.01f;
