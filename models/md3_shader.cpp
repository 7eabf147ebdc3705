// The shaders of MD3 surfaces: the script's record looked up by name and copied, each stage's
// images read through the image lookup, and one log line for what a shader lost or is not drawn.
#include "models/md3_shader.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/mem.h"
#include "textures/image_cache.h"
#include "textures/image_lookup.h"
#include "textures/shader_lookup.h"

namespace {

enum {
    LOGGED_MAX = 128,       // shaders remembered as logged since md3_shader_log_start
    PROBLEM_LINE_MAX = 512, // bytes of a shader's log line after its name
};

const Shader* logged_shaders[LOGGED_MAX]; // the set's records already logged; the set keeps them
int32_t logged_count = 0;                 // 0..LOGGED_MAX

// True the first time a shader record is seen; past LOGGED_MAX every shader logs again.
bool first_sight(const Shader* shader) {
    for (int32_t i = 0; i < logged_count; i++)
        if (logged_shaders[i] == shader) return false;
    if (logged_count < LOGGED_MAX) logged_shaders[logged_count++] = shader;
    return true;
}

int32_t clamp_count(int32_t n, int32_t most) { return n < 0 ? 0 : n > most ? most : n; }

// A wave changes with time only when it has both a swing and a speed.
bool wave_moves(const ShaderWave& w) { return w.amplitude != 0.0f && w.frequency != 0.0f; }

bool tcmod_moves(const ShaderTcMod& m) {
    switch (m.kind) {
    case SHADER_TCMOD_SCROLL: return m.scroll[0] != 0.0f || m.scroll[1] != 0.0f;
    case SHADER_TCMOD_ROTATE: return m.rotate_speed != 0.0f;
    case SHADER_TCMOD_TURB:
    case SHADER_TCMOD_STRETCH: return wave_moves(m.wave);
    default: return false;
    }
}

bool stage_moves(const ShaderStage& st) {
    if (st.animated && st.image_count > 1 && st.anim_frequency != 0.0f) return true;
    if (st.rgb_gen == SHADER_RGB_WAVE && wave_moves(st.rgb_wave)) return true;
    if (st.alpha_gen == SHADER_ALPHA_GEN_WAVE && wave_moves(st.alpha_wave)) return true;
    for (int32_t i = 0; i < st.tcmod_count; i++)
        if (tcmod_moves(st.tcmods[i])) return true;
    return false;
}

bool deform_moves(const ShaderDeform& d) {
    switch (d.kind) {
    case SHADER_DEFORM_WAVE:
    case SHADER_DEFORM_MOVE: return wave_moves(d.wave);
    case SHADER_DEFORM_NORMAL: return d.wave.amplitude != 0.0f && d.wave.frequency != 0.0f;
    case SHADER_DEFORM_BULGE: return d.bulge_height != 0.0f && d.bulge_speed != 0.0f;
    default: return false; // the autosprites follow the view, not the clock
    }
}

// Each image of a stage that names image files, found as the engine finds a stage's image; one
// that is not there gets the checkerboard, as the engine draws its default image.
void load_stage_images(SurfaceShader* out, int32_t i, const char* folder) {
    const ShaderStage& st = out->stages[i];
    if (st.image_kind != SHADER_IMAGE_FILE) return;
    for (int32_t k = 0; k < st.image_count; k++) {
        Texture* tex = &out->images[i][k];
        tex->keep_alpha = true;
        const ShaderText image = st.images[k];
        // A stage that sets its own sampling shares its texture only with stages that set the same.
        const uint32_t sampling = (st.clamp ? 1u : 0u) | (out->shader.no_mipmaps ? 2u : 0u);
        char path[IMAGE_PATH_MAX];
        if (!image.start || !image.length ||
            !image_lookup_find_logged(folder, image.start, image.length, path, sizeof path) ||
            !image_cache_load(tex, path, sampling))
            load_jpg_texture(tex, "none"); // no file is named "none": the reader's checkerboard
        texture_set_sampling(tex, st.clamp, out->shader.no_mipmaps);
    }
}

// The one line for a shader: what its script lost, and what of it is not drawn here.
void log_problems(const Shader* src, const SurfaceShader* s) {
    char line[PROBLEM_LINE_MAX];
    shader_describe_problems(src, line, sizeof line);
    bool lightmap = false;
    for (int32_t i = 0; i < s->shader.stage_count; i++) lightmap |= s->stages[i].image_kind == SHADER_IMAGE_LIGHTMAP;
    if (lightmap) {
        const size_t n = std::strlen(line);
        std::snprintf(line + n, sizeof line - n, "%s$lightmap stages not drawn (models have no lightmap)",
                      n ? "; " : "");
    }
    if (line[0]) log_printf("shader %s: %s\n", s->name, line);
}

} // namespace

SurfaceShader* md3_shader_load(const char* folder, const char* name, uint64_t length) {
    const Shader* src = shader_lookup(folder, name, length);
    if (!src) return nullptr;
    SurfaceShader* s = static_cast<SurfaceShader*>(mem_calloc(1, sizeof(SurfaceShader)));
    if (!s) {
        log_error("shader %.*s cannot be allocated", static_cast<int>(length < 200 ? length : 200), name);
        return nullptr;
    }
    s->shader = *src;
    s->shader.name = ShaderText{nullptr, 0};
    // The counts are held to the arrays here, so that drawing never checks them again.
    s->shader.stage_count = src->stages ? clamp_count(src->stage_count, SHADER_MAX_STAGES) : 0;
    s->shader.deform_count = clamp_count(src->deform_count, SHADER_MAX_DEFORMS);
    s->shader.stages = s->stages;
    const uint64_t n = src->name.length < sizeof s->name - 1 ? src->name.length : sizeof s->name - 1;
    if (src->name.start && n) std::memcpy(s->name, src->name.start, n);
    s->name[n] = 0;
    s->nodraw = (src->surface_flags & SHADER_SURF_NODRAW) != 0;
    for (int32_t i = 0; i < s->shader.stage_count; i++) {
        ShaderStage& st = s->stages[i];
        st = src->stages[i];
        st.image_count = clamp_count(st.image_count, SHADER_MAX_ANIM_IMAGES);
        st.tcmod_count = clamp_count(st.tcmod_count, SHADER_MAX_TCMODS);
        load_stage_images(s, i, folder);
        for (ShaderText& image : st.images) image = ShaderText{nullptr, 0};
        s->moves |= stage_moves(st);
        s->needs_normals |= st.tc_gen == SHADER_TCGEN_ENVIRONMENT;
    }
    for (int32_t i = 0; i < s->shader.deform_count; i++) {
        const ShaderDeform& d = s->shader.deforms[i];
        s->moves |= deform_moves(d);
        s->needs_normals = true;
        s->autosprite |= d.kind == SHADER_DEFORM_AUTOSPRITE || d.kind == SHADER_DEFORM_AUTOSPRITE2;
    }
    if (first_sight(src)) log_problems(src, s);
    return s;
}

void md3_shader_free(SurfaceShader** shader) {
    if (!*shader) return;
    for (auto& stage : (*shader)->images)
        for (Texture& tex : stage) texture_release(&tex);
    mem_free(*shader);
    *shader = nullptr;
}

void md3_shader_log_start() { logged_count = 0; }

bool md3_shader_moves_at(const SurfaceShader* shader, double seconds) {
    if (!shader->moves || shader->nodraw) return false;
    return shader->shader.clamp_time <= 0.0f || seconds < shader->shader.clamp_time;
}
