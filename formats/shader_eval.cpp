// The engine's shader formulas: its wave tables, tcMods, environment mapping, colour generators
// and vertex deformations, as functions of a time in seconds.
#include "formats/shader_eval.h"

#include <cmath>
#include <cstring>

namespace {

// Wrapping with TABLE_MASK works only while the size is a power of two.
constexpr int64_t TABLE_SIZE = SHADER_FUNC_TABLE_SIZE;
constexpr int64_t TABLE_MASK = TABLE_SIZE - 1;
constexpr double PI = 3.14159265358979323846;

// (int64) x & mask, the engine's table index, for any x: a value beyond what converts exactly is
// first brought into range with the same remainder, and a value that is not finite gives 0.
int64_t table_index(double x) {
    // The conversion cuts toward zero and the mask then wraps: 1025.7 gives 1, -0.5 gives 0 and
    // -1.0 gives 1023, so time running backwards walks the table backwards.
    if (!std::isfinite(x)) return 0;
    if (std::fabs(x) >= 4.0e18) x = std::fmod(x, static_cast<double>(TABLE_SIZE));
    return static_cast<int64_t>(x) & TABLE_MASK;
}

// Entry 0 and entry 1023 are both a sine of about 0. A quarter of the table, entry 256, is
// therefore about 90.09 degrees, slightly past the peak.
float sin_table(int64_t i) {
    // The engine's table spans a full turn over 1023 steps, not 1024.
    const float degrees = static_cast<float>(i & TABLE_MASK) * 360.0f / static_cast<float>(TABLE_SIZE - 1);
    return static_cast<float>(std::sin(degrees * PI / 180.0f));
}

float lerp(float a, float b, float f) { return a + (b - a) * f; }

// The lattice of the noise: a permutation-like byte and a value in -1..1 per index, both from
// an integer hash, so that nothing is built at start-up.
uint32_t hash32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
// The argument is taken modulo 256, so the lattice repeats every 256 cells on each axis, and a
// neighbour index of 256 wraps to 0 without care from the callers.
int32_t noise_perm(int32_t a) { return static_cast<int32_t>(hash32(static_cast<uint32_t>(a & 255)) & 255); }
// The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 gives 0 to just under 2,
// and the subtraction moves that to -1 up to just under 1.
float noise_value(int32_t i) { return static_cast<float>(hash32(static_cast<uint32_t>(i) + 0x9e3779b9u) >> 8) / 8388608.0f - 1.0f; }
// Each axis is hashed together with the result of the one before it, starting from t. The
// outermost permutation yields 0..255, so there are at most 256 different lattice values.
float noise_at(int32_t x, int32_t y, int32_t z, int32_t t) {
    return noise_value(noise_perm(x + noise_perm(y + noise_perm(z + noise_perm(t)))));
}

// The lattice cell of v (only its index modulo 256 matters) and the fraction into it.
void noise_cell(double v, int32_t* cell, float* fraction) {
    if (!std::isfinite(v)) {
        *cell = 0;
        *fraction = 0;
        return;
    }
    // Rounding down rather than toward zero keeps the fraction counting upward for negative input:
    // -0.25 becomes cell 255 with fraction 0.75. Adding 256 before the cast makes the remainder
    // positive, and 300.5 ends in cell 44.
    const double f = std::floor(v);
    *fraction = static_cast<float>(v - f);
    *cell = static_cast<int32_t>(std::fmod(f, 256.0) + 256.0) & 255;
}

// A NaN fails both comparisons and comes out unchanged; to_byte then makes it 0.
float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
uint8_t to_byte(float v) { return !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v); } // NaN gives 0

// The wave with its phase moved by `offset` cycles.
float wave_at(const ShaderWave* w, double seconds, double offset) {
    // For noise the frequency multiplies phase and offset as well as the time. The table waves
    // below scale only the time, so their phase and offset are whole-cycle fractions whatever the
    // frequency.
    if (w->func == SHADER_WAVE_NOISE)
        return w->base + shader_noise(0, 0, 0, (seconds + w->phase + offset) * w->frequency) * w->amplitude;
    // With phase 0.25 at time 0 the index is 256, near the peak of a sine; base 0.5 and amplitude
    // 0.5 then give about 1.
    const double x = (w->phase + offset + seconds * w->frequency) * TABLE_SIZE;
    return w->base + shader_wave_table(w->func, table_index(x)) * w->amplitude;
}

