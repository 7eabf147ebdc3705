// The engine's shader formulas against values worked out by hand: waves at known phases, tcMods
// after known times, the environment map at known normals and views, animMap frames, colours
// and deformed vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/shader_eval.h"
#include "formats/shader_parse.h"

namespace {

constexpr float EPS = 1e-4f;

// The first shader of a script, its stages in the record.
struct Parsed {
    std::string script;
    Shader shader;
    ShaderStage stages[SHADER_MAX_STAGES];
};

const Parsed& parse(Parsed* p, const std::string& script) {
    p->script = script;
    const char* pos = p->script.data();
    EXPECT_TRUE(shader_parse_next(&pos, p->script.data() + p->script.size(), &p->shader, p->stages));
    return *p;
}

ShaderStage stage_of(const std::string& body) {
    Parsed p;
    parse(&p, "s { { map x.tga\n" + body + "\n} }");
    return p.stages[0];
}

ShaderDeform deform_of(const std::string& line) {
    Parsed p;
    parse(&p, "s {\ndeformVertexes " + line + "\n}");
    EXPECT_EQ(p.shader.deform_count, 1);
    return p.shader.deforms[0];
}

ShaderWave wave(ShaderWaveFunc f, float base, float amplitude, float phase, float frequency) {
    return ShaderWave{f, base, amplitude, phase, frequency};
}

} // namespace

