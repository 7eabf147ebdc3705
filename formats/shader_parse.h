// Quake 3 shader scripts (scripts/*.shader): every shader of a script read into records, a fast
// scan of where each shader lies, a set of a game's scripts scanned once and read shader by
// shader as names are looked up, and the one image a shader names for the lookups that want
// just that. Pure text handling: no files, no log, no GL.
//
// A script is a list of shaders, each a name and a body in braces:
//     models/players/sample/skin          the name, matched without letter case
//     {
//         cull none                        shader keywords (any order, any line)
//         deformVertexes wave 100 sin 0 1 0 0.5
//         {                                up to 8 stages, drawn in the order written
//             map $lightmap                an engine image: $lightmap, $whiteimage, ...
//             rgbGen identity
//         }
//         {
//             animMap 10 a.tga b.tga       stage keywords; their arguments stay on the line
//             blendFunc GL_DST_COLOR GL_ZERO
//             tcMod scroll 0.5 0
//         }
//     }
// with // and /* */ comments and "quoted" tokens. Braces are tokens of their own even without
// spaces around them, and a brace is never taken as an argument. Keywords, their values and
// names compare without letter case, as the engine compares them. A keyword's arguments must
// lie on its own line: the first line break ends them.
//
// Bad input never stops the reading. A shader keeps what it could read and records the rest: a
// keyword it does not know is passed over with the rest of its line and named in `skipped`;
// structural losses (a ninth stage, an unterminated body, a missing argument) set bits in
// `dropped`. A shader whose body is never closed ends at the end of the script; words outside
// any shader are passed over up to the next name followed by '{'.
#pragma once

#include <cstdint>

// A view of text: into the script it was read from, or into a ShaderSet's own copy (then
// followed by a zero byte).
struct ShaderText {
    const char* start; // null for the empty text
    uint64_t length;
};

// The engine's limits.
enum : int32_t {
    SHADER_MAX_STAGES = 8,      // stages per shader
    SHADER_MAX_ANIM_IMAGES = 8, // animMap images per stage
    SHADER_MAX_TCMODS = 4,      // tcMods per stage
    SHADER_MAX_DEFORMS = 3,     // deformVertexes per shader
    SHADER_SKIPPED_BYTES = 128, // Shader::skipped, its zero byte included
};

enum ShaderWaveFunc : uint8_t {
    SHADER_WAVE_SIN,
    SHADER_WAVE_SQUARE,
    SHADER_WAVE_TRIANGLE,
    SHADER_WAVE_SAWTOOTH,
    SHADER_WAVE_INVERSE_SAWTOOTH,
    SHADER_WAVE_NOISE,
};

// <func> <base> <amplitude> <phase> <frequency>: base + amplitude * func((phase + t * frequency)
// cycles). A wave written short keeps 0 for what is missing.
struct ShaderWave {
    ShaderWaveFunc func;
    float base;
    float amplitude;
    float phase;     // cycles
    float frequency; // cycles per second
};

// What a stage draws.
enum ShaderImageKind : uint8_t {
    SHADER_IMAGE_NONE,     // no map, clampMap or animMap: nothing to draw
    SHADER_IMAGE_FILE,     // images[0 .. image_count) are game paths
    SHADER_IMAGE_WHITE,    // $whiteimage: white, coloured by rgbGen and alphaGen
    SHADER_IMAGE_LIGHTMAP, // $lightmap: models have no lightmap, so drawing skips the stage
    SHADER_IMAGE_ENGINE,   // another of the engine's own images ($...), named in images[0]
};

// Blend factors as the OpenGL numbers (the GL header is not included here).
enum ShaderBlendFactor : uint16_t {
    SHADER_GL_ZERO = 0,
    SHADER_GL_ONE = 1,
    SHADER_GL_SRC_COLOR = 0x0300,
    SHADER_GL_ONE_MINUS_SRC_COLOR = 0x0301,
    SHADER_GL_SRC_ALPHA = 0x0302,
    SHADER_GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    SHADER_GL_DST_ALPHA = 0x0304,
    SHADER_GL_ONE_MINUS_DST_ALPHA = 0x0305,
    SHADER_GL_DST_COLOR = 0x0306,
    SHADER_GL_ONE_MINUS_DST_COLOR = 0x0307,
    SHADER_GL_SRC_ALPHA_SATURATE = 0x0308,
};