// The fractional part, kept in 0..1 (0 for what is not finite).
double fraction(double v) {
    // Rounding down means -0.25 becomes 0.75, so a negative scroll speed continues smoothly
    // through 0.
    if (!std::isfinite(v)) return 0;
    return v - std::floor(v);
}

ShaderTexMatrix identity_matrix() { return ShaderTexMatrix{{{1, 0}, {0, 1}}, {0, 0}}; }

// The rotation of tcMod rotate at `seconds`, about (0.5, 0.5).
ShaderTexMatrix rotate_matrix(float degrees_per_second, double seconds) {
    // The angle is negated, then scaled to table entries. At 10 degrees per second, 9 seconds give
    // -90 degrees, which is -256 and wraps to entry 768, a sine of about -1.
    const double degrees = -degrees_per_second * seconds;
    const int64_t i = table_index(degrees * (TABLE_SIZE / 360.0f));
    // A quarter table further on the sine is the cosine; sin_table wraps the sum itself.
    const float s = sin_table(i), c = sin_table(i + TABLE_SIZE / 4);
    // The translation is what is left of (0.5, 0.5) after the rotation, so that point maps to
    // itself at every angle.
    return ShaderTexMatrix{{{c, s}, {-s, c}}, {0.5f - 0.5f * c + 0.5f * s, 0.5f - 0.5f * s - 0.5f * c}};
}

// tcMod stretch: scaled by 1 / wave about (0.5, 0.5). A wave at 0 would scale without bound;
// the texture is then left as it is.
ShaderTexMatrix stretch_matrix(const ShaderWave* wave, double seconds) {
    const float v = wave_at(wave, seconds, 0);
    // The second test also catches a NaN and a wave so small that its reciprocal overflows a
    // float.
    if (v == 0 || !std::isfinite(1.0f / v)) return identity_matrix();
    // A wave of 2 halves the coordinates and shifts them by 0.25, which leaves 0.5 in place.
    const float p = 1.0f / v;
    return ShaderTexMatrix{{{p, 0}, {0, p}}, {0.5f - 0.5f * p, 0.5f - 0.5f * p}};
}

// The affine tcMods as matrices; false for turb.
bool tcmod_as_matrix(const ShaderTcMod* m, double seconds, ShaderTexMatrix* out) {
    switch (m->kind) {
    // The product is reduced to its fraction in double before it becomes a float, so a long
    // running time does not eat the precision of the offset.
    case SHADER_TCMOD_SCROLL:
        *out = ShaderTexMatrix{{{1, 0}, {0, 1}},
                               {static_cast<float>(fraction(m->scroll[0] * seconds)),
                                static_cast<float>(fraction(m->scroll[1] * seconds))}};
        return true;
    case SHADER_TCMOD_SCALE:
        *out = ShaderTexMatrix{{{m->scale[0], 0}, {0, m->scale[1]}}, {0, 0}};
        return true;
    case SHADER_TCMOD_ROTATE:
        *out = rotate_matrix(m->rotate_speed, seconds);
        return true;
    case SHADER_TCMOD_STRETCH:
        *out = stretch_matrix(&m->wave, seconds);
        return true;
    case SHADER_TCMOD_TRANSFORM:
        *out = ShaderTexMatrix{{{m->matrix[0][0], m->matrix[0][1]}, {m->matrix[1][0], m->matrix[1][1]}},
                               {m->translate[0], m->translate[1]}};
        return true;
    // The shift of turb depends on each vertex's position, which no single matrix can express; out
    // is left unwritten.
    case SHADER_TCMOD_TURB:
        break;
    }
    return false;
}

