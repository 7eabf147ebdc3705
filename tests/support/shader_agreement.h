// The fast scan of a shader script held against the full parse, for the unit tests and the fuzz
// target: the same shaders with the same names, ends and brace losses, and a set filled from the
// script that finds, for each name, exactly the records the full parse reads of its first
// definition. Header-only over formats/, so the fuzz target can use it without the test libraries.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

#include "formats/shader_parse.h"

namespace shader_agreement {

inline bool same_text(ShaderText a, ShaderText b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.start, b.start, a.length) == 0);
}

// Scalars and arrays of them compared as bytes, so that -0 and 0 differ as well.
template <typename T>
bool same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline bool same_wave(const ShaderWave& a, const ShaderWave& b) {
    return a.func == b.func && same(a.base, b.base) && same(a.amplitude, b.amplitude) && same(a.phase, b.phase) &&
           same(a.frequency, b.frequency);
}

inline bool same_stage(const ShaderStage& a, const ShaderStage& b) {
    if (a.image_kind != b.image_kind || a.clamp != b.clamp || a.animated != b.animated || a.detail != b.detail ||
        a.image_count != b.image_count || !same(a.anim_frequency, b.anim_frequency) || a.blend != b.blend ||
        a.src_blend != b.src_blend || a.dst_blend != b.dst_blend || a.alpha_func != b.alpha_func ||
        a.depth_func != b.depth_func || a.depth_write != b.depth_write || a.rgb_gen != b.rgb_gen ||
        a.alpha_gen != b.alpha_gen || !same(a.color, b.color) || !same_wave(a.rgb_wave, b.rgb_wave) ||
        !same_wave(a.alpha_wave, b.alpha_wave) || a.tc_gen != b.tc_gen || !same(a.tc_vectors, b.tc_vectors) ||
        a.tcmod_count != b.tcmod_count)
        return false;
    for (int32_t i = 0; i < a.image_count; i++)
        if (!same_text(a.images[i], b.images[i])) return false;
    for (int32_t i = 0; i < a.tcmod_count; i++) {
        const ShaderTcMod &m = a.tcmods[i], &n = b.tcmods[i];
        if (m.kind != n.kind || !same_wave(m.wave, n.wave) || !same(m.matrix, n.matrix) ||
            !same(m.translate, n.translate) || !same(m.scale, n.scale) || !same(m.scroll, n.scroll) ||
            !same(m.rotate_speed, n.rotate_speed))
            return false;
    }
    return true;
}

// Every field of two shaders alike, names and images by their text.
inline bool same_shader(const Shader& a, const Shader& b) {
    if (!same_text(a.name, b.name) || a.stage_count != b.stage_count || a.deform_count != b.deform_count ||
        a.cull != b.cull || a.sort_explicit != b.sort_explicit || a.polygon_offset != b.polygon_offset ||
        a.no_mipmaps != b.no_mipmaps || a.no_picmip != b.no_picmip || a.sky != b.sky || !same(a.sort, b.sort) ||
        !same(a.clamp_time, b.clamp_time) || a.surface_flags != b.surface_flags || a.dropped != b.dropped ||
        std::strcmp(a.skipped, b.skipped) != 0)
        return false;
    for (int32_t i = 0; i < a.deform_count; i++) {
        const ShaderDeform &d = a.deforms[i], &e = b.deforms[i];
        if (d.kind != e.kind || !same_wave(d.wave, e.wave) || !same(d.spread, e.spread) || !same(d.move, e.move) ||
            !same(d.bulge_width, e.bulge_width) || !same(d.bulge_height, e.bulge_height) ||
            !same(d.bulge_speed, e.bulge_speed))
            return false;
    }
    for (int32_t i = 0; i < a.stage_count; i++)
        if (!same_stage(a.stages[i], b.stages[i])) return false;
    return true;
}

// The set's records name their own copies, each followed by a zero byte.
inline bool copied(const Shader* s) {
    auto terminated = [](ShaderText t) { return t.start && t.start[t.length] == 0; };
    if (!terminated(s->name)) return false;
    for (int32_t i = 0; i < s->stage_count; i++)
        for (int32_t k = 0; k < s->stages[i].image_count; k++)
            if (!terminated(s->stages[i].images[k])) return false;
    return true;
}

enum : uint32_t {
    BRACE_LOSSES = SHADER_DROPPED_UNTERMINATED | SHADER_DROPPED_STAGES | SHADER_DROPPED_BRACES,
};

} // namespace shader_agreement

// "" when the scan and the full parse find the same shaders in [text, text + size) (each name
// and end, and what its braces lose), and a set filled from the text counts them alike and
// finds for each name the records that the full parse reads of its first definition; else what
// differed first, with the number of the shader in the script.
inline std::string shader_scan_disagreement(const char* text, uint64_t size) {
    namespace sa = shader_agreement;
    const char* end = text + size;
    const char* scan = text;
    const char* parse = text;
    int32_t count = 0, broken_braces = 0;
    for (;; count++) {
        const std::string at = "shader " + std::to_string(count) + ": ";
        ShaderSpan span;
        Shader shader;
        ShaderStage stages[SHADER_MAX_STAGES];
        const bool scanned = shader_scan_next(&scan, end, &span, nullptr);
        const bool parsed = shader_parse_next(&parse, end, &shader, stages);
        if (scanned != parsed) return at + (scanned ? "found by the scan alone" : "found by the parse alone");
        if (scan != parse)
            return at + "the scan goes on at byte " + std::to_string(scan - text) + ", the parse at byte " +
                   std::to_string(parse - text);
        if (!scanned) break;
        if (span.name.start != shader.name.start || span.name.length != shader.name.length)
            return at + "the scan names it \"" + std::string(span.name.start, span.name.length) + "\", the parse \"" +
                   std::string(shader.name.start, shader.name.length) + "\"";
        if (span.end != scan || span.body < span.name.start || span.body > span.end)
            return at + "its extent lies outside what the scan passed";
        if (span.dropped != (shader.dropped & sa::BRACE_LOSSES))
            return at + "the scan's brace losses " + std::to_string(span.dropped) + ", the parse's " +
                   std::to_string(shader.dropped & sa::BRACE_LOSSES);
        if (span.dropped) broken_braces++;
    }

    ShaderSet set{};
    ShaderSetAdd added;
    if (!shader_set_add(&set, text, size, &added)) return "the set ran out of memory";
    std::string problem;
    if (added.count != count || set.shader_count != count || added.with_problems != broken_braces)
        problem = "the set counts " + std::to_string(added.count) + " shaders, " +
                  std::to_string(added.with_problems) + " with brace losses; the parse " + std::to_string(count) +
                  ", " + std::to_string(broken_braces);
    // The first find of a name reads the records of its first definition, which the full parse
    // meets first; a later definition finds the same record again.
    std::unordered_set<const Shader*> seen;
    const char* pos = text;
    Shader shader;
    ShaderStage stages[SHADER_MAX_STAGES];
    for (int32_t i = 0; problem.empty() && shader_parse_next(&pos, end, &shader, stages); i++) {
        const std::string at = "shader " + std::to_string(i) + ": ";
        const Shader* found = shader_set_find(&set, shader.name.start, shader.name.length);
        if (!found) problem = at + "not found by its name";
        else if (seen.insert(found).second && !sa::same_shader(*found, shader))
            problem = at + "the set's records differ from the full parse";
        else if (found != shader_set_find(&set, shader.name.start, shader.name.length))
            problem = at + "found again as another record";
        else if (!sa::copied(found))
            problem = at + "its names in the set are not zero-terminated";
    }
    shader_set_free(&set);
    return problem;
}