TEST(ShaderEval, WavesAtKnownPhases) {
    struct Case {
        const char* name;
        ShaderWave w;
        double seconds;
        float want;
    } cases[] = {
        // The sine table spans a turn over 1023 steps, so a quarter cycle (entry 256) is just past 90 degrees.
        {"sin at 0", wave(SHADER_WAVE_SIN, 0, 1, 0, 1), 0, 0},
        {"sin a quarter on", wave(SHADER_WAVE_SIN, 0, 1, 0, 1), 0.25, 0.9999988f},
        {"sin by phase, base and amplitude", wave(SHADER_WAVE_SIN, 1, 2, 0.25, 1), 0, 2.9999976f},
        {"square first half", wave(SHADER_WAVE_SQUARE, 0, 1, 0, 1), 0.49, 1},
        {"square second half", wave(SHADER_WAVE_SQUARE, 0, 1, 0.5, 0), 0, -1},
        {"triangle at its peak", wave(SHADER_WAVE_TRIANGLE, 0, 1, 0, 2), 0.125, 1},
        {"triangle an eighth on", wave(SHADER_WAVE_TRIANGLE, 0, 1, 0.125, 0), 0, 0.5f},
        {"triangle at its trough", wave(SHADER_WAVE_TRIANGLE, 0, 1, 0.75, 0), 0, -1},
        {"sawtooth", wave(SHADER_WAVE_SAWTOOTH, 0.5, 2, 0, 2.5), 0.1, 1.0f},
        {"inverse sawtooth", wave(SHADER_WAVE_INVERSE_SAWTOOTH, 0, 1, 0, 1), 0.75, 0.25f},
        {"whole cycles wrap", wave(SHADER_WAVE_SAWTOOTH, 0, 1, 0, 1), 7.5, 0.5f},
        {"negative time wraps forwards", wave(SHADER_WAVE_SAWTOOTH, 0, 1, 0, 1), -0.25, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(shader_wave_value(&c.w, c.seconds), c.want, EPS);
    }
    // Noise stays in base +- amplitude, smoothly, and the same for the same time.
    const ShaderWave n = wave(SHADER_WAVE_NOISE, 0.5, 0.25, 0, 3);
    for (double t = 0; t < 5; t += 0.037) {
        const float v = shader_wave_value(&n, t);
        EXPECT_GE(v, 0.25f);
        EXPECT_LE(v, 0.75f);
        EXPECT_EQ(v, shader_wave_value(&n, t));
        EXPECT_LT(std::fabs(shader_wave_value(&n, t + 0.001) - v), 0.01f);
    }
    // Times no float holds still give table values, never an index past the table.
    for (double t : {1e300, -1e300, 1e18, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
        const ShaderWave w = wave(SHADER_WAVE_SIN, 0, 1, 0, 1);
        EXPECT_LE(std::fabs(shader_wave_value(&w, t)), 1.0f);
        EXPECT_LE(std::fabs(shader_noise(static_cast<float>(t), 1, 2, t)), 1.0f);
    }
}

TEST(ShaderEval, ClampTimeHoldsTheClock) {
    Parsed p;
    parse(&p, "s { clampTime 2.5 { map x } }");
    EXPECT_EQ(shader_time(&p.shader, 1), 1);
    EXPECT_EQ(shader_time(&p.shader, 9), 2.5);
    parse(&p, "s { { map x } }");
    EXPECT_EQ(shader_time(&p.shader, 9), 9);
}

TEST(ShaderEval, AnimMapFramesAtKnownTimes) {
    const ShaderStage st = stage_of("animMap 2 a b c");
    struct {
        double seconds;
        int32_t frame;
    } cases[] = {{0, 0}, {0.49, 0}, {0.5, 1}, {1.2, 2}, {1.6, 0}, {-3, 0}, {1e300, 0}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(shader_anim_frame(&st, c.seconds), c.frame) << c.seconds;
    const ShaderStage fast = stage_of("animMap 1e30 a b c");
    const int32_t f = shader_anim_frame(&fast, 12345.678);
    EXPECT_TRUE(f >= 0 && f < 3);
    const ShaderStage still = stage_of("map a");
    EXPECT_EQ(shader_anim_frame(&still, 3.7), 0);
}

TEST(ShaderEval, TcModsAtKnownTimesInTheOrderWritten) {
    struct Case {
        const char* name;
        const char* tcmods;
        double seconds;
        float s, t;       // in
        float want_s, want_t;
    } cases[] = {
        {"scroll after 3 s", "tcMod scroll 0.25 -0.5", 3, 0.5f, 0.5f, 1.25f, 1.0f},
        {"scroll drops whole widths", "tcMod scroll 0.25 0", 5, 0.5f, 0.5f, 0.75f, 0.5f},
        {"scale", "tcMod scale 2 3", 0, 0.25f, 0.5f, 0.5f, 1.5f},
        {"scale then scroll", "tcMod scale 2 2\ntcMod scroll 0.5 0", 1, 0.25f, 0.25f, 1.0f, 0.5f},
        {"scroll then scale", "tcMod scroll 0.5 0\ntcMod scale 2 2", 1, 0.25f, 0.25f, 1.5f, 0.5f},
        // 90 degrees a second for 1 s: a quarter turn about the centre, clockwise on the texture.
        {"rotate a quarter turn", "tcMod rotate 90", 1, 1.0f, 0.5f, 0.5f, 0.0f},
        {"rotate does not move the centre", "tcMod rotate 33", 2.7, 0.5f, 0.5f, 0.5f, 0.5f},
        {"transform", "tcMod transform 0 1 1 0 0.5 0.25", 0, 0.2f, 0.6f, 1.1f, 0.45f},
        // A stretch wave of 2 halves the texture's repeat about the centre.
        {"stretch", "tcMod stretch sin 2 0 0 0", 0, 1.0f, 0.0f, 0.75f, 0.25f},
        {"stretch through 0 leaves it", "tcMod stretch sin 0 0 0 0", 0, 0.3f, 0.7f, 0.3f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShaderStage st = stage_of(c.tcmods);
        float st_in[2] = {c.s, c.t};
        const float xyz[3] = {0, 0, 0};
        shader_tcmods_apply(&st, c.seconds, xyz, 1, st_in);
        EXPECT_NEAR(st_in[0], c.want_s, EPS);
        EXPECT_NEAR(st_in[1], c.want_t, EPS);
        ShaderTexMatrix m;
        ASSERT_TRUE(shader_tcmod_matrix(&st, c.seconds, &m));
        float gl[16];
        shader_tex_matrix_gl(&m, gl);
        // The GL matrix applied to (s, t, 0, 1), column-major.
        EXPECT_NEAR(gl[0] * c.s + gl[4] * c.t + gl[12], c.want_s, EPS);
        EXPECT_NEAR(gl[1] * c.s + gl[5] * c.t + gl[13], c.want_t, EPS);
        EXPECT_EQ(gl[10], 1);
        EXPECT_EQ(gl[15], 1);
    }
}

TEST(ShaderEval, TurbDependsOnThePosition) {
    // A quarter cycle of phase puts every vertex at the sine's top; the position shifts it.
    const ShaderStage st = stage_of("tcMod turb 0 0.1 0.25 0");
    ShaderTexMatrix m;
    EXPECT_FALSE(shader_tcmod_matrix(&st, 0, &m));
    const float xyz[6] = {0, 0, 0, 256, 512, 256}; // the second: (x + z) / 1024 = 0.5 cycle, y / 1024 = 0.5
    float st_coords[4] = {0, 0, 0, 0};
    shader_tcmods_apply(&st, 0, xyz, 2, st_coords);
    EXPECT_NEAR(st_coords[0], 0.1f, EPS);
    EXPECT_NEAR(st_coords[1], 0.1f, EPS);
    EXPECT_NEAR(st_coords[2], -0.1f, EPS);
    EXPECT_NEAR(st_coords[3], -0.1f, EPS);
}

TEST(ShaderEval, EnvironmentMapAtKnownNormalsAndViews) {
    const float r = std::sqrt(0.5f);
    struct Case {
        const char* name;
        float normal[3];
        float eye[3];
        float s, t;
    } cases[] = {
        {"facing the eye along x", {1, 0, 0}, {10, 0, 0}, 0.5f, 0.5f},
        {"seen from above", {0, 0, 1}, {0, 0, 10}, 0.5f, 0.0f},
        {"seen from the side", {0, 1, 0}, {0, 7, 0}, 1.0f, 0.5f},
        {"seen from below", {0, 0, -1}, {0, 0, -3}, 0.5f, 1.0f},
        // The view at 45 degrees to the normal reflects to (r, -r, 0).
        {"oblique", {1, 0, 0}, {5, 5, 0}, 0.5f - 0.5f * r, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float xyz[3] = {0, 0, 0};
        float out[2];
        shader_tcgen_environment(xyz, c.normal, 1, c.eye, out);
        EXPECT_NEAR(out[0], c.s, EPS);
        EXPECT_NEAR(out[1], c.t, EPS);
    }
    // The same through the stage, with a tcMod after it; and the eye on the vertex gives the centre.
    const ShaderStage st = stage_of("tcGen environment\ntcMod scale 2 2");
    const float xyz[6] = {0, 0, 0, 1, 2, 3}, normals[6] = {0, 1, 0, 0, 0, 1}, base[4] = {9, 9, 9, 9};
    const float eye[3] = {1, 2, 3};
    float out[4];
    shader_stage_texcoords(&st, 0, xyz, normals, base, 2, eye, out);
    // The view (1, 2, 3) / sqrt(14) reflected about y is (-1, 2, -3) / sqrt(14), then scaled by 2.
    const float k = 1 / std::sqrt(14.0f);
    EXPECT_NEAR(out[0], 2 * (0.5f + 0.5f * 2 * k), EPS);
    EXPECT_NEAR(out[1], 2 * (0.5f + 0.5f * 3 * k), EPS);
    EXPECT_NEAR(out[2], 1.0f, EPS);
    EXPECT_NEAR(out[3], 1.0f, EPS);
}

TEST(ShaderEval, TcGenBaseAndVector) {
    const float xyz[3] = {2, 3, 4}, normals[3] = {0, 0, 1}, base[2] = {0.25f, 0.75f}, eye[3] = {0, 0, 0};
    float out[2];
    const ShaderStage plain = stage_of(""), vector = stage_of("tcGen vector ( 0.5 0 0 ) ( 0 0 0.25 )");
    shader_stage_texcoords(&plain, 0, xyz, normals, base, 1, eye, out);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.75f);
    shader_stage_texcoords(&vector, 0, xyz, normals, base, 1, eye, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 1.0f);
}

TEST(ShaderEval, ColoursByGenerator) {
    const float normals[6] = {0, 0, 1, 0, 0, -1};
    const uint8_t vertex[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const ShaderLight light{{0, 0, 1}, {50, 60, 200}, {100, 100, 100}};
    struct Case {
        const char* name;
        const char* gens;
        bool use_vertex, use_light;
        uint8_t want[8];
    } cases[] = {
        {"identity", "rgbGen identity", true, true, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"const colour and alpha", "rgbGen const ( 1 0.5 0 )\nalphaGen const 0.5", true, true, {255, 127, 0, 127, 255, 127, 0, 127}},
        // base 0.5 amplitude 1 of a square: 1.5 at 0 s, cut to 1.
        {"wave, clamped", "rgbGen wave square 0.5 1 0 1\nalphaGen wave sawtooth 0 1 0.25 0", true, true,
         {255, 255, 255, 63, 255, 255, 255, 63}},
        {"vertex brings its alpha", "rgbGen vertex", true, true, {10, 20, 30, 40, 50, 60, 70, 80}},
        {"vertex without colours is white", "rgbGen vertex", false, true, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"exact vertex, opaque", "rgbGen exactVertex", true, true, {10, 20, 30, 255, 50, 60, 70, 255}},
        {"one minus vertex", "rgbGen oneMinusVertex\nalphaGen oneMinusVertex", true, true,
         {245, 235, 225, 215, 205, 195, 185, 175}},
        // Facing the light: ambient + directed, cut at 255; facing away: ambient.
        {"lightingDiffuse", "rgbGen lightingDiffuse", true, true, {150, 160, 255, 255, 50, 60, 200, 255}},
        {"lightingDiffuse without a light is white", "rgbGen lightingDiffuse", true, false,
         {255, 255, 255, 255, 255, 255, 255, 255}},
        {"entity and oneMinusEntity are white", "rgbGen oneMinusEntity\nalphaGen entity", true, true,
         {255, 255, 255, 255, 255, 255, 255, 255}},
        {"alphaGen vertex under a constant colour", "rgbGen const ( 0 0 1 )\nalphaGen vertex", true, true,
         {0, 0, 255, 40, 0, 0, 255, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShaderStage st = stage_of(c.gens);
        uint8_t out[8];
        shader_stage_colors(&st, 0, normals, c.use_vertex ? vertex : nullptr, 2, c.use_light ? &light : nullptr, out);
        for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], c.want[i]) << "byte " << i;
        // Where every vertex gets the same colour, the one-colour answer agrees.
        uint8_t one[4];
        if (shader_stage_uniform_color(&st, 0, c.use_vertex, c.use_light ? &light : nullptr, one)) {
            for (int i = 0; i < 8; i++) EXPECT_EQ(one[i % 4], c.want[i]);
        }
    }
    uint8_t one[4];
    const ShaderStage lit = stage_of("rgbGen lightingDiffuse"), vertex_alpha = stage_of("alphaGen vertex");
    EXPECT_FALSE(shader_stage_uniform_color(&lit, 0, false, &light, one));
    EXPECT_FALSE(shader_stage_uniform_color(&vertex_alpha, 0, true, nullptr, one));
    EXPECT_TRUE(shader_stage_uniform_color(&vertex_alpha, 0, false, nullptr, one));
}

TEST(ShaderEval, DeformsAtKnownPoints) {
    struct Case {
        const char* name;
        const char* deform;
        double seconds;
        float xyz[3], normal[3], st[2];
        float want[3];
    } cases[] = {
        // div 100: a vertex at x = 25 is a quarter cycle on, the sine's top.
        {"wave along the normal", "wave 100 sin 0 2 0 1", 0, {25, 0, 0}, {0, 0, 1}, {0, 0}, {25, 0, 2}},
        {"wave without frequency moves every vertex alike", "wave 100 sin 1 0 0 0", 0, {25, 0, 0}, {0, 1, 0}, {0, 0},
         {25, 1, 0}},
        {"move up a square wave", "move 0 0 10 square 0 1 0 1", 0.25, {1, 2, 3}, {1, 0, 0}, {0, 0}, {1, 2, 13}},
        {"move down its second half", "move 0 0 10 square 0 1 0 1", 0.75, {1, 2, 3}, {1, 0, 0}, {0, 0}, {1, 2, -7}},
        // s * width = pi / 2 reaches the sine's top.
        {"bulge along s", "bulge 1 2 0", 0, {0, 0, 0}, {0, 1, 0}, {1.5707964f, 0}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShaderDeform d = deform_of(c.deform);
        float xyz[3] = {c.xyz[0], c.xyz[1], c.xyz[2]}, normal[3] = {c.normal[0], c.normal[1], c.normal[2]};
        shader_deform(&d, c.seconds, xyz, normal, c.st, 1);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(xyz[i], c.want[i], 1e-3f);
    }
    // Normals wobble and stay of unit length; positions stay.
    const ShaderDeform wobble = deform_of("normal 0.5 2");
    float xyz[6] = {1, 2, 3, 40, 50, 60}, normals[6] = {0, 0, 1, 1, 0, 0};
    shader_deform(&wobble, 1.3, xyz, normals, nullptr, 2);
    for (int v = 0; v < 2; v++)
        EXPECT_NEAR(normals[3 * v] * normals[3 * v] + normals[3 * v + 1] * normals[3 * v + 1] +
                        normals[3 * v + 2] * normals[3 * v + 2],
                    1.0f, 1e-4f);
    EXPECT_EQ(xyz[4], 50);
}

TEST(ShaderEval, AutospriteFacesTheView) {
    // A quad of side 2 in the xy plane about (5, 5, 5), seen along -x: it turns to the yz plane.
    float xyz[12] = {4, 4, 5, 6, 4, 5, 6, 6, 5, 4, 6, 5};
    const float left[3] = {0, 1, 0}, up[3] = {0, 0, 1}, forward[3] = {-1, 0, 0};
    float normals[12], st[8];
    int32_t tris[6];
    ASSERT_EQ(shader_autosprite(xyz, 5, left, up, forward, normals, st, tris), 4) << "a fifth vertex is no quad";
    const float r = std::sqrt(2.0f) * 0.707f;
    const float want[12] = {5, 5 + r, 5 + r, 5, 5 - r, 5 + r, 5, 5 - r, 5 - r, 5, 5 + r, 5 - r};
    for (int i = 0; i < 12; i++) EXPECT_NEAR(xyz[i], want[i], EPS) << i;
    const int32_t want_tris[6] = {0, 1, 3, 3, 1, 2};
    for (int i = 0; i < 6; i++) EXPECT_EQ(tris[i], want_tris[i]);
    EXPECT_EQ(normals[0], 1);
    EXPECT_EQ(st[2], 1); // the second corner at (1, 0)
    EXPECT_EQ(st[5], 1); // the third at (1, 1)
}

TEST(ShaderEval, Autosprite2TurnsAboutTheLongAxis) {
    // A 10 x 1 strip along x, lying flat (its width along y), seen along +y: its width turns into z,
    // its ends stay where they were along x.
    float xyz[12] = {0, -0.5f, 0, 10, -0.5f, 0, 10, 0.5f, 0, 0, 0.5f, 0};
    const int32_t tris[6] = {0, 1, 2, 0, 2, 3};
    const float forward[3] = {0, 1, 0};
    shader_autosprite2(xyz, 4, tris, 2, forward);
    for (int v = 0; v < 4; v++) EXPECT_NEAR(xyz[3 * v + 1], 0, EPS) << v;
    EXPECT_NEAR(xyz[0], 0, EPS);
    EXPECT_NEAR(xyz[3], 10, EPS);
    // Which corner of an end goes up follows the end's direction in the triangles: edge 1-2 is
    // written in them, edge 0-3 is not, so the winding is kept.
    const float want_z[4] = {0.5f, -0.5f, 0.5f, -0.5f};
    for (int v = 0; v < 4; v++) EXPECT_NEAR(xyz[3 * v + 2], want_z[v], EPS) << v;
    // With too few triangles for the quad none is read past the end, and no edge is found.
    float again[12] = {0, -0.5f, 0, 10, -0.5f, 0, 10, 0.5f, 0, 0, 0.5f, 0};
    shader_autosprite2(again, 4, tris, 0, forward);
    const float want_again[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int v = 0; v < 4; v++) EXPECT_NEAR(again[3 * v + 2], want_again[v], EPS) << v;
}