// The point is a row vector: m[0] holds what s adds to both results, m[1] what t adds. Both inputs
// are copied first because st is overwritten in place.
void apply_matrix(const ShaderTexMatrix* m, float* st) {
    const float s = st[0], t = st[1];
    st[0] = s * m->m[0][0] + t * m->m[1][0] + m->t[0];
    st[1] = s * m->m[0][1] + t * m->m[1][1] + m->t[1];
}

// b after a.
ShaderTexMatrix compose(const ShaderTexMatrix& a, const ShaderTexMatrix& b) {
    ShaderTexMatrix c;
    for (int row = 0; row < 2; row++) {
        float v[2] = {a.m[row][0], a.m[row][1]};
        c.m[row][0] = v[0] * b.m[0][0] + v[1] * b.m[1][0];
        c.m[row][1] = v[0] * b.m[0][1] + v[1] * b.m[1][1];
    }
    float t[2] = {a.t[0], a.t[1]};
    apply_matrix(&b, t);
    c.t[0] = t[0];
    c.t[1] = t[1];
    return c;
}

void normalize(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is instead of being divided by zero; the callers rely on this
    // for degenerate input.
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// What a stage's colours are before the vertices are walked: the common part, and which
// channels come per vertex.
struct ColorPlan {
    // Fixed values for all four channels; those whose source is not FIXED are overwritten for each
    // vertex.
    uint8_t rgba[4];
    enum Source : uint8_t { FIXED, VERTEX, ONE_MINUS_VERTEX, DIFFUSE } rgb, alpha;
};

ColorPlan color_plan(const ShaderStage* st, double seconds, bool vertex_colors, const ShaderLight* light) {
    // Opaque white is the starting point, and it stays wherever a generator needs vertex colours
    // or a light that was not given.
    ColorPlan p{{255, 255, 255, 255}, ColorPlan::FIXED, ColorPlan::FIXED};
    switch (st->rgb_gen) {
    case SHADER_RGB_IDENTITY_LIGHTING:
    case SHADER_RGB_IDENTITY:
    // No entity colour reaches this function, so both entity generators keep the same white as
    // identity.
    case SHADER_RGB_ENTITY:
    case SHADER_RGB_ONE_MINUS_ENTITY:
        break;
    case SHADER_RGB_CONST:
        std::memcpy(p.rgba, st->color, 3);
        break;
    case SHADER_RGB_WAVE: {
        // Clamping comes before scaling, and the byte is cut, not rounded: a wave of 1.5 gives
        // 255, 0.5 gives 127 and -0.2 gives 0.
        const uint8_t v = to_byte(255 * clamp01(shader_wave_value(&st->rgb_wave, seconds)));
        p.rgba[0] = p.rgba[1] = p.rgba[2] = v;
        break;
    }
    case SHADER_RGB_VERTEX:
    case SHADER_RGB_EXACT_VERTEX:
        if (vertex_colors) p.rgb = ColorPlan::VERTEX;
        break;
    case SHADER_RGB_ONE_MINUS_VERTEX:
        // Missing vertex colours count as white, hence the inverse is black.
        if (vertex_colors) p.rgb = ColorPlan::ONE_MINUS_VERTEX;
        else p.rgba[0] = p.rgba[1] = p.rgba[2] = 0;
        break;
    case SHADER_RGB_LIGHTING_DIFFUSE:
        if (light) p.rgb = ColorPlan::DIFFUSE;
        break;
    }
    switch (st->alpha_gen) {
    // This applies to rgbGen vertex alone; with exact vertex the alpha stays 255.
    case SHADER_ALPHA_GEN_IDENTITY:
        // Under rgbGen vertex the engine leaves the vertex alpha in place.
        if (st->rgb_gen == SHADER_RGB_VERTEX && vertex_colors) p.alpha = ColorPlan::VERTEX;
        break;
    case SHADER_ALPHA_GEN_CONST:
        p.rgba[3] = st->color[3];
        break;
    case SHADER_ALPHA_GEN_WAVE:
        p.rgba[3] = to_byte(255 * clamp01(shader_wave_value(&st->alpha_wave, seconds)));
        break;
    case SHADER_ALPHA_GEN_VERTEX:
        if (vertex_colors) p.alpha = ColorPlan::VERTEX;
        break;
    case SHADER_ALPHA_GEN_ONE_MINUS_VERTEX:
        if (vertex_colors) p.alpha = ColorPlan::ONE_MINUS_VERTEX;
        else p.rgba[3] = 0;
        break;
    case SHADER_ALPHA_GEN_ENTITY:
    case SHADER_ALPHA_GEN_ONE_MINUS_ENTITY:
        break;
    }
    return p;
}

// Light colours are on the 0..255 scale. Ambient 40 and directed 200 with a normal at 0.5 to the
// light give 140; larger sums stop at 255. A normal facing away, or none at all, leaves the
// ambient part.
void diffuse(const ShaderLight* light, const float* normal, uint8_t* out) {
    const float incoming = normal ? dot(normal, light->direction) : 0;
    for (int c = 0; c < 3; c++)
        out[c] = to_byte(incoming <= 0 ? light->ambient[c] : light->ambient[c] + incoming * light->directed[c]);
}

} // namespace