// alphaFunc: GT0 passes alpha > 0, LT128 alpha < 0.5, GE128 alpha >= 0.5.
enum ShaderAlphaFunc : uint8_t { SHADER_ALPHA_ALL, SHADER_ALPHA_GT0, SHADER_ALPHA_LT128, SHADER_ALPHA_GE128 };
enum ShaderDepthFunc : uint8_t { SHADER_DEPTH_LEQUAL, SHADER_DEPTH_EQUAL };

enum ShaderRgbGen : uint8_t {
    SHADER_RGB_IDENTITY_LIGHTING, // white (no overbright lighting here)
    SHADER_RGB_IDENTITY,          // white
    SHADER_RGB_CONST,             // ShaderStage::color
    SHADER_RGB_WAVE,              // grey of rgb_wave, clamped to 0..1
    SHADER_RGB_VERTEX,            // the surface's vertex colours (white where it has none)
    SHADER_RGB_EXACT_VERTEX,      // the same
    SHADER_RGB_ONE_MINUS_VERTEX,  // 255 minus the vertex colours
    SHADER_RGB_LIGHTING_DIFFUSE,  // the model lighting: ambient + directed light by the normal
    SHADER_RGB_ENTITY,            // the entity's colour: white here
    SHADER_RGB_ONE_MINUS_ENTITY,  // white here as well
};

enum ShaderAlphaGen : uint8_t {
    SHADER_ALPHA_GEN_IDENTITY,         // opaque (the vertex alpha with rgbGen vertex)
    SHADER_ALPHA_GEN_CONST,            // ShaderStage::color[3]
    SHADER_ALPHA_GEN_WAVE,             // alpha_wave, clamped to 0..1
    SHADER_ALPHA_GEN_VERTEX,           // the vertex alpha (opaque where there is none)
    SHADER_ALPHA_GEN_ONE_MINUS_VERTEX, // 255 minus the vertex alpha
    SHADER_ALPHA_GEN_ENTITY,           // the entity's alpha: opaque here
    SHADER_ALPHA_GEN_ONE_MINUS_ENTITY, // opaque here as well
};

enum ShaderTcGen : uint8_t {
    SHADER_TCGEN_BASE,        // the surface's texture coordinates (base, texture)
    SHADER_TCGEN_ENVIRONMENT, // reflection of the view direction about the normal
    SHADER_TCGEN_VECTOR,      // s and t: positions projected on tc_vectors[0] and [1]
};

enum ShaderTcModKind : uint8_t {
    SHADER_TCMOD_SCROLL,    // scroll s t: texture widths per second, whole widths dropped
    SHADER_TCMOD_SCALE,     // scale s t
    SHADER_TCMOD_ROTATE,    // rotate degrees_per_second, about (0.5, 0.5)
    SHADER_TCMOD_TURB,      // turb base amplitude phase frequency: a sine wobble by position
    SHADER_TCMOD_STRETCH,   // stretch <wave>: scaled by 1 / wave about (0.5, 0.5)
    SHADER_TCMOD_TRANSFORM, // transform m00 m01 m10 m11 t0 t1
};

struct ShaderTcMod {
    ShaderTcModKind kind;
    ShaderWave wave;      // turb (func unused: always a sine) and stretch
    float matrix[2][2];   // transform: s' = s*m[0][0] + t*m[1][0] + translate[0],
    float translate[2];   //            t' = s*m[0][1] + t*m[1][1] + translate[1]
    float scale[2];       // scale
    float scroll[2];      // scroll, texture widths per second
    float rotate_speed;   // rotate, degrees per second
};

