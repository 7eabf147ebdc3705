// The engine's formulas for a shader's effects at a moment: waves, the animMap frame, texture
// coordinates (tcGen, tcMod), colours (rgbGen, alphaGen) and deformed vertices. Pure functions of
// the records of shader_parse.h and the arrays handed in; the clock is the caller's, in seconds.
//
// Arrays, all in the surface's own model space: positions and normals 3 floats per vertex,
// texture coordinates 2 (s, t), colours 4 bytes (r, g, b, a), triangles 3 int32 indices each,
// every index below the vertex count. Times may be any finite value; a wave, scroll or rotation
// that grows beyond what a float holds wraps as the engine's tables wrap, never past an array.
#pragma once

#include <cstdint>

#include "formats/shader_parse.h"

enum : int32_t { SHADER_FUNC_TABLE_SIZE = 1024 }; // entries of each of the engine's wave tables

// ---- waves and time -------------------------------------------------------------------------

// Entry `index` (taken modulo the table size) of the engine's table for func: sin (over 1023
// steps, as the engine builds it), square, triangle, sawtooth, inverse sawtooth. 0 for noise.
float shader_wave_table(ShaderWaveFunc func, int64_t index);
// Smooth lattice noise in -1..1 of the engine's form (its lattice values are our own).
float shader_noise(float x, float y, float z, double t);
// base + table[(phase + seconds * frequency) * 1024] * amplitude. Noise, which the engine
// evaluates only for rgbGen: base + noise(0, 0, 0, (seconds + phase) * frequency) * amplitude.
float shader_wave_value(const ShaderWave* wave, double seconds);
// The shader's own clock: seconds, held at clampTime once it is reached.
double shader_time(const Shader* shader, double seconds);

// The animMap image shown at `seconds`: 0..image_count-1 (0 for a stage that does not animate).
int32_t shader_anim_frame(const ShaderStage* stage, double seconds);

// ---- texture coordinates ------------------------------------------------------------------------

// s' = s * m[0][0] + t * m[1][0] + t[0];  t' = s * m[0][1] + t * m[1][1] + t[1].
struct ShaderTexMatrix {
    float m[2][2];
    float t[2];
};

// The stage's tcMods at `seconds`, composed in the order written, as one matrix (the identity
// when it has none). False when a turb makes them depend on the position: then only
// shader_tcmods_apply gives them.
bool shader_tcmod_matrix(const ShaderStage* stage, double seconds, ShaderTexMatrix* out);
// The same as an OpenGL texture matrix (column-major 4 x 4), for glLoadMatrixf.
void shader_tex_matrix_gl(const ShaderTexMatrix* m, float out[16]);

// tcGen environment: the view direction (from each vertex to view_origin) reflected about the
// normal, r, gives s = 0.5 + r.y / 2, t = 0.5 - r.z / 2.
void shader_tcgen_environment(const float* xyz, const float* normals, int32_t count, const float view_origin[3],
                              float* st_out);
// The stage's tcMods at `seconds` applied to st in place, in the order written.
void shader_tcmods_apply(const ShaderStage* stage, double seconds, const float* xyz, int32_t count, float* st);
// The stage's texture coordinates: its tcGen from the surface's st (base), the environment or
// the vectors, then its tcMods.
void shader_stage_texcoords(const ShaderStage* stage, double seconds, const float* xyz, const float* normals,
                            const float* st, int32_t count, const float view_origin[3], float* st_out);

// ---- colours --------------------------------------------------------------------------------

// The model lighting rgbGen lightingDiffuse uses: each vertex gets ambient, plus directed
// times the cosine to the light when it faces it, each channel cut at 255.
struct ShaderLight {
    float direction[3]; // unit vector towards the light, in model space
    float ambient[3];   // 0..255
    float directed[3];  // 0..255
};

// The stage's colours at `seconds`. rgba: the surface's vertex colours, or null for white;
// light: null draws lightingDiffuse white. The entity's colour (rgbGen and alphaGen entity,
// oneMinusEntity) is white and opaque.
void shader_stage_colors(const ShaderStage* stage, double seconds, const float* normals, const uint8_t* rgba,
                         int32_t count, const ShaderLight* light, uint8_t* out);
// The colour every vertex gets when it is the same for all of them (no vertex colours when
// vertex_colors is false, no lightingDiffuse unless light is null): true and out set; false when
// the colours differ by vertex and shader_stage_colors is needed.
bool shader_stage_uniform_color(const ShaderStage* stage, double seconds, bool vertex_colors,
                                const ShaderLight* light, uint8_t out[4]);

// ---- deformVertexes ---------------------------------------------------------------------------

// wave, normal, bulge and move, in place (st: the surface's texture coordinates, which bulge
// reads; null reads as 0). Autosprites need the view and are the two functions below; they are
// left alone here.
void shader_deform(const ShaderDeform* deform, double seconds, float* xyz, float* normals, const float* st,
                   int32_t count);
// autosprite: every 4 vertices (a quad) rebuilt as a square facing the view, about the quad's
// centre, with the quad's size; left, up and forward are the view's axes in model space. Writes
// xyz in place and normals (-forward), st and triangles (2 per quad) anew, for the first
// count / 4 quads; returns the vertices used (count rounded down to 4).
int32_t shader_autosprite(float* xyz, int32_t count, const float left[3], const float up[3], const float forward[3],
                          float* normals, float* st, int32_t* triangles);
// autosprite2: every quad of 4 vertices (its 2 triangles the 6 indices at 6 * quad) turned about
// its long axis to face the view direction `forward` (model space), in place.
void shader_autosprite2(float* xyz, int32_t count, const int32_t* triangles, int32_t triangle_count,
                        const float forward[3]);