float shader_wave_table(ShaderWaveFunc func, int64_t index) {
    // Masking lets callers pass any index, including negative ones, and keeps every branch below
    // inside one cycle.
    const int64_t i = index & TABLE_MASK;
    constexpr int64_t quarter = TABLE_SIZE / 4, half = TABLE_SIZE / 2;
    switch (func) {
    case SHADER_WAVE_SIN:
        return sin_table(i);
    case SHADER_WAVE_SQUARE:
        return i < half ? 1.0f : -1.0f;
    // Climbs to 1 over the first quarter, falls back to 0 by the half, and the second half repeats
    // that shape negated. With 1024 entries, 128 gives 0.5, 256 gives 1 and 768 gives -1.
    case SHADER_WAVE_TRIANGLE: {
        const int64_t j = i < half ? i : i - half;
        const float up = j < quarter ? static_cast<float>(j) / quarter : 1.0f - static_cast<float>(j - quarter) / quarter;
        return i < half ? up : -up;
    }
    // Both sawtooths stay within 0..1 instead of swinging around 0: this one runs from 0 to just
    // below 1, the inverse from 1 to just above 0.
    case SHADER_WAVE_SAWTOOTH:
        return static_cast<float>(i) / TABLE_SIZE;
    case SHADER_WAVE_INVERSE_SAWTOOTH:
        return 1.0f - static_cast<float>(i) / TABLE_SIZE;
    // Noise has no table; wave_at branches to shader_noise before it would get here.
    case SHADER_WAVE_NOISE:
        break;
    }
    return 0;
}

// Blends the sixteen lattice values around the point: along x, y and z within each of two time
// layers, then between the layers. At whole-number coordinates all fractions are 0 and the result
// is the lattice value itself.
float shader_noise(float x, float y, float z, double t) {
    int32_t ix, iy, iz, it;
    float fx, fy, fz, ft;
    noise_cell(x, &ix, &fx);
    noise_cell(y, &iy, &fy);
    noise_cell(z, &iz, &fz);
    noise_cell(t, &it, &ft);
    float value[2];
    for (int i = 0; i < 2; i++) {
        const float front = lerp(lerp(noise_at(ix, iy, iz, it + i), noise_at(ix + 1, iy, iz, it + i), fx),
                                 lerp(noise_at(ix, iy + 1, iz, it + i), noise_at(ix + 1, iy + 1, iz, it + i), fx), fy);
        const float back =
            lerp(lerp(noise_at(ix, iy, iz + 1, it + i), noise_at(ix + 1, iy, iz + 1, it + i), fx),
                 lerp(noise_at(ix, iy + 1, iz + 1, it + i), noise_at(ix + 1, iy + 1, iz + 1, it + i), fx), fy);
        value[i] = lerp(front, back, fz);
    }
    return lerp(value[0], value[1], ft);
}

float shader_wave_value(const ShaderWave* wave, double seconds) { return wave_at(wave, seconds, 0); }

// A clamp_time of 0 means no limit. The evaluators below take their seconds as given and do not
// call this, so the caller has to apply it first.
double shader_time(const Shader* shader, double seconds) {
    if (shader->clamp_time != 0 && seconds >= shader->clamp_time) return shader->clamp_time;
    return seconds;
}

