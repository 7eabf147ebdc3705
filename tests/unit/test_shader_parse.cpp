// Shader scripts: every keyword into its record, the engine's defaults and sorts, bad input, the
// set of a game's shaders by name, and the image a shader names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/mem.h"
#include "formats/shader_parse.h"
#include "tests/support/shader_agreement.h"

namespace {

// Copies a view out of the script, so the result no longer depends on the script's memory. A view
// with a null start, as for a shader without an image, becomes an empty string; building a
// std::string from a null pointer and a length would not be valid in general.
std::string str(ShaderText t) { return t.start ? std::string(t.start, t.length) : std::string(); }

// (name, image) of every shader in the script.
std::vector<std::pair<std::string, std::string>> shaders(const std::string& script) {
    std::vector<std::pair<std::string, std::string>> out;
    // shader_next moves pos past each shader it reports and returns false when no further one is
    // found, so the loop needs no other state than this pointer.
    const char* pos = script.data();
    ShaderEntry e;
    while (shader_next(&pos, script.data() + script.size(), &e)) out.emplace_back(str(e.name), str(e.image));
    return out;
}

} // namespace

// Compares the whole list of (name, image) pairs for each script, so a missed shader, an extra one
// or a wrong order fails as surely as a wrong image. An empty image in a row means the shader was
// found but none of its stages names an image file.
TEST(ShaderScript, EachShaderYieldsItsFirstStageImage) {
    using List = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::string script;
        List want;
    } cases[] = {
        {"lightmap first",
         "models/p/skin\n{\n\tsurfaceparm nolightmap\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap models/p/skin.tga\n"
         "\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t}\n\t{\n\t\tmap models/p/second.tga\n\t}\n}\n",
         {{"models/p/skin", "models/p/skin.tga"}}},
        {"clampmap in capitals, two shaders",
         "a\n{\n{\nClampMap textures/a.jpg\n}\n}\nb\n{\n{\nmap $whiteimage\n}\n}\n",
         {{"a", "textures/a.jpg"}, {"b", ""}}},
        {"map outside a stage is no image", "a\n{\nmap textures/x.tga\nqer_editorimage y.tga\n}\n", {{"a", ""}}},
        {"comments and quotes",
         "// header\n/* block { map no.tga } */ \"quoted/name\" { { map \"tex/q.tga\" } }", {{"quoted/name", "tex/q.tga"}}},
        {"braces without spaces", "a{{map t.tga}}b{{map u.tga}}", {{"a", "t.tga"}, {"b", "u.tga"}}},
        {"map with nothing after it", "a\n{\n{\nmap\n}\n{\nmap t.tga\n}\n}", {{"a", "t.tga"}}},
        {"unbalanced body runs to the end", "a\n{\n{\nmap t.tga\n", {{"a", "t.tga"}}},
        {"stray closing brace", "}\na { { map t.tga } }", {{"a", "t.tga"}}},
        {"a name with no body", "lonely", {}},
        {"unterminated comment", "a { { map t.tga } } /* b { { map u.tga } }", {{"a", "t.tga"}}},
        {"empty", "", {}},
        {"a broken shader does not stop the next",
         "a { glow 1 2 { map x.tga\ntcMod nonsense 1\nrgbGen wave\n{ } } sort } b { { map u.tga } }",
         {{"a", "x.tga"}, {"b", "u.tga"}}},
        {"animMap gives its first image", "a { { animMap 4 t1.tga t2.tga } }", {{"a", "t1.tga"}}},
        {"an engine image in an animMap is no image", "a { { animMap 4 $whiteimage t2.tga } { map u.tga } }",
         {{"a", "u.tga"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shaders(c.script), c.want);
    }
    // An empty range given as two null pointers must be taken as the end of a script, without
    // reading through either pointer.
    const char* pos = nullptr;
    ShaderEntry e;
    EXPECT_FALSE(shader_next(&pos, nullptr, &e));
}

namespace {

// The first shader of a script, read with views into it (the script must outlive it).
struct Parsed {
    bool found;
    Shader shader;
    ShaderStage stages[SHADER_MAX_STAGES];
};

// Runs the parser once from the start of the script. The names and images in the result still
// point into the caller's string, and found holds the parser's answer, which has to be checked
// before the other fields mean anything.
Parsed parse_first(const std::string& script) {
    Parsed p;
    const char* pos = script.data();
    p.found = shader_parse_next(&pos, script.data() + script.size(), &p.shader, p.stages);
    return p;
}

// The index is not checked against image_count, so a caller reading beyond the first image asserts
// the count before it, as the animMap row does.
std::string image(const ShaderStage& st, int i = 0) { return str(st.images[i]); }

} // namespace

// One row per keyword or rule: the script, then what its first shader must hold.
TEST(ShaderScript, KeywordsDefaultsAndTheEnginesResolutions) {
    using Check = void (*)(const Shader&);
    // The check is a plain function pointer, so the lambdas in the rows capture nothing and see
    // just the parsed shader. A row tests what it names and usually the dropped bits or the
    // skipped list too, to show that nothing else was lost on the way.
    struct Case {
        const char* name;
        std::string script;
        Check check;
    } cases[] = {
        {"defaults of a one-stage shader", "a\n{\n{\nmap x.tga\n}\n}\n",
         [](const Shader& s) {
             EXPECT_EQ(s.cull, SHADER_CULL_FRONT);
             // No sort is written, so it is worked out from the stages: the first stage does not
             // blend, which makes the shader opaque. sort_explicit stays false to tell this apart
             // from a sort given in the script.
             EXPECT_EQ(s.sort, SHADER_SORT_OPAQUE);
             EXPECT_FALSE(s.sort_explicit);
             EXPECT_EQ(s.dropped, 0u);
             EXPECT_STREQ(s.skipped, "");
             const ShaderStage& st = s.stages[0];
             EXPECT_EQ(st.image_kind, SHADER_IMAGE_FILE);
             EXPECT_EQ(image(st), "x.tga");
             EXPECT_FALSE(st.blend || st.clamp || st.animated);
             EXPECT_TRUE(st.depth_write);
             EXPECT_EQ(st.rgb_gen, SHADER_RGB_IDENTITY_LIGHTING);
             EXPECT_EQ(st.alpha_gen, SHADER_ALPHA_GEN_IDENTITY);
             EXPECT_EQ(st.alpha_func, SHADER_ALPHA_ALL);
             EXPECT_EQ(st.depth_func, SHADER_DEPTH_LEQUAL);
             EXPECT_EQ(st.tc_gen, SHADER_TCGEN_BASE);
             EXPECT_EQ(st.tcmod_count, 0);
         }},
        {"stage keywords in capitals, several on one line",
         "A { { CLAMPMAP X.TGA BLENDFUNC GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA ALPHAFUNC GE128 DEPTHFUNC EQUAL DEPTHWRITE\n"
         "RGBGEN CONST ( 1 0.5 0 ) ALPHAGEN CONST 0.25 TCGEN ENVIRONMENT DETAIL } }",
         [](const Shader& s) {
             const ShaderStage& st = s.stages[0];
             EXPECT_TRUE(st.clamp);
             EXPECT_EQ(image(st), "X.TGA");
             EXPECT_TRUE(st.blend);
             EXPECT_EQ(st.src_blend, SHADER_GL_SRC_ALPHA);
             EXPECT_EQ(st.dst_blend, SHADER_GL_ONE_MINUS_SRC_ALPHA);
             EXPECT_EQ(st.alpha_func, SHADER_ALPHA_GE128);
             EXPECT_EQ(st.depth_func, SHADER_DEPTH_EQUAL);
             // Blending alone turns depth writes off, as the blendFunc add stage in the next row
             // shows. The DEPTHWRITE keyword in this stage turns them on again.
             EXPECT_TRUE(st.depth_write);
             EXPECT_EQ(st.rgb_gen, SHADER_RGB_CONST);
             EXPECT_EQ(st.color[0], 255);
             // Colours from 0 to 1 are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is
             // stored as 127. The constant alpha below follows the same rule, 0.25 giving 63.75
             // and so 63.
             EXPECT_EQ(st.color[1], 127);
             EXPECT_EQ(st.color[2], 0);
             EXPECT_EQ(st.alpha_gen, SHADER_ALPHA_GEN_CONST);
             EXPECT_EQ(st.color[3], 63);
             EXPECT_EQ(st.tc_gen, SHADER_TCGEN_ENVIRONMENT);
             EXPECT_TRUE(st.detail);
             EXPECT_EQ(s.sort, SHADER_SORT_SEE_THROUGH); // blended, but writes depth
             EXPECT_EQ(s.dropped, 0u);
             EXPECT_STREQ(s.skipped, "");
         }},
        {"blendFunc names and the default rgbGen they imply",
         "a { { map $whiteimage blendFunc add } { map x blendFunc filter } { map y blendFunc blend }"
         " { map z blendfunc gl_one gl_zero } { map $lightmap } { map $other } }",
         [](const Shader& s) {
             ASSERT_EQ(s.stage_count, 6);
             const ShaderStage* st = s.stages;
             EXPECT_EQ(st[0].image_kind, SHADER_IMAGE_WHITE);
             // The short names stand for pairs of factors: add is GL_ONE GL_ONE, filter is
             // GL_DST_COLOR GL_ZERO, and blend is GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA.
             EXPECT_EQ(st[0].src_blend, SHADER_GL_ONE);
             EXPECT_EQ(st[0].dst_blend, SHADER_GL_ONE);
             EXPECT_FALSE(st[0].depth_write);
             EXPECT_EQ(st[0].rgb_gen, SHADER_RGB_IDENTITY_LIGHTING);
             EXPECT_EQ(st[1].src_blend, SHADER_GL_DST_COLOR);
             EXPECT_EQ(st[1].dst_blend, SHADER_GL_ZERO);
             // No stage here writes an rgbGen, so the default depends on the blend. A filter stage
             // multiplies what is already drawn and gets plain identity, while the add and blend
             // stages get identityLighting.
             EXPECT_EQ(st[1].rgb_gen, SHADER_RGB_IDENTITY);
             EXPECT_EQ(st[2].src_blend, SHADER_GL_SRC_ALPHA);
             EXPECT_EQ(st[2].rgb_gen, SHADER_RGB_IDENTITY_LIGHTING);
             EXPECT_FALSE(st[3].blend) << "GL_ONE GL_ZERO is no blending";
             EXPECT_TRUE(st[3].depth_write);
             EXPECT_EQ(st[4].image_kind, SHADER_IMAGE_LIGHTMAP);
             // $whiteimage and $lightmap have kinds of their own. Another name that starts with a
             // dollar sign is still recorded as an engine image, not as a file to look for.
             EXPECT_EQ(st[5].image_kind, SHADER_IMAGE_ENGINE);
             // The first stage blends and leaves depth unwritten, which gives the first blend
             // sort. The capitals row above differs just in writing depth, and sorts as
             // see-through instead.
             EXPECT_EQ(s.sort, SHADER_SORT_BLEND0);
         }},
        {"animMap",
         "a { { animMap 2.5 f1.tga f2.tga f3.tga } { animMap 1 1 2 3 4 5 6 7 8 9 10\nmap after.tga } }",
         [](const Shader& s) {
             const ShaderStage& st = s.stages[0];
             EXPECT_TRUE(st.animated);
             EXPECT_EQ(st.image_kind, SHADER_IMAGE_FILE);
             EXPECT_FLOAT_EQ(st.anim_frequency, 2.5f);
             // The number after animMap is the frequency and is not counted as an image, so four
             // words on the line leave three frames.
             ASSERT_EQ(st.image_count, 3);
             EXPECT_EQ(image(st, 2), "f3.tga");
             // The second stage's list ends with its line: 8 kept, then a map replaces them.
             EXPECT_EQ(s.stages[1].image_count, 1);
             // A map after an animMap replaces the list instead of adding to it, and has to clear
             // the animated flag along with it, or the stage would go on cycling through a single
             // image.
             EXPECT_FALSE(s.stages[1].animated);
             EXPECT_EQ(image(s.stages[1]), "after.tga");
             // The second animMap lists ten images and eight fit. The bit records that loss and
             // stays set even though the later map throws the whole list away.
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_ANIM_IMAGES));
         }},
        {"rgbGen and alphaGen",
         "a { { map x rgbGen wave triangle 0.5 0.25 0.1 2 alphaGen wave sawtooth 0 1 0 4 }\n"
         "{ map x rgbGen vertex } { map x rgbGen exactVertex alphaGen vertex } { map x rgbGen lightingDiffuse }\n"
         "{ map x rgbGen entity alphaGen entity } { map x rgbGen oneMinusEntity alphaGen oneMinusVertex }\n"
         "{ map x rgbGen identity } { map x rgbGen identityLighting } }",
         [](const Shader& s) {
             ASSERT_EQ(s.stage_count, 8);
             const ShaderStage* st = s.stages;
             EXPECT_EQ(st[0].rgb_gen, SHADER_RGB_WAVE);
             EXPECT_EQ(st[0].rgb_wave.func, SHADER_WAVE_TRIANGLE);
             EXPECT_FLOAT_EQ(st[0].rgb_wave.base, 0.5f);
             EXPECT_FLOAT_EQ(st[0].rgb_wave.amplitude, 0.25f);
             EXPECT_FLOAT_EQ(st[0].rgb_wave.phase, 0.1f);
             EXPECT_FLOAT_EQ(st[0].rgb_wave.frequency, 2);
             EXPECT_EQ(st[0].alpha_gen, SHADER_ALPHA_GEN_WAVE);
             EXPECT_EQ(st[0].alpha_wave.func, SHADER_WAVE_SAWTOOTH);
             EXPECT_EQ(st[1].rgb_gen, SHADER_RGB_VERTEX);
             EXPECT_EQ(st[1].alpha_gen, SHADER_ALPHA_GEN_VERTEX) << "rgbGen vertex brings the vertex alpha";
             EXPECT_EQ(st[2].rgb_gen, SHADER_RGB_EXACT_VERTEX);
             // exactVertex does not bring the vertex alpha along as vertex does, so this stage has
             // to write alphaGen vertex itself to get it.
             EXPECT_EQ(st[2].alpha_gen, SHADER_ALPHA_GEN_VERTEX);
             EXPECT_EQ(st[3].rgb_gen, SHADER_RGB_LIGHTING_DIFFUSE);
             EXPECT_EQ(st[4].rgb_gen, SHADER_RGB_ENTITY);
             EXPECT_EQ(st[4].alpha_gen, SHADER_ALPHA_GEN_ENTITY);
             EXPECT_EQ(st[5].rgb_gen, SHADER_RGB_ONE_MINUS_ENTITY);
             EXPECT_EQ(st[5].alpha_gen, SHADER_ALPHA_GEN_ONE_MINUS_VERTEX);
             EXPECT_EQ(st[6].rgb_gen, SHADER_RGB_IDENTITY);
             EXPECT_EQ(st[7].rgb_gen, SHADER_RGB_IDENTITY_LIGHTING);
         }},
        {"tcMods in the order written, four at most",
         "a { { map x\ntcMod scroll 1 -2\ntcMod SCALE 3 4\ntcMod rotate 90\ntcMod turb 0 0.5 0.25 1\n"
         "tcMod stretch square 1 0.5 0 1\n}\n{ map x\ntcMod stretch sin 1 0.5 0 2 tcMod scale 9 9\n"
         "tcMod transform 1 2 3 4 5 6\n} }",
         [](const Shader& s) {
             const ShaderStage& st = s.stages[0];
             // Five tcMods are written and four fit. The stretch at the end is the one lost, since
             // the earlier ones keep their places, and the order matters because each works on the
             // coordinates left by the one before.
             ASSERT_EQ(st.tcmod_count, 4);
             EXPECT_EQ(st.tcmods[0].kind, SHADER_TCMOD_SCROLL);
             EXPECT_FLOAT_EQ(st.tcmods[0].scroll[1], -2);
             EXPECT_EQ(st.tcmods[1].kind, SHADER_TCMOD_SCALE);
             EXPECT_FLOAT_EQ(st.tcmods[1].scale[0], 3);
             EXPECT_EQ(st.tcmods[2].kind, SHADER_TCMOD_ROTATE);
             EXPECT_FLOAT_EQ(st.tcmods[2].rotate_speed, 90);
             EXPECT_EQ(st.tcmods[3].kind, SHADER_TCMOD_TURB);
             // turb takes four numbers and no wave name: base 0, amplitude 0.5, phase 0.25,
             // frequency 1. A stretch has the name of a wave function in front of its four.
             EXPECT_FLOAT_EQ(st.tcmods[3].wave.amplitude, 0.5f);
             EXPECT_FLOAT_EQ(st.tcmods[3].wave.phase, 0.25f);
             EXPECT_TRUE(s.dropped & SHADER_DROPPED_TCMODS);
             // A tcMod takes its whole line: the scale after the stretch is not read.
             const ShaderStage& second = s.stages[1];
             ASSERT_EQ(second.tcmod_count, 2);
             EXPECT_EQ(second.tcmods[0].kind, SHADER_TCMOD_STRETCH);
             EXPECT_FLOAT_EQ(second.tcmods[0].wave.frequency, 2);
             EXPECT_EQ(second.tcmods[1].kind, SHADER_TCMOD_TRANSFORM);
             // The six numbers fill the matrix row by row and then the translation: 1 2 are row 0,
             // 3 4 row 1, and 5 6 the shift. Reading it column by column would swap the 2 and the
             // 3 checked here.
             EXPECT_FLOAT_EQ(second.tcmods[1].matrix[0][1], 2);
             EXPECT_FLOAT_EQ(second.tcmods[1].matrix[1][0], 3);
             EXPECT_FLOAT_EQ(second.tcmods[1].translate[1], 6);
         }},
        {"cull values", "a { cull twosided }\n",
         [](const Shader& s) { EXPECT_EQ(s.cull, SHADER_CULL_NONE); }},
        {"cull back", "a { Cull Back { map x } }", [](const Shader& s) { EXPECT_EQ(s.cull, SHADER_CULL_BACK); }},
        {"cull disable", "a { cull disable { map x } }", [](const Shader& s) { EXPECT_EQ(s.cull, SHADER_CULL_NONE); }},
        {"deformVertexes, three at most",
         "a {\ndeformVertexes wave 100 sin 0 2 0.5 1\ndeformVertexes normal 0.5 3\ndeformVertexes move 0 0 4 square 1 2 "
         "0 0.5\ndeformVertexes bulge 1 2 3\n{ map x }\n}",
         [](const Shader& s) {
             // Four deforms are written and the first three are kept in order, so the bulge is the
             // one that sets the dropped bit.
             ASSERT_EQ(s.deform_count, 3);
             EXPECT_EQ(s.deforms[0].kind, SHADER_DEFORM_WAVE);
             // The script gives a divisor and the record keeps its inverse: 1 / 100 = 0.01.
             // Evaluation can then multiply a position by the spread instead of dividing.
             EXPECT_FLOAT_EQ(s.deforms[0].spread, 0.01f);
             EXPECT_FLOAT_EQ(s.deforms[0].wave.amplitude, 2);
             EXPECT_EQ(s.deforms[1].kind, SHADER_DEFORM_NORMAL);
             // A normal deform has just an amplitude and a frequency in the script; they are kept
             // in the same wave record that the other deforms use.
             EXPECT_FLOAT_EQ(s.deforms[1].wave.amplitude, 0.5f);
             EXPECT_FLOAT_EQ(s.deforms[1].wave.frequency, 3);
             EXPECT_EQ(s.deforms[2].kind, SHADER_DEFORM_MOVE);
             EXPECT_FLOAT_EQ(s.deforms[2].move[2], 4);
             EXPECT_EQ(s.deforms[2].wave.func, SHADER_WAVE_SQUARE);
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_DEFORMS));
         }},
        {"bulge, autosprites and a div of 0",
         "a {\ndeformVertexes bulge 1 2 3\ndeformVertexes autoSprite2\ndeformVertexes wave 0 sin 0 1 0 1\n}",
         [](const Shader& s) {
             ASSERT_EQ(s.deform_count, 3);
             EXPECT_FLOAT_EQ(s.deforms[0].bulge_speed, 3);
             EXPECT_EQ(s.deforms[1].kind, SHADER_DEFORM_AUTOSPRITE2);
             // A divisor of 0 has no inverse, so the spread becomes a fixed 100 instead of
             // infinity.
             EXPECT_FLOAT_EQ(s.deforms[2].spread, 100);
         }},
        {"sort by name", "a { sort additive { map x } }",
         [](const Shader& s) {
             // The written name decides alone: the stage does not blend, so the default would have
             // been opaque. additive is also a different sort from the one a blendfunc add stage
             // gets by default, which is SHADER_SORT_BLEND0.
             EXPECT_EQ(s.sort, SHADER_SORT_BLEND1);
             EXPECT_TRUE(s.sort_explicit);
         }},
        {"sort by number", "a { sort 6.5 { map x blendfunc add } }", [](const Shader& s) { EXPECT_EQ(s.sort, 6.5f); }},
        {"sort that is no number keeps the default", "a { sort sideways { map x blendfunc add } }",
         [](const Shader& s) {
             // A sort that cannot be read must not count as written, or the shader would be left
             // with a meaningless value. The default is worked out as usual, here from the
             // additive first stage, and the number bit reports the bad word.
             EXPECT_EQ(s.sort, SHADER_SORT_BLEND0);
             EXPECT_FALSE(s.sort_explicit);
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_NUMBER));
         }},
        {"default sort: polygonOffset makes a decal", "a { polygonOffset { map x blendfunc blend } }",
         [](const Shader& s) {
             EXPECT_TRUE(s.polygon_offset);
             // The stage blends, which by itself would sort it with the blended shaders.
             // polygonOffset is looked at before the blending and wins.
             EXPECT_EQ(s.sort, SHADER_SORT_DECAL);
         }},
        {"default sort: a later blend over an opaque first stage stays opaque",
         "a { { map $lightmap } { map x blendfunc filter } }",
         [](const Shader& s) { EXPECT_EQ(s.sort, SHADER_SORT_OPAQUE); }},
        {"default sort: no stages is fog", "a { surfaceparm nodraw }",
         [](const Shader& s) {
             // A body without a single stage sorts as fog. The surfaceparm is still recorded, so a
             // nodraw surface can be recognised by its flag.
             EXPECT_EQ(s.sort, SHADER_SORT_FOG);
             EXPECT_EQ(s.surface_flags, static_cast<uint32_t>(SHADER_SURF_NODRAW));
         }},
        {"skyParms is the environment, and skipped", "a { skyparms env/sky 512 - { map x } }",
         [](const Shader& s) {
             // The keyword has two effects: it marks the shader as sky, which sets the sort
             // although the stage is opaque, and it goes on the skipped list because its arguments
             // are not kept.
             EXPECT_TRUE(s.sky);
             EXPECT_EQ(s.sort, SHADER_SORT_ENVIRONMENT);
             EXPECT_STREQ(s.skipped, "skyparms");
         }},
        {"image flags and surfaceparms",
         "a { nomipmaps surfaceparm trans\nsurfaceparm NoLightmap\nsurfaceparm metalsteps { map x } }",
         [](const Shader& s) {
             // nomipmaps implies nopicmip, so one keyword sets both flags.
             EXPECT_TRUE(s.no_mipmaps && s.no_picmip);
             // The surfaceparm names match in any case, and each known one adds its bit.
             // metalsteps has no bit here, and it is passed over without going on the skipped
             // list.
             EXPECT_EQ(s.surface_flags, static_cast<uint32_t>(SHADER_SURF_TRANS | SHADER_SURF_NOLIGHTMAP));
             EXPECT_STREQ(s.skipped, "");
         }},
        {"editor keywords pass silently, the rest is listed once",
         "a {\nqer_editorimage x.tga\nq3map_surfacelight 100\nfogParms ( 1 1 1 ) 100\nglow 1 2\nGLOW 3\n"
         "deformVertexes text0\n{ map x alphaGen lightingSpecular tcGen lightmap videoMap v.roq }\n"
         "cull sideways\n}",
         [](const Shader& s) {
             // The list keeps the order and the spelling of the first sighting, so GLOW adds
             // nothing after glow. A known keyword with an unknown value is listed together with
             // that value, an unknown keyword by its own word without its arguments. Words
             // starting with qer_ or q3map_ are left out.
             EXPECT_STREQ(s.skipped, "fogParms, glow, deformVertexes text0, alphaGen lightingSpecular, tcGen lightmap, "
                                     "videoMap, cull sideways");
             // An unsupported value leaves the field as if the keyword had not been written: alpha
             // stays identity, and cull sideways below leaves the front culling in place.
             EXPECT_EQ(s.stages[0].alpha_gen, SHADER_ALPHA_GEN_IDENTITY);
             EXPECT_EQ(s.cull, SHADER_CULL_FRONT);
             EXPECT_EQ(s.dropped, 0u);
         }},
        {"a long skipped list is cut",
         "a {\nk_one_aaaaaaaaaaaaaaaaaaaaaaaa\nk_two_bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb_2\nk_two_bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\nk_three_ccccccccccccccccccccccc\n"
         "k_four\nk_five\n}",
         [](const Shader& s) {
             const std::string list = s.skipped;
             EXPECT_LT(list.size(), static_cast<size_t>(SHADER_SKIPPED_BYTES));
             EXPECT_EQ(list.rfind("k_one_", 0), 0u);
             // Whatever does not fit is replaced by three dots at the end, so a reader can tell a
             // cut list from a complete one. The limit above includes the terminating zero, hence
             // the strict comparison.
             EXPECT_EQ(list.substr(list.size() - 3), "...");
         }},
        {"more than 8 stages", [] {
             // Builds ten stages named s0 to s9 and puts a cull after them, so the row tests both
             // the limit and whether the parser finds its way out of the stages it cannot keep.
             std::string script = "a {\n";
             for (int i = 0; i < 10; i++) script += "{ map s" + std::to_string(i) + " }\n";
             return script + "cull none }";
         }(),
         [](const Shader& s) {
             ASSERT_EQ(s.stage_count, SHADER_MAX_STAGES);
             // The last of the eight slots holds s7, so the first eight stages are kept and s8 and
             // s9 are read past without overwriting anything.
             EXPECT_EQ(image(s.stages[7]), "s7");
             EXPECT_EQ(s.cull, SHADER_CULL_NONE) << "what follows the extra stages is still read";
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_STAGES));
         }},
        {"missing arguments keep the defaults",
         "a { cull\n{ map\nblendFunc\nalphaFunc\nrgbGen const 1 1 1\nanimMap 3\ntcMod scroll 1\n} }",
         [](const Shader& s) {
             const ShaderStage& st = s.stages[0];
             EXPECT_EQ(st.image_kind, SHADER_IMAGE_NONE);
             EXPECT_FALSE(st.blend);
             EXPECT_EQ(st.alpha_func, SHADER_ALPHA_ALL);
             EXPECT_EQ(st.rgb_gen, SHADER_RGB_CONST) << "black without its parentheses, as in the engine";
             EXPECT_EQ(st.color[0], 0);
             // scroll needs two numbers and has one. The whole tcMod is left out rather than
             // stored with a made-up second speed, and the argument bit reports it.
             EXPECT_EQ(st.tcmod_count, 0);
             EXPECT_EQ(s.cull, SHADER_CULL_FRONT);
             EXPECT_TRUE(s.dropped & SHADER_DROPPED_ARGUMENT);
         }},
        {"NaN, infinite and huge numbers read as 0",
         "a { { map x\ntcMod scroll nan 1e39\ntcMod scale inf -1e400\nrgbGen wave sin 1e30 0x10 -infinity 2\n} }",
         [](const Shader& s) {
             const ShaderStage& st = s.stages[0];
             ASSERT_EQ(st.tcmod_count, 2);
             // nan, inf and values beyond the range of a float, such as 1e39 and -1e400, become 0,
             // so no later formula has to cope with them. The tcMods themselves are kept, which is
             // why the count is still 2.
             EXPECT_EQ(st.tcmods[0].scroll[0], 0);
             EXPECT_EQ(st.tcmods[0].scroll[1], 0);
             EXPECT_EQ(st.tcmods[1].scale[1], 0);
             // 1e30 is huge but fits a float, so it is kept as written. What counts is whether the
             // value is finite as a float, not its size.
             EXPECT_FLOAT_EQ(st.rgb_wave.base, 1e30f);
             EXPECT_EQ(st.rgb_wave.amplitude, 0) << "0x10 reads as its leading 0, as atof reads it";
             EXPECT_EQ(st.rgb_wave.phase, 0);
             EXPECT_FLOAT_EQ(st.rgb_wave.frequency, 2);
             // The dropped field has one bit for each kind of problem, so several bad numbers
             // leave the same value as one would.
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_NUMBER));
         }},
        {"a braced block inside a stage is passed over",
         "a { { map x { nested { deeper } } blendfunc add } }",
         [](const Shader& s) {
             EXPECT_EQ(s.stage_count, 1);
             // The blendfunc stands after the nested block, so it is found just when the inner
             // braces are matched in pairs. Stopping at the first closing brace would end the
             // stage too early.
             EXPECT_TRUE(s.stages[0].blend);
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_BRACES));
         }},
        {"an unterminated stage ends the shader", "a { cull none { map x blendfunc add",
         [](const Shader& s) {
             // A stage cut off by the end of the text still counts, with everything read up to
             // there.
             EXPECT_EQ(s.stage_count, 1);
             EXPECT_TRUE(s.stages[0].blend);
             EXPECT_EQ(s.cull, SHADER_CULL_NONE);
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_UNTERMINATED));
         }},
        {"arguments on the next line are not arguments", "a { { map\nx.tga } }",
         [](const Shader& s) {
             EXPECT_EQ(s.stages[0].image_kind, SHADER_IMAGE_NONE);
             // The map gets no image because its line ends. The x.tga on the next line is then
             // read as a keyword of its own, and being unknown it lands on the skipped list.
             EXPECT_STREQ(s.skipped, "x.tga");
             EXPECT_EQ(s.dropped, static_cast<uint32_t>(SHADER_DROPPED_ARGUMENT));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse_first(c.script);
        ASSERT_TRUE(p.found);
        // Takes the expected name from the script itself, as the text before the first space, line
        // break or brace. A new row therefore has to start directly with a plain name, without a
        // comment, quotes or leading space.
        EXPECT_EQ(str(p.shader.name), c.script.substr(0, c.script.find_first_of(" \n{")));
        c.check(p.shader);
    }
}