struct ShaderStage {
    ShaderImageKind image_kind;
    bool clamp;                           // clampMap: the image is not repeated
    bool animated;                        // animMap: images cycle at anim_frequency
    bool detail;                          // "detail": drawn only where detail textures are on
    int32_t image_count;                  // 0..SHADER_MAX_ANIM_IMAGES; 1 for map and clampMap
    float anim_frequency;                 // animMap, images per second
    ShaderText images[SHADER_MAX_ANIM_IMAGES];
    // Blending, already resolved as the engine resolves it: add, filter and blend are factor
    // pairs, and GL_ONE GL_ZERO is no blending.
    bool blend;                           // false: drawn opaque, src_blend/dst_blend unused
    ShaderBlendFactor src_blend, dst_blend;
    ShaderAlphaFunc alpha_func;
    ShaderDepthFunc depth_func;
    bool depth_write;                     // true unless blended without an explicit depthWrite
    ShaderRgbGen rgb_gen;                 // resolved: an unwritten rgbGen is the engine's default
    ShaderAlphaGen alpha_gen;
    uint8_t color[4];                     // rgbGen const (r, g, b) and alphaGen const (a), 0..255
    ShaderWave rgb_wave, alpha_wave;
    ShaderTcGen tc_gen;
    float tc_vectors[2][3];               // tcGen vector
    int32_t tcmod_count;                  // 0..SHADER_MAX_TCMODS
    ShaderTcMod tcmods[SHADER_MAX_TCMODS]; // applied in the order written
};

enum ShaderDeformKind : uint8_t {
    SHADER_DEFORM_WAVE,        // wave <div> <wave>: along the normal, phase shifted by position
    SHADER_DEFORM_NORMAL,      // normal <amplitude> <frequency>: normals wobbled by noise
    SHADER_DEFORM_BULGE,       // bulge <width> <height> <speed>: a sine along s, by the normal
    SHADER_DEFORM_MOVE,        // move <x> <y> <z> <wave>: the whole surface along a vector
    SHADER_DEFORM_AUTOSPRITE,  // each quad turned to face the view
    SHADER_DEFORM_AUTOSPRITE2, // each quad turned about its long axis towards the view
};

struct ShaderDeform {
    ShaderDeformKind kind;
    ShaderWave wave;   // wave and move; normal keeps its amplitude and frequency here
    float spread;      // wave: 1 / div (100 when div is 0), cycles per model unit
    float move[3];     // move: the direction, scaled by the wave
    float bulge_width, bulge_height, bulge_speed;
};

// cull: FRONT draws the front faces (the default and "cull front"); BACK draws only the back
// faces ("cull back"); NONE draws both ("cull none", "twosided", "disable").
enum ShaderCull : uint8_t { SHADER_CULL_FRONT, SHADER_CULL_BACK, SHADER_CULL_NONE };

// The engine's sort values: lower draws first.
enum : int32_t {
    SHADER_SORT_PORTAL = 1,
    SHADER_SORT_ENVIRONMENT = 2, // "sky"
    SHADER_SORT_OPAQUE = 3,
    SHADER_SORT_DECAL = 4,
    SHADER_SORT_SEE_THROUGH = 5,
    SHADER_SORT_BANNER = 6,
    SHADER_SORT_FOG = 7,
    SHADER_SORT_UNDERWATER = 8,
    SHADER_SORT_BLEND0 = 9,
    SHADER_SORT_BLEND1 = 10, // "additive"
    SHADER_SORT_NEAREST = 16,
};

// surfaceparm names kept as bits (the engine's other names are read and passed over).
enum ShaderSurfaceFlag : uint32_t {
    SHADER_SURF_NODRAW = 1,   // not drawn at all
    SHADER_SURF_TRANS = 2,
    SHADER_SURF_NOLIGHTMAP = 4,
    SHADER_SURF_NONSOLID = 8,
    SHADER_SURF_SKY = 16,
    SHADER_SURF_FOG = 32,
    SHADER_SURF_ALPHASHADOW = 64,
    SHADER_SURF_NOMARKS = 128,
};