int32_t shader_anim_frame(const ShaderStage* stage, double seconds) {
    if (!stage->animated || stage->image_count <= 1) return 0;
    // As the engine counts: whole table lengths of seconds * frequency, so that an animMap keeps
    // step with a wave of the same frequency.
    const double ticks = std::trunc(seconds * stage->anim_frequency * TABLE_SIZE);
    // At frequency 8, 0.3 seconds are 2457 ticks, so 2 whole tables and frame 2; 0.5 seconds make
    // 4, which is frame 1 of a three-image animation.
    const double x = std::floor(ticks / TABLE_SIZE);
    // Negative times hold the first frame.
    if (!std::isfinite(x) || x < 0) return 0;
    // The remainder is taken in double because the count of frames passed may be beyond an int32.
    return static_cast<int32_t>(std::fmod(x, static_cast<double>(stage->image_count)));
}

// Folds the stage's tcMods, in list order, into one matrix. A single turb makes the whole result
// false with an identity matrix, not a partial product; such stages need shader_tcmods_apply on
// their vertices.
bool shader_tcmod_matrix(const ShaderStage* stage, double seconds, ShaderTexMatrix* out) {
    *out = identity_matrix();
    for (int32_t i = 0; i < stage->tcmod_count && i < SHADER_MAX_TCMODS; i++) {
        ShaderTexMatrix m;
        if (!tcmod_as_matrix(&stage->tcmods[i], seconds, &m)) {
            *out = identity_matrix();
            return false;
        }
        *out = compose(*out, m);
    }
    return true;
}

// Column-major layout for a column vector (s, t, 0, 1): elements 0, 4 and 12 produce the new s,
// and 1, 5 and 13 the new t, matching apply_matrix.
void shader_tex_matrix_gl(const ShaderTexMatrix* m, float out[16]) {
    for (int i = 0; i < 16; i++) out[i] = 0;
    out[0] = m->m[0][0];
    out[1] = m->m[0][1];
    out[4] = m->m[1][0];
    out[5] = m->m[1][1];
    out[10] = 1;
    out[12] = m->t[0];
    out[13] = m->t[1];
    out[15] = 1;
}

void shader_tcgen_environment(const float* xyz, const float* normals, int32_t count, const float view_origin[3],
                              float* st_out) {
    for (int64_t i = 0; i < count; i++) {
        const float* v = xyz + 3 * i;
        const float* n = normals + 3 * i;
        float viewer[3] = {view_origin[0] - v[0], view_origin[1] - v[1], view_origin[2] - v[2]};
        // A vertex exactly at the view origin keeps a zero direction and ends up at (0.5, 0.5).
        normalize(viewer);
        const float d = dot(n, viewer);
        // Mirrors the view direction about the normal, which is expected to have unit length. The
        // coordinates come from the y and z parts: a normal and viewer both along +z reflect to
        // (0, 0, 1) and give (0.5, 0).
        const float reflected[3] = {n[0] * 2 * d - viewer[0], n[1] * 2 * d - viewer[1], n[2] * 2 * d - viewer[2]};
        st_out[2 * i] = 0.5f + reflected[1] * 0.5f;
        st_out[2 * i + 1] = 0.5f - reflected[2] * 0.5f;
    }
}

// Works in place, and each tcMod finishes all vertices before the next begins, so the order agrees
// with shader_tcmod_matrix. Positions are read for turb alone.
void shader_tcmods_apply(const ShaderStage* stage, double seconds, const float* xyz, int32_t count, float* st) {
    for (int32_t k = 0; k < stage->tcmod_count && k < SHADER_MAX_TCMODS; k++) {
        const ShaderTcMod* m = &stage->tcmods[k];
        ShaderTexMatrix matrix;
        if (tcmod_as_matrix(m, seconds, &matrix)) {
            for (int64_t i = 0; i < count; i++) apply_matrix(&matrix, st + 2 * i);
            continue;
        }
        // turb: each coordinate wobbles by a sine of the position, an eighth of a cycle per 128
        // units.
        const double now = m->wave.phase + seconds * m->wave.frequency;
        for (int64_t i = 0; i < count; i++) {
            const float* v = xyz + 3 * i;
            // The s wobble follows x + z and the t wobble follows y. A sum of 256 units adds 0.25
            // cycle, or 256 table entries. The wave's function and base play no part here.
            const double s_at = ((v[0] + v[2]) * 1.0 / 128 * 0.125 + now) * TABLE_SIZE;
            const double t_at = (v[1] * 1.0 / 128 * 0.125 + now) * TABLE_SIZE;
            st[2 * i] += sin_table(table_index(s_at)) * m->wave.amplitude;
            st[2 * i + 1] += sin_table(table_index(t_at)) * m->wave.amplitude;
        }
    }
}