TEST(ShaderScript, ProblemsAreOneLine) {
    const Parsed clean = parse_first("a { { map x } }");
    char line[160];
    EXPECT_FALSE(shader_describe_problems(&clean.shader, line, sizeof line));
    EXPECT_STREQ(line, "");
    // One script with four kinds of problem: two skipped keywords, a nan, a map without an
    // argument and a missing closing brace. The line lists them by kind and not by place, so the
    // missing argument comes before the bad number although the nan stands earlier in the text.
    const Parsed bad = parse_first("a { skyparms - - -\nglow\n{ map x tcMod scroll nan 0 } { map");
    EXPECT_TRUE(shader_describe_problems(&bad.shader, line, sizeof line));
    EXPECT_STREQ(line, "skipped skyparms, glow; a missing argument; a bad number read as 0; no closing brace");
    char tiny[12];
    EXPECT_TRUE(shader_describe_problems(&bad.shader, tiny, sizeof tiny));
    // Twelve bytes hold eleven characters and the terminating zero, so the text is cut in the
    // middle of a word. The result is still true, since it says whether there are problems and not
    // whether they fitted.
    EXPECT_STREQ(tiny, "skipped sky");
}

TEST(ShaderSet, FindsByNameWithoutCaseAcrossScriptsFirstDefinitionWins) {
    ShaderSet set{};
    ShaderSetAdd added;
    {
        // The texts go out of scope: the set keeps its own copy.
        std::string first = "Models/Weapon/Gun\n{\n{\nmap first.tga\n}\n}\nstray words { { animMap 1 a b } }\n"
                            "broken { { blendfunc nonsense\n";
        std::string second = "models/weapon/gun { { map second.tga } }\nother { glow { map o.tga } }";
        ASSERT_TRUE(shader_set_add(&set, first.data(), first.size(), &added));
        // The three are the gun, words and broken. A shader with no closing brace is counted too,
        // because its name and opening brace are there.
        EXPECT_EQ(added.count, 3);
        EXPECT_EQ(added.stray_words, 1) << "'stray' is passed over, 'words' names the shader";
        EXPECT_EQ(added.with_problems, 1) << "the body of 'broken' is never closed";
        // Looked up before the second script is added, so that the pointer can be compared after
        // the set has grown. The 17 is the length of the name, which is passed without relying on
        // a terminating zero.
        const Shader* gun = shader_set_find(&set, "models/weapon/gun", 17);
        ASSERT_NE(gun, nullptr);
        ASSERT_TRUE(shader_set_add(&set, second.data(), second.size(), &added));
        EXPECT_EQ(added.count, 2);
        EXPECT_EQ(added.with_problems, 0) << "the skipped 'glow' is known only once 'other' is found";
        // Three from the first script and two from the second. The second gun is counted although
        // a lookup by name gives the first one.
        EXPECT_EQ(set.shader_count, 5);
        EXPECT_EQ(shader_set_find(&set, "MODELS/weapon/GUN", 17), gun) << "pointers stay valid as scripts are added";
    }
    auto find = [&](const char* name) { return shader_set_find(&set, name, std::strlen(name)); };
    ASSERT_NE(find("models/weapon/gun"), nullptr);
    EXPECT_EQ(str(shader_first_image(find("models/weapon/gun"))), "first.tga");
    // The lookup ignores case, but the record keeps the name as the script spells it.
    EXPECT_EQ(str(find("models/weapon/gun")->name), "Models/Weapon/Gun");
    EXPECT_EQ(find("models/weapon/gun.tga"), find("models/weapon/gun")) << "the extension is tried off";
    EXPECT_EQ(find("models/weapon.x/gun"), nullptr);
    EXPECT_EQ(str(shader_first_image(find("words"))), "a");
    ASSERT_NE(find("other"), nullptr);
    EXPECT_STREQ(find("other")->skipped, "glow");
    EXPECT_TRUE(find("broken")->dropped & SHADER_DROPPED_UNTERMINATED);
    // A name that is merely the beginning of a stored one must not match, so the comparison has to
    // cover the lengths as well as the characters.
    EXPECT_EQ(find("models/weapon/gu"), nullptr);
    EXPECT_EQ(find(""), nullptr);
    shader_set_free(&set);
    EXPECT_EQ(set.shader_count, 0);
    // A freed set behaves as an empty one and can still be searched. Pointers found earlier, such
    // as gun, must not be used from here on.
    EXPECT_EQ(find("other"), nullptr);
}