// What a shader lost while it was read.
enum ShaderDropped : uint32_t {
    SHADER_DROPPED_STAGES = 1,       // stages after the eighth
    SHADER_DROPPED_ANIM_IMAGES = 2,  // animMap images after the eighth
    SHADER_DROPPED_TCMODS = 4,       // tcMods after the fourth of a stage
    SHADER_DROPPED_DEFORMS = 8,      // deformVertexes after the third
    SHADER_DROPPED_ARGUMENT = 16,    // a keyword lacked an argument: it kept its defaults
    SHADER_DROPPED_NUMBER = 32,      // a number that was none, NaN, infinite or beyond a float: 0
    SHADER_DROPPED_UNTERMINATED = 64, // the body or a stage ran to the end of the script
    SHADER_DROPPED_BRACES = 128,     // a braced block inside a stage, passed over
};

struct Shader {
    ShaderText name;                  // as written
    const ShaderStage* stages;        // stage_count of them, in the order written
    int32_t stage_count;              // 0..SHADER_MAX_STAGES
    int32_t deform_count;             // 0..SHADER_MAX_DEFORMS
    ShaderDeform deforms[SHADER_MAX_DEFORMS];
    ShaderCull cull;
    bool sort_explicit;               // "sort" or "portal" was given
    bool polygon_offset;
    bool no_mipmaps;                  // also sets no_picmip, as in the engine
    bool no_picmip;
    bool sky;                         // skyParms was given (and skipped)
    float sort;                       // the written sort, else the engine's default (see below)
    float clamp_time;                 // clampTime, seconds: the effects stop there; 0 for none
    uint32_t surface_flags;           // ShaderSurfaceFlag bits
    uint32_t dropped;                 // ShaderDropped bits
    // Keywords read and not drawn (skyParms, fogParms, unknown keywords, values such as
    // "alphaGen lightingSpecular"), as written, comma-separated, each once; cut with "..." when
    // they do not fit. Editor and compiler keywords (qer_*, q3map_*, ...) are not listed.
    char skipped[SHADER_SKIPPED_BYTES];
};

// The engine's default sort, for a shader without "sort": polygonOffset makes a decal; else
// the first stage with an image that blends, when the first stage blends too, makes it
// see-through if it writes depth and blend0 if not; else opaque. skyParms makes it the
// environment; a shader without stages sorts as fog.
float shader_default_sort(const Shader* shader);

// Reads the next shader at or after *pos in [*pos, end), advancing *pos past it; its stages go
// to stages[0 .. SHADER_MAX_STAGES) and shader->stages points there. Names are views into the
// text. False when the text holds no further shader.
bool shader_parse_next(const char** pos, const char* end, Shader* shader, ShaderStage* stages);

// One line's worth about what a shader lost, e.g. "skipped skyParms, glow; more than 8 stages;
// a missing argument" (no shader name, no end of line). False, and "" in out, when nothing was
// lost. out is always terminated when out_size > 0.
bool shader_describe_problems(const Shader* shader, char* out, uint64_t out_size);

// The image a lookup by shader name stands for: the first stage that names an image file
// (map, clampMap; an animMap gives its first image), passing over $lightmap, $whiteimage and
// the engine's other images. Empty when no stage names one.
ShaderText shader_first_image(const Shader* shader);

// ---- where each shader lies, found without reading it ---------------------------------------

// A shader as the scan finds it: its name and the extent of its body.
struct ShaderSpan {
    ShaderText name;  // as written, a view into the script
    const char* body; // just after the body's '{'
    const char* end;  // just after the body's closing '}', or the end of the script
    uint32_t dropped; // what its braces alone show: SHADER_DROPPED_UNTERMINATED, _STAGES, _BRACES
};

// Finds the shader that starts at or after *pos in [*pos, end) without reading its keywords,
// advancing *pos past it: the same name, the same end and the same losses of its braces as
// shader_parse_next reads. Words and braces passed over outside any shader are added to
// *stray_words (when given). False when the text holds no further shader.
bool shader_scan_next(const char** pos, const char* end, ShaderSpan* span, int32_t* stray_words);

// ---- a game's scripts, scanned once and kept ---------------------------------------------------

// A script the set keeps: its shaders are read from this text when they are first found.
struct ShaderSetPart {
    char* text;    // mem_alloc'ed, the set's own
    uint64_t size; // bytes, below 2^32
    int32_t first; // the number of its first entry; its entries run up to the next part's first
};