// Generates coordinates into st_out, then runs the tcMods over them there. The input st is read
// only for the base generator, normals and view_origin only for the environment one.
void shader_stage_texcoords(const ShaderStage* stage, double seconds, const float* xyz, const float* normals,
                            const float* st, int32_t count, const float view_origin[3], float* st_out) {
    switch (stage->tc_gen) {
    case SHADER_TCGEN_BASE:
        // memmove permits st_out to be st itself; the count test keeps a negative count from
        // turning into a huge size.
        if (count > 0) std::memmove(st_out, st, static_cast<uint64_t>(count) * 2 * sizeof(float));
        break;
    case SHADER_TCGEN_ENVIRONMENT:
        shader_tcgen_environment(xyz, normals, count, view_origin, st_out);
        break;
    case SHADER_TCGEN_VECTOR:
        for (int64_t i = 0; i < count; i++) {
            st_out[2 * i] = dot(xyz + 3 * i, stage->tc_vectors[0]);
            st_out[2 * i + 1] = dot(xyz + 3 * i, stage->tc_vectors[1]);
        }
        break;
    }
    shader_tcmods_apply(stage, seconds, xyz, count, st_out);
}

void shader_stage_colors(const ShaderStage* stage, double seconds, const float* normals, const uint8_t* rgba,
                         int32_t count, const ShaderLight* light, uint8_t* out) {
    // Passing whether rgba exists keeps the plan from choosing a vertex source without it, so v is
    // not read when null.
    const ColorPlan p = color_plan(stage, seconds, rgba != nullptr, light);
    for (int64_t i = 0; i < count; i++) {
        uint8_t* o = out + 4 * i;
        // The fixed colour goes in first and the per-vertex sources then replace their own
        // channels, so rgb and alpha can come from different places.
        std::memcpy(o, p.rgba, 4);
        const uint8_t* v = rgba ? rgba + 4 * i : nullptr;
        if (p.rgb == ColorPlan::VERTEX) std::memcpy(o, v, 3);
        else if (p.rgb == ColorPlan::ONE_MINUS_VERTEX)
            for (int c = 0; c < 3; c++) o[c] = static_cast<uint8_t>(255 - v[c]);
        else if (p.rgb == ColorPlan::DIFFUSE) diffuse(light, normals ? normals + 3 * i : nullptr, o);
        if (p.alpha == ColorPlan::VERTEX) o[3] = v[3];
        else if (p.alpha == ColorPlan::ONE_MINUS_VERTEX) o[3] = static_cast<uint8_t>(255 - v[3]);
    }
}

// Tells whether one colour serves the whole stage. When the answer is false, out still holds the
// plan's fixed values, but some channels vary by vertex and shader_stage_colors is needed.
bool shader_stage_uniform_color(const ShaderStage* stage, double seconds, bool vertex_colors,
                                const ShaderLight* light, uint8_t out[4]) {
    const ColorPlan p = color_plan(stage, seconds, vertex_colors, light);
    std::memcpy(out, p.rgba, 4);
    return p.rgb == ColorPlan::FIXED && p.alpha == ColorPlan::FIXED;
}