TEST(ShaderSet, ManyShadersAndEmptyScripts) {
    ShaderSet set{};
    ShaderSetAdd added;
    EXPECT_TRUE(shader_set_add(&set, nullptr, 0, &added));
    EXPECT_EQ(added.count, 0);
    // Neither word is followed by an opening brace, and the brace at the end has no name before
    // it, so there is nothing to add. The call still succeeds: a script without shaders is no
    // error.
    const std::string words = "only words } {";
    EXPECT_TRUE(shader_set_add(&set, words.data(), words.size(), &added));
    EXPECT_EQ(added.count, 0);
    EXPECT_EQ(shader_set_find(&set, "only", 4), nullptr) << "a set of empty scripts finds nothing";
    std::string script;
    for (int i = 0; i < 3000; i++) script += "s" + std::to_string(i) + " { { map i" + std::to_string(i) + " } }\n";
    ASSERT_TRUE(shader_set_add(&set, script.data(), script.size(), &added));
    EXPECT_EQ(added.count, 3000);
    const Shader* early = shader_set_find(&set, "s0", 2);
    ASSERT_NE(early, nullptr);
    // Many more scripts after it move the set's index, never a record found before.
    for (int part = 0; part < 40; part++) {
        std::string more;
        for (int i = 0; i < 100; i++) more += "p" + std::to_string(part) + "_" + std::to_string(i) + " { }\n";
        ASSERT_TRUE(shader_set_add(&set, more.data(), more.size(), &added));
    }
    // 3000 from the first large script and 40 * 100 from the small ones; the two scripts without
    // shaders add nothing.
    EXPECT_EQ(set.shader_count, 7000);
    EXPECT_EQ(shader_set_find(&set, "s0", 2), early);
    EXPECT_EQ(str(early->stages[0].images[0]), "i0");
    // Looks up a sample in capitals, to show that names still match without regard to case once
    // the index has grown, and that each leads to its own record: S7 must give the image i7.
    for (int i = 0; i < 3000; i += 7) {
        const std::string name = "S" + std::to_string(i);
        const Shader* s = shader_set_find(&set, name.data(), name.size());
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(str(s->stages[0].images[0]), "i" + std::to_string(i));
    }
    EXPECT_NE(shader_set_find(&set, "P39_99", 6), nullptr);
    shader_set_free(&set);
}

