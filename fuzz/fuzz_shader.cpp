// libFuzzer target: shader scripts through the whole parse (the image lookup's reader and the set
// of a game's shaders), then every effect formula on what was read, over a small surface at
// several times. The fast scan finds every shader where the full parse does and the set reads
// the same records; names lie inside the script or the set's copy, every count stays within its
// array, a name read is found again, and no formula reads or writes outside its arrays.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/shader_eval.h"
#include "formats/shader_parse.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/shader_agreement.h"

static bool fuzz_inside(ShaderText text, const char* start, const char* end) {
    if (!text.start) return text.length == 0;
    return text.start >= start && text.start <= end && text.length <= static_cast<uint64_t>(end - text.start);
}

// A copied name: its bytes readable and a zero after them.
static void fuzz_copied(ShaderText text) {
    if (!text.start) return fuzz_check(text.length == 0);
    fuzz_touch(text.start, text.length + 1);
    fuzz_check(text.start[text.length] == 0);
}

enum { FUZZ_VERTS = 8, FUZZ_TRIS = 4, FUZZ_EVAL_SHADERS = 32 };

// Two quads, as autosprites want them, with normals, coordinates and colours.
struct FuzzSurface {
    float xyz[FUZZ_VERTS * 3];
    float normals[FUZZ_VERTS * 3];
    float st[FUZZ_VERTS * 2];
    uint8_t rgba[FUZZ_VERTS * 4];
    int32_t tris[FUZZ_TRIS * 3];
};

static FuzzSurface fuzz_surface() {
    FuzzSurface s;
    for (int v = 0; v < FUZZ_VERTS; v++) {
        for (int c = 0; c < 3; c++) {
            s.xyz[3 * v + c] = static_cast<float>(((v >> c) & 1) * 16 - 8 + v);
            s.normals[3 * v + c] = c == v % 3 ? 1.0f : 0.0f;
        }
        s.st[2 * v] = static_cast<float>(v & 1);
        s.st[2 * v + 1] = static_cast<float>((v >> 1) & 1);
        for (int c = 0; c < 4; c++) s.rgba[4 * v + c] = static_cast<uint8_t>(v * 31 + c * 7);
    }
    const int32_t quads[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < FUZZ_TRIS * 3; i++) s.tris[i] = quads[i % 6] + 4 * (i / 6);
    return s;
}

static void fuzz_effects(const Shader* shader) {
    static const double times[] = {0, 0.37, 1234.5, -3.25, 1e12};
    const ShaderLight light{{0, 0, 1}, {40, 50, 60}, {200, 210, 220}};
    const float eye[3] = {30, -20, 10}, left[3] = {0, 1, 0}, up[3] = {0, 0, 1}, forward[3] = {1, 0, 0};
    for (double seconds : times) {
        const double t = shader_time(shader, seconds);
        for (int32_t i = 0; i < shader->stage_count; i++) {
            const ShaderStage* st = &shader->stages[i];
            const int32_t frame = shader_anim_frame(st, t);
            fuzz_check(frame >= 0 && (frame == 0 || frame < st->image_count));
            FuzzSurface s = fuzz_surface();
            float st_out[FUZZ_VERTS * 2];
            shader_stage_texcoords(st, t, s.xyz, s.normals, s.st, FUZZ_VERTS, eye, st_out);
            ShaderTexMatrix m;
            float gl[16];
            if (shader_tcmod_matrix(st, t, &m)) shader_tex_matrix_gl(&m, gl);
            uint8_t colors[FUZZ_VERTS * 4], one[4];
            shader_stage_colors(st, t, s.normals, i & 1 ? s.rgba : nullptr, FUZZ_VERTS, i & 2 ? &light : nullptr, colors);
            shader_stage_uniform_color(st, t, i & 1, &light, one);
        }
        for (int32_t i = 0; i < shader->deform_count; i++) {
            FuzzSurface s = fuzz_surface();
            shader_deform(&shader->deforms[i], t, s.xyz, s.normals, s.st, FUZZ_VERTS);
            int32_t tris[FUZZ_VERTS / 4 * 6];
            fuzz_check(shader_autosprite(s.xyz, FUZZ_VERTS - 1, left, up, forward, s.normals, s.st, tris) == 4);
            for (int32_t k = 0; k < 6; k++) fuzz_check(tris[k] >= 0 && tris[k] < 4);
            shader_autosprite2(s.xyz, FUZZ_VERTS, s.tris, FUZZ_TRIS, forward);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    const char* pos = text;
    ShaderEntry entry;
    while (shader_next(&pos, end, &entry)) {
        fuzz_check(pos > text && pos <= end);
        fuzz_check(fuzz_inside(entry.name, text, end) && fuzz_inside(entry.image, text, end));
        fuzz_check(entry.name.start != nullptr);
        if (entry.image.length) fuzz_check(entry.image.start[0] != '$');
        fuzz_touch(entry.name.start, entry.name.length);
        fuzz_touch(entry.image.start, entry.image.length);
    }
    fuzz_check(pos == nullptr || pos <= end);

    // The scan finds every shader where the full parse finds it, and the set, which reads a
    // shader when it is first found, holds the records the full parse reads.
    const std::string disagreement = shader_scan_disagreement(text, size);
    if (!disagreement.empty()) std::fprintf(stderr, "scan and parse disagree: %s\n", disagreement.c_str());
    fuzz_check(disagreement.empty());

    ShaderSet set{};
    ShaderSetAdd added;
    if (!shader_set_add(&set, text, size, &added)) return 0; // out of memory only
    fuzz_check(added.ok && added.count == set.shader_count && added.with_problems <= added.count);
    pos = text;
    Shader parsed;
    ShaderStage parsed_stages[SHADER_MAX_STAGES];
    for (int32_t i = 0; shader_parse_next(&pos, end, &parsed, parsed_stages); i++) {
        const Shader* sh = shader_set_find(&set, parsed.name.start, parsed.name.length);
        fuzz_check(sh != nullptr && sh->name.length == parsed.name.length);
        fuzz_check(sh->stage_count >= 0 && sh->stage_count <= SHADER_MAX_STAGES);
        fuzz_check(sh->deform_count >= 0 && sh->deform_count <= SHADER_MAX_DEFORMS);
        fuzz_check(std::memchr(sh->skipped, 0, SHADER_SKIPPED_BYTES) != nullptr);
        fuzz_copied(sh->name);
        for (int32_t k = 0; k < sh->stage_count; k++) {
            const ShaderStage* st = &sh->stages[k];
            fuzz_check(st->image_count >= 0 && st->image_count <= SHADER_MAX_ANIM_IMAGES);
            fuzz_check(st->tcmod_count >= 0 && st->tcmod_count <= SHADER_MAX_TCMODS);
            fuzz_check((st->image_kind == SHADER_IMAGE_NONE) == (st->image_count == 0));
            for (int32_t n = 0; n < st->image_count; n++) fuzz_copied(st->images[n]);
        }
        char line[256];
        fuzz_check(shader_describe_problems(sh, line, sizeof line) == (sh->dropped || sh->skipped[0]));
        fuzz_check(std::strlen(line) < sizeof line);
        if (i < FUZZ_EVAL_SHADERS) fuzz_effects(sh);
    }
    shader_set_free(&set);
    return 0;
}