void shader_deform(const ShaderDeform* deform, double seconds, float* xyz, float* normals, const float* st,
                   int32_t count) {
    switch (deform->kind) {
    case SHADER_DEFORM_WAVE:
        for (int64_t i = 0; i < count; i++) {
            float* v = xyz + 3 * i;
            const float* n = normals + 3 * i;
            // Without a frequency the engine moves every vertex alike, spread or not.
            const double offset = deform->wave.frequency == 0 ? 0 : (v[0] + v[1] + v[2]) * deform->spread;
            // The offset shifts the phase by position: with a spread of 0.01, a vertex whose
            // coordinates sum to 50 runs half a cycle ahead on a table wave.
            const float scale = wave_at(&deform->wave, seconds, offset);
            for (int c = 0; c < 3; c++) v[c] += n[c] * scale;
        }
        break;
    case SHADER_DEFORM_NORMAL:
        for (int64_t i = 0; i < count; i++) {
            const float* v = xyz + 3 * i;
            float* n = normals + 3 * i;
            const double t = seconds * deform->wave.frequency;
            // The first noise coordinate is moved by 100 per component, so x, y and z of the
            // normal are disturbed differently. Only the wave's frequency and amplitude count
            // here.
            for (int c = 0; c < 3; c++)
                n[c] += deform->wave.amplitude * shader_noise(100.0f * c + v[0] * 0.98f, v[1] * 0.98f, v[2] * 0.98f, t);
            // The disturbed normal no longer has unit length, which the lighting and environment
            // formulas count on.
            normalize(n);
        }
        break;
    case SHADER_DEFORM_BULGE: {
        const double now = seconds * deform->bulge_speed;
        for (int64_t i = 0; i < count; i++) {
            float* v = xyz + 3 * i;
            const float* n = normals + 3 * i;
            const float s = st ? st[2 * i] : 0;
            // The bracket is an angle in radians, converted to table entries: a quarter turn,
            // about 1.571, lands near entry 256, the peak. Without st every vertex has the same
            // angle.
            const double at = static_cast<float>(TABLE_SIZE / (PI * 2)) * (s * deform->bulge_width + now);
            const float scale = sin_table(table_index(at)) * deform->bulge_height;
            for (int c = 0; c < 3; c++) v[c] += n[c] * scale;
        }
        break;
    }
    case SHADER_DEFORM_MOVE: {
        // One wave value serves all vertices, so the shape shifts as a whole and normals are not
        // needed.
        const float scale = wave_at(&deform->wave, seconds, 0);
        for (int64_t i = 0; i < count; i++)
            for (int c = 0; c < 3; c++) xyz[3 * i + c] += deform->move[c] * scale;
        break;
    }
    // These need the view axes and are handled by shader_autosprite and shader_autosprite2.
    case SHADER_DEFORM_AUTOSPRITE:
    case SHADER_DEFORM_AUTOSPRITE2:
        break;
    }
}

// Rebuilds each group of four vertices as a square facing the view and returns the number of
// vertices covered. A count of 10 makes 2 quads and returns 8, leaving the last two untouched. The
// triangles array needs room for 6 indices per quad.
int32_t shader_autosprite(float* xyz, int32_t count, const float left[3], const float up[3], const float forward[3],
                          float* normals, float* st, int32_t* triangles) {
    const int64_t quads = count > 0 ? count / 4 : 0;
    static constexpr float corner_st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static constexpr float corner_sign[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}; // of left, up
    for (int64_t q = 0; q < quads; q++) {
        float* v = xyz + 12 * q;
        float mid[3];
        // The centre and the radius are taken from the old corners, so both must be known before
        // the loop below overwrites them.
        for (int c = 0; c < 3; c++) mid[c] = 0.25f * (v[c] + v[3 + c] + v[6 + c] + v[9 + c]);
        const float delta[3] = {v[0] - mid[0], v[1] - mid[1], v[2] - mid[2]};
        // A square of side 10 has its corners 7.07 from the centre, giving 5. The first corner
        // alone sets the size.
        const float radius = std::sqrt(dot(delta, delta)) * 0.707f; // half the side of a square
        for (int k = 0; k < 4; k++)
            for (int c = 0; c < 3; c++) {
                v[3 * k + c] = mid[c] + (corner_sign[k][0] * left[c] + corner_sign[k][1] * up[c]) * radius;
                normals[12 * q + 3 * k + c] = -forward[c];
            }
        for (int k = 0; k < 4; k++) {
            st[8 * q + 2 * k] = corner_st[k][0];
            st[8 * q + 2 * k + 1] = corner_st[k][1];
        }
        // Two triangles sharing the diagonal between corners 1 and 3.
        static constexpr int32_t quad_triangles[6] = {0, 1, 3, 3, 1, 2};
        for (int k = 0; k < 6; k++) triangles[6 * q + k] = static_cast<int32_t>(4 * q + quad_triangles[k]);
    }
    return static_cast<int32_t>(4 * quads);
}