TEST(ShaderSet, OutOfMemoryLeavesTheSetAsItWas) {
    ShaderSet set{};
    ShaderSetAdd added;
    const std::string one = "a { { map x } }", two = "b { { map y } } c { { map z } }";
    ASSERT_TRUE(shader_set_add(&set, one.data(), one.size(), &added));
    // The count of live blocks with one script in the set. Each failed add has to bring it back to
    // this number, or it has leaked something or freed what the set still needs.
    const uint64_t blocks = mem_live_blocks();
    // Each allocation of the add in turn fails, until the add needs no more than were allowed.
    for (uint64_t n = 1;; n++) {
        // The loop ends by itself when an add succeeds; this bound stops it if an add went on
        // failing however many allocations it was allowed.
        ASSERT_LT(n, 20u);
        mem_fail_nth(n);
        const bool ok = shader_set_add(&set, two.data(), two.size(), &added);
        // Turned off before anything else happens, so that a failure still pending after a
        // successful add cannot hit a later allocation.
        mem_fail_nth(0);
        if (ok) break;
        EXPECT_FALSE(added.ok);
        EXPECT_EQ(mem_live_blocks(), blocks) << n;
        EXPECT_EQ(set.shader_count, 1);
        // Neither count may move on a failure, wherever it strikes: a script is added as a whole,
        // with both its shaders, or not at all.
        EXPECT_EQ(set.part_count, 1);
    }
    EXPECT_EQ(set.shader_count, 3);
    // A find that cannot have memory for the records finds nothing, and the next one reads them.
    const uint64_t before_find = mem_live_blocks();
    // Adding a script notes where its shaders are, and their records are read by a find. That find
    // needs memory of its own, so its first allocation is made to fail here.
    mem_fail_nth(1);
    EXPECT_EQ(shader_set_find(&set, "c", 1), nullptr);
    mem_fail_nth(0);
    EXPECT_EQ(mem_live_blocks(), before_find);
    EXPECT_NE(shader_set_find(&set, "a", 1), nullptr);
    // This is the name whose lookup failed above. Finding it now shows that the failure was not
    // remembered as an absent shader or a finished read.
    const Shader* c = shader_set_find(&set, "c", 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(str(c->stages[0].images[0]), "z");
    shader_set_free(&set);
}

namespace {

// The names the scan finds in a script, in order.
std::vector<std::string> scanned_names(const std::string& script) {
    // Collects names from the scan alone, without parsing a body. The null in the call is the
    // place for the stray word count, which is not wanted here.
    std::vector<std::string> out;
    const char* pos = script.data();
    ShaderSpan span;
    while (shader_scan_next(&pos, script.data() + script.size(), &span, nullptr)) out.push_back(str(span.name));
    return out;
}

} // namespace

// The scan finds each shader where the full parse finds it, and the set then reads the same
// records: one row per way the text can mislead a scan that looks at braces alone.
TEST(ShaderScan, AgreesWithTheFullParse) {
    using namespace std::string_literals;
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        // The length is part of the string, so a row may hold zero bytes. Such a row needs the s
        // suffix on its literal, since one built from a plain character pointer would end at the
        // first zero.
        std::string script;
        Names want;
    } cases[] = {
        {"unterminated stage", "a { cull none { map x.tga", {"a"}},
        {"unterminated body after a closed stage", "a { { map x } sort 3", {"a"}},
        {"unterminated block inside a stage", "a { { map x { { } b { }", {"a"}},
        {"a body that is only its brace", "a {", {"a"}},
        {"braces in quotes", "a { \"}\" { map \"{x}.tga\" } }\"b\"{\"}\"}c{}", {"a", "b", "c"}},
        {"braces in comments",
         "a { // } closes nothing\n { map x /* } } */ } /* { */ }\n// b { }\nc /* { */ { }", {"a", "c"}},
        {"a quote and comment signs inside words are the word's",
         "a { map x\"y z//w v/*u } b { } c { x\"}\" }", {"a", "b", "c"}},
        {"a comment right after a quoted token or a brace", "a {\"q\"// }\n}b{/*}*/}c{\"q\"/*}*/}", {"a", "b", "c"}},
        {"comment and quote signs at the very end", "a { x /", {"a"}},
        {"an open quote runs to the end", "a { \"abc } b { }", {"a"}},
        {"an open comment runs to the end", "a { /* } b { }", {"a"}},
        {"a slash and a star apart", "a { / * } b { */ }", {"a", "b"}},
        {"a name at the end of the file", "a { } b", {"a"}},
        {"a name and its brace at the end of the file", "a{}b{", {"a", "b"}},
        {"a quoted name at the end of the file", "a { } \"b\" {", {"a", "b"}},
        {"an empty quoted name", "\"\" { { map x } }", {""}},
        {"nested stage braces", "a { { map x { nested { deeper } } blendfunc add } { } } b { { } }", {"a", "b"}},
        {"nine stages", "a { {}{}{}{}{}{}{}{}{ { } } cull none } b { }", {"a", "b"}},
        {"stray closing braces", "} } a { } } b { } {", {"a", "b"}},
        {"a brace with no name before it", "{ a } b { } { c } d { }", {"b", "d"}},
        {"CR LF line ends",
         "a\r\n{\r\n\t{\r\n\t\tmap x.tga // }\r\n\t}\r\n}\r\n// c {\r\nb\r\n{\r\n}\r\n", {"a", "b"}},
        {"zero bytes and bytes above 127",
         "a\0{\0{ map \xff\x80.tga }\0}\xe9\xe8 {}"s, {"a", "\xe9\xe8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty answer means that the scan and the full parse agree. The next check is still
        // needed: both could agree on the wrong shaders, so the names are also compared with a
        // list written by hand.
        EXPECT_EQ(shader_scan_disagreement(c.script.data(), c.script.size()), "");
        EXPECT_EQ(scanned_names(c.script), c.want);
    }
    // Every place of a quote and a comment against the sixteen-byte steps of the scan, and the
    // last bytes it reads one at a time.
    for (int pad = 0; pad < 40; pad++) {
        // The filler stands before each quote and comment, so a longer one moves them all, by
        // different amounts. Lengths from 0 to 39 cover more than two steps of sixteen bytes and
        // so each position within a step.
        const std::string fill(pad, 'x');
        const std::string script =
            "a {" + fill + " //}\n" + fill + " \"}\"" + fill + " /*}*/ " + fill + "/x} b { " + fill + "}";
        SCOPED_TRACE(pad);
        EXPECT_EQ(shader_scan_disagreement(script.data(), script.size()), "");
        EXPECT_EQ(scanned_names(script), (Names{"a", "b"}));
    }
}

TEST(ShaderScan, AHugeScriptAgreesToItsLastName) {
    std::string script;
    // Each shader carries an opening brace in a comment and a closing one in a quoted image name.
    // They would cancel out in a plain count, but they stand at different depths, so counting them
    // would still upset where the stages begin and end.
    for (int i = 0; i < 60000; i++)
        script += "models/huge/s" + std::to_string(i) + "\n{\n\t// stage " + std::to_string(i) + " {\n\t{\n\t\tmap " +
                  "\"textures/x}" + std::to_string(i) + ".tga\"\n\t\tblendFunc add\n\t}\n}\n";
    // A quoted token and a comment of 1048576 braces each have to be passed over whole. The name
    // after them stands at the very end of the text and has no body.
    script += "one/long { \"" + std::string(1 << 20, '{') + "\" /* " + std::string(1 << 20, '}') + " */ }\nlast/name";
    EXPECT_EQ(shader_scan_disagreement(script.data(), script.size()), "");
    const char* pos = script.data();
    ShaderSpan span{};
    int32_t stray = 0, count = 0;
    const char* end = script.data() + script.size();
    // The result goes into next and is copied to span on success, so span still holds the last
    // shader found after the call that ends the loop.
    for (ShaderSpan next; shader_scan_next(&pos, end, &next, &stray); count++) span = next;
    // The 60000 from the loop and one/long; last/name is not among them because no brace follows
    // it.
    EXPECT_EQ(count, 60001);
    EXPECT_EQ(str(span.name), "one/long");
    EXPECT_EQ(span.dropped, 0u);
    EXPECT_EQ(stray, 1) << "the name at the end has no body";
}