// A shader of the set: where it lies, and its records once it was found.
struct ShaderSetEntry {
    Shader* shader;       // null until the first find; then one block with its stages and names
    uint32_t hash;        // of the name, letter case aside
    uint32_t name_offset; // the name as written, at the part's text + name_offset
    uint32_t name_length;
    uint32_t body_offset; // just after the body's '{'
};

// A slot of the set's index: an entry and the hash of its name, letter case aside.
struct ShaderSetSlot {
    uint32_t hash;
    uint32_t entry; // the entry's number plus 1; 0: the slot is free
};

// The set's index by name, brought up to date by the first find after scripts were added.
struct ShaderSetIndex {
    ShaderSetSlot* slots; // size of them, open addressing
    uint32_t size;        // 0 or a power of two above twice `covered`
    int32_t covered;      // entries [0, covered) were put in: the first of each name is there
};

enum : int32_t { SHADER_SET_CHUNK = 1024 }; // entries in each block of ShaderSet::chunks

struct ShaderSet {
    ShaderSetPart* parts;     // part_count of them, in the order added
    int32_t part_count;
    int32_t part_capacity;
    // One entry per shader, in the order added, later definitions of a name included (they are
    // never found). Entry n is chunks[n / SHADER_SET_CHUNK][n % SHADER_SET_CHUNK]: blocks that
    // never move, so a growing set copies no entry and leaves no outgrown array behind.
    int32_t shader_count;
    ShaderSetEntry** chunks;
    int32_t chunk_count;      // blocks allocated, enough for shader_count
    int32_t chunk_capacity;
    ShaderSetIndex* index;    // from the first add on; a find updates it through a const set, as a cache
};

struct ShaderSetAdd {
    bool ok;               // false only when memory ran out (the set is unchanged)
    int32_t count;         // shaders in this script
    // Of them, those whose braces already show a loss: a body never closed, a ninth stage, a
    // block inside a stage. What a shader's keywords lose is known when it is found.
    int32_t with_problems;
    int32_t stray_words;   // words outside any shader, passed over
};

// Scans every shader of the script [text, text + size) into the set, keeping a copy of the text,
// so the caller's text can be freed afterwards. Only names and extents are found here; a
// shader's keywords are read at its first shader_set_find. Add the scripts in the order the game
// searches them (the engine joins the scripts of scripts/ last listed first, so the later file's
// shader wins): a name defined twice is found as its first definition.
bool shader_set_add(ShaderSet* set, const char* text, uint64_t size, ShaderSetAdd* result);
// The same without a copy: text is a block from mem_alloc that the set takes in every case (it is
// freed with the set, or at once when the add fails or the script holds no shader).
bool shader_set_add_owned(ShaderSet* set, void* text, uint64_t size, ShaderSetAdd* result);
// The shader of that name, letter case aside; a name with an extension ("skin.tga") that is
// not found is looked up without it, as the engine looks up an image name. The first find of a
// name reads its shader; the records, their names copied and zero-terminated, are kept and the
// same pointer returned until shader_set_free. Null when none, or when memory ran out for them.
const Shader* shader_set_find(const ShaderSet* set, const char* name, uint64_t length);
void shader_set_free(ShaderSet* set); // back to the empty set, {} included
// The part (the script, in the order added) a shader found in the set comes from; -1 for one
// that is not the set's.
int32_t shader_set_part_of(const ShaderSet* set, const Shader* shader);

// ---- the shader's image, as the image lookup reads it ---------------------------------------

struct ShaderEntry {
    ShaderText name;  // as written, e.g. models/players/sample/skin
    ShaderText image; // shader_first_image of the shader, as a view into the script
};

// Reads the shader that starts at or after *pos in [*pos, end), advancing *pos past it. False
// when the script holds no further shader. Braces that do not balance end the shader at the end
// of the script; text outside any shader that is not followed by '{' is passed over.
bool shader_next(const char** pos, const char* end, ShaderEntry* entry);