// Turns each long quad about its own long axis toward the view, keeping the middle and length of
// its two short ends. Positions change in place; the triangles are only read.
void shader_autosprite2(float* xyz, int32_t count, const int32_t* triangles, int32_t triangle_count,
                        const float forward[3]) {
    // All six corner pairs, diagonals included, so the corners may come in any order.
    static constexpr int32_t edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    const int64_t index_count = triangle_count > 0 ? 3 * static_cast<int64_t>(triangle_count) : 0;
    for (int64_t i = 0; i + 3 < count; i += 4) {
        float* v = xyz + 3 * i;
        // The two shortest edges are the quad's ends; the axis runs between their middles.
        int32_t nums[2] = {0, 0};
        float lengths[2] = {3.4e38f, 3.4e38f};
        for (int32_t j = 0; j < 6; j++) {
            const float* a = v + 3 * edges[j][0];
            const float* b = v + 3 * edges[j][1];
            const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            // Squared lengths are enough for comparing. A 10 by 2 quad gives 4 for its ends, 100
            // for its sides and 104 for its diagonals.
            const float l = dot(d, d);
            // Keeps the two smallest in order; on a tie the pair earlier in the table stays ahead.
            if (l < lengths[0]) {
                nums[1] = nums[0];
                lengths[1] = lengths[0];
                nums[0] = j;
                lengths[0] = l;
            } else if (l < lengths[1]) {
                nums[1] = j;
                lengths[1] = l;
            }
        }
        float mid[2][3];
        for (int j = 0; j < 2; j++) {
            const float* a = v + 3 * edges[nums[j]][0];
            const float* b = v + 3 * edges[nums[j]][1];
            for (int c = 0; c < 3; c++) mid[j][c] = 0.5f * (a[c] + b[c]);
        }
        const float major[3] = {mid[1][0] - mid[0][0], mid[1][1] - mid[0][1], mid[1][2] - mid[0][2]};
        // The cross product of axis and view direction is at right angles to both, so ends laid
        // along it show the quad's full width.
        float minor[3] = {major[1] * forward[2] - major[2] * forward[1], major[2] * forward[0] - major[0] * forward[2],
                          major[0] * forward[1] - major[1] * forward[0]};
        // If the axis points straight along the view, this stays zero and each end collapses to
        // its middle.
        normalize(minor);
        // Quad number i / 4 is expected to own six consecutive indices, in the same order as the
        // vertices.
        const int64_t first_index = 6 * (i / 4);
        for (int j = 0; j < 2; j++) {
            const int32_t ea = edges[nums[j]][0], eb = edges[nums[j]][1];
            const float l = 0.5f * std::sqrt(lengths[j]);
            // The edge's direction in the quad's triangles decides which end goes where.
            int k = 0;
            // Looks for the end as a directed pair among the five neighbouring index pairs.
            // Reaching 5 means it was not found in that direction, which flips the sign and keeps
            // the winding consistent.
            for (; k < 5; k++) {
                const int64_t at = first_index + k;
                // The bound is tested before the reads, so a short or empty index list counts as
                // not found.
                if (at + 1 < index_count && triangles[at] == i + ea && triangles[at + 1] == i + eb) break;
            }
            const float sign = k == 5 ? 1.0f : -1.0f;
            float* a = v + 3 * ea;
            float* b = v + 3 * eb;
            for (int c = 0; c < 3; c++) {
                a[c] = mid[j][c] + sign * l * minor[c];
                b[c] = mid[j][c] - sign * l * minor[c];
            }
        }
    }
}
