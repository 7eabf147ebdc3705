// The model inspector: each engine limit planted at its bound and one past it, the warnings, the
// exact figures of small fixtures, players with their tags, skin sets and animation.cfg, archives
// and folders, the text, the JSON against docs/info-schema.md, and the exit codes of --info.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/mem.h"
#include "inspect/inspect.h"
#include "tests/support/archive_writer.h"
#include "tests/support/format_fixtures.h"
#include "tests/support/json_value.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_models.h"

namespace {

// ---- fixtures -------------------------------------------------------------------------------------

FixtureMd3Counted md3_base() {
    // The surface values are name, frames, vertices, triangles and shaders. With one frame, three
    // vertices, one triangle and no shader this model stays inside the limits, so a test that
    // changes one figure sees the finding that figure causes.
    FixtureMd3Counted m;
    m.tags = {{"tag_a"}};
    m.surfaces = {{"s", 1, 3, 1, {}}};
    return m;
}

// An MD2 of `verts` vertices, `tris` triangles, `frames` frames named by `frame_name` and the
// given skins, with a strip per triangle in its command list.
FixtureMd2 md2_base(int32_t verts = 3, int32_t tris = 1, int32_t frames = 1) {
    // The triangles below use vertices 0, 1 and 2, so `verts` should stay at 3 or more. `frames`
    // may be 0, which leaves the list empty for a test that adds frames with names of its own.
    FixtureMd2 m;
    m.num_vertices = verts;
    m.skin_width = m.skin_height = 8;
    // One texture coordinate is enough because the triangles take index 0 for their three texture
    // corners.
    m.st = {{0, 0}};
    m.tris.assign(static_cast<size_t>(tris), {0, 1, 2, 0, 0, 0});
    // The digits at the end are stripped when frames are grouped, so the frames named here form
    // one group called "frame".
    for (int32_t f = 0; f < frames; f++) m.frames.push_back({{1, 1, 1}, {0, 0, 0}, "frame" + std::to_string(f), {}});
    // A strip is ten words: the count 3, then s, t and vertex index for vertices 0, 1 and 2, with
    // s and t as zero bits. Three vertices in a strip draw one triangle, so the list covers as
    // many triangles as the model has. The gl-commands test cuts the list by this size of ten.
    for (int32_t t = 0; t < tris; t++)
        for (uint32_t w : {3u, 0u, 0u, 0u, 0u, 0u, 1u, 0u, 0u, 2u}) m.glcmds.push_back(w);
    // A count of 0 ends an MD2 command list; without it a reader would look for another strip past
    // the last one.
    m.glcmds.push_back(0);
    return m;
}

// Builds a Quake model with a 4 x 2 skin and one ungrouped frame. `skins` may be 0, which the
// no-skins row uses. A caller that changes the skin's size must resize the pictures too, as
// `mdl_skin_of` does.
FixtureMdl mdl_base(int32_t verts = 3, int32_t tris = 1, int32_t skins = 1) {
    FixtureMdl m;
    m.skin_width = 4;
    m.skin_height = 2;
    m.num_verts = verts;
    // Eight bytes are the 4 x 2 pixels of the skin at one byte each. The leading 0 makes a single
    // picture with no list of intervals.
    for (int32_t i = 0; i < skins; i++) m.skins.push_back({0, {}, {std::vector<uint8_t>(8, 1)}});
    m.st.assign(static_cast<size_t>(verts), {0, 0, 0});
    // The first value marks the triangle as front facing; the other three are its vertex indices.
    m.tris.assign(static_cast<size_t>(tris), {1, 0, 1, 2});
    // The false makes this a single frame, not a group. The "MDL poses" row turns it into a group
    // and copies its one pose as often as it needs.
    m.frames = {{false, {}, {}, {}, {{{}, {}, "frame1", {}}}}};
    return m;
}

// A resolver that finds every name except those holding "missing", and records what it was asked.
struct FakeLookups {
    std::vector<std::string> asked; // "model_path|name"
};

// Decides by the name alone and reads no disk. "missing" is tested before "shader", so a name
// holding both finds nothing. For "models/w/shader_glow" the result is a shader in
// "found/models/w/shader_glow" that draws "found/stage.tga"; a name without either word becomes an
// image under "found/".
void fake_resolve(void* ctx, const char* model_path, const char* name, uint64_t length, InspectLookup* out) {
    // The name comes with a length, so it is copied by that length and not read up to a
    // terminator.
    const std::string n(name, length);
    static_cast<FakeLookups*>(ctx)->asked.push_back(std::string(model_path) + "|" + n);
    // Returns with `out` untouched, so the caller must have set it to "nothing found" before the
    // call. The question has been recorded by then, and tests on `asked` see missing names too.
    if (n.find("missing") != std::string::npos) return;
    out->kind = n.find("shader") != std::string::npos ? INSPECT_SHADER : INSPECT_IMAGE;
    std::snprintf(out->path, sizeof out->path, "found/%s", n.c_str());
    if (out->kind == INSPECT_SHADER) std::snprintf(out->image, sizeof out->image, "found/stage.tga");
}

// Ignores its context and the model's path, which is why a test can install it with a null
// context.
bool fake_palette(void*, const char*, char* out, uint64_t size) {
    std::snprintf(out, static_cast<size_t>(size), "gfx/palette.lmp");
    return true;
}

// Owns one report and frees it at the end of the scope, also when an ASSERT leaves the test early.
// Copying is deleted because two owners would free the same blocks. The default constructor leaves
// a zeroed report, which the tests on disk files pass to `inspect_path` or `inspect_player_folder`
// to fill.
struct Inspected {
    InspectReport r{};
    Inspected() = default;
    Inspected(const std::string& name, const Bytes& bytes, const InspectHooks* hooks = nullptr) {
        // Callers pass a temporary name and temporary bytes and read the report after both are
        // gone, so the report must not point into either.
        inspect_model_bytes(name.c_str(), bytes.data(), bytes.size(), hooks, &r);
    }
    ~Inspected() { inspect_report_free(&r); }
    Inspected(const Inspected&) = delete;
    Inspected& operator=(const Inspected&) = delete;

    // Collects the checks whose rule is exactly `name`, in the report's order. The pointers lead
    // into the report and are good only while this object lives. An empty result means the rule
    // did not fire.
    std::vector<const InspectCheck*> rule(const std::string& name) const {
        std::vector<const InspectCheck*> found;
        for (int32_t i = 0; i < r.check_count; i++)
            if (name == r.checks[i].rule) found.push_back(&r.checks[i]);
        return found;
    }
    std::string text() const {
        InspectText t{};
        inspect_write_text(&r, &t);
        // The buffer's pointer can be null when nothing was written, and a std::string must not be
        // built from null. The text is copied here because the buffer is freed before the return.
        std::string s(t.data ? t.data : "");
        inspect_text_free(&t);
        return s;
    }
    std::string json() const {
        InspectText t{};
        // The 1 is the number of reports: the writer takes an array, and a single report is an
        // array of one. The result is still the whole document, with its "reports" list.
        inspect_write_json(&r, 1, &t);
        std::string s(t.data ? t.data : "");
        inspect_text_free(&t);
        return s;
    }
};

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// ---- the engines' limits --------------------------------------------------------------------------

struct Planted {
    // Shown only in a failure's trace. It tells apart rows that share a rule, such as the shader
    // name and tag name rows, which both fire MAX_QPATH.
    const char* label;
    // Called twice for a row, with `at` and then with `past`. Holding a function instead of
    // finished bytes means the large models are built only while their row runs.
    std::function<Bytes(int32_t)> make; // the file with the figure set to its argument
    const char* name;                   // the file's name (its extension matters)
    // `past` is the figure that must fire, which need not be the larger one: the no-frames row
    // goes from 1 down to 0 and the surface-frames row from 2 to 1. The tag axis row goes from 9
    // to 11 thousandths and leaves out the boundary itself.
    int32_t at, past;                   // the figure at the limit, and one past it
    const char* rule;
    // Compared with "error" to choose the expected enum value, so other text counts as a warning.
    // It is also the first word of the expected text line.
    const char* severity;               // "error" or "warning"
    const char* message;                // the check's text past the limit
};

// Applies one change to `md3_base` and serializes the result. The change is called before the
// return, so a lambda may hold references to the caller's variables.
Bytes md3_with(const std::function<void(FixtureMd3Counted&)>& change) {
    FixtureMd3Counted m = md3_base();
    change(m);
    return fixture_md3(m);
}

// Resizes the picture along with the skin, so the file's length still agrees with its header and
// only the size itself is in question. A width of 9 and a height of 2 give 18 bytes.
Bytes mdl_skin_of(int32_t width, int32_t height) {
    FixtureMdl m = mdl_base();
    m.skin_width = width;
    m.skin_height = height;
    m.skins[0].pictures[0].assign(static_cast<size_t>(width * height), 1);
    return fixture_mdl(m);
}

// Replaces the base tag with `n` tags of distinct names: 17 gives "tag_0" to "tag_16", one more
// than the limit.
Bytes tags_of(int32_t n) {
    return md3_with([n](FixtureMd3Counted& m) {
        m.tags.clear();
        for (int32_t i = 0; i < n; i++) m.tags.push_back({"tag_" + std::to_string(i)});
    });
}

// A row passes when its own rule is silent at `at` and fires exactly once at `past`; other rules
// may fire as well. Where a change would set off a neighbouring rule, some rows move both figures:
// "MD3 frames" gives the surface the model's new count, because a difference between the two is a
// surface-frames warning. To add a limit, add a row with the message exactly as the inspector
// words it.
const Planted planted[] = {
    {"MD3 version", [](int32_t v) { return md3_with([v](FixtureMd3Counted& m) { m.version = v; }); }, "m.md3", 15, 16,
     "MD3_VERSION", "error", "version 16; the renderer reads version 15 only"},
    {"MD3 no frames", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.frames = n; m.tags.clear(); }); }, "m.md3",
     1, 0, "no-frames", "error", "has no frames; the renderer refuses it"},
    {"MD3 frames", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.frames = m.surfaces[0].frames = n; }); },
     "m.md3", 1024, 1025, "MD3_MAX_FRAMES", "error", "1025 frames; the limit is 1024"},
    {"MD3 tags", tags_of, "m.md3", 16, 17, "MD3_MAX_TAGS", "error", "17 tags per frame; the limit is 16"},
    {"MD3 surfaces", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.surfaces.assign(static_cast<size_t>(n), m.surfaces[0]); }); },
     "m.md3", 32, 33, "MD3_MAX_SURFACES", "error", "33 surfaces; the limit is 32"},
    {"MD3 vertices", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.surfaces[0].verts = n; }); }, "m.md3", 4096,
     4097, "MD3_MAX_VERTS", "error", "surface s has 4097 vertices; the limit is 4096"},
    {"MD3 triangles", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.surfaces[0].tris = n; }); }, "m.md3", 8192,
     8193, "MD3_MAX_TRIANGLES", "error", "surface s has 8193 triangles; the limit is 8192"},
    {"MD3 shaders", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.surfaces[0].shaders.assign(static_cast<size_t>(n), "x"); }); },
     "m.md3", 256, 257, "MD3_MAX_SHADERS", "error", "surface s has 257 shaders; the limit is 256"},
    {"renderer vertices", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.surfaces[0].verts = n; }); }, "m.md3",
     999, 1000, "SHADER_MAX_VERTEXES", "error", "surface s has 1000 vertices; the renderer refuses the model above 999"},
    {"renderer indices", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.surfaces[0].tris = n; }); }, "m.md3",
     1999, 2000, "SHADER_MAX_INDEXES", "error", "surface s has 2000 triangles; the renderer refuses the model above 1999"},
    {"shader name", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.surfaces[0].shaders = {repeat('a', n)}; }); },
     "m.md3", 63, 64, "MAX_QPATH", "error",
     "shader name aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa... is 64 bytes; names must stay under 64"},
    {"tag name", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.tags = {{repeat('t', n)}}; }); }, "m.md3", 63,
     64, "MAX_QPATH", "error", "tag name tttttttttttttttttttttttttttttttttttttttt... is 64 bytes; names must stay under 64"},
    {"MD2 version", [](int32_t v) { FixtureMd2 m = md2_base(); m.version = v; return fixture_md2(m); }, "m.md2", 8, 9,
     "ALIAS_VERSION", "error", "version 9; the game reads version 8 only"},
    {"MD2 vertices", [](int32_t n) { return fixture_md2(md2_base(n)); }, "m.md2", 2048, 2049, "MAX_VERTS", "error",
     "2049 vertices; the limit is 2048"},
    {"MD2 triangles", [](int32_t n) { return fixture_md2(md2_base(3, n)); }, "m.md2", 4096, 4097, "MAX_TRIANGLES",
     "error", "4097 triangles; the limit is 4096"},
    {"MD2 frames", [](int32_t n) { return fixture_md2(md2_base(3, 1, n)); }, "m.md2", 512, 513, "MAX_FRAMES", "error",
     "513 frames; the limit is 512"},
    {"MD2 skins", [](int32_t n) { FixtureMd2 m = md2_base(); m.skins.assign(static_cast<size_t>(n), "s.pcx"); return fixture_md2(m); },
     "m.md2", 32, 33, "MAX_MD2SKINS", "error", "33 skins; the limit is 32"},
    {"MD2 skin name", [](int32_t n) { FixtureMd2 m = md2_base(); m.skins = {repeat('k', n)}; return fixture_md2(m); },
     "m.md2", 63, 64, "MAX_SKINNAME", "error",
     "skin 0 name kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk... fills its 64 bytes with no end"},
    {"MD2 skin height", [](int32_t n) { FixtureMd2 m = md2_base(); m.skin_height = n; return fixture_md2(m); }, "m.md2",
     480, 481, "MAX_LBM_HEIGHT", "error", "skin height 481; the game refuses skins taller than 480"},
    {"MDL version", [](int32_t v) { FixtureMdl m = mdl_base(); m.version = v; return fixture_mdl(m); }, "m.mdl", 6, 7,
     "ALIAS_VERSION", "error", "version 7; the game reads version 6 only"},
    {"MDL vertices", [](int32_t n) { return fixture_mdl(mdl_base(n)); }, "m.mdl", 1024, 1025, "MAXALIASVERTS", "error",
     "1025 vertices; the limit is 1024"},
    {"MDL triangles", [](int32_t n) { return fixture_mdl(mdl_base(3, n)); }, "m.mdl", 2048, 2049, "MAXALIASTRIS",
     "error", "2049 triangles; the limit is 2048"},
    {"MDL poses", [](int32_t n) {
         // Makes the one frame a group and fills it with `n` copies of its pose. The interval list
         // must have as many entries as the group has poses. The poses are what the limit counts:
         // one entry with 257 poses is past 256.
         FixtureMdl m = mdl_base();
         m.frames[0].group = true;
         m.frames[0].frames.assign(static_cast<size_t>(n), m.frames[0].frames[0]);
         m.frames[0].intervals.assign(static_cast<size_t>(n), 0.1f);
         return fixture_mdl(m);
     },
     "m.mdl", 256, 257, "MAXALIASFRAMES", "error", "257 frames (each frame of a group counts); the limit is 256"},
    {"MDL skins", [](int32_t n) { return fixture_mdl(mdl_base(3, 1, n)); }, "m.mdl", 32, 33, "MAX_SKINS", "error",
     "33 skins; the limit is 32"},
    {"MDL no skins", [](int32_t n) { return fixture_mdl(mdl_base(3, 1, n)); }, "m.mdl", 1, 0, "no-skins", "error",
     "has no skins; the game refuses it"},
    {"MDL skin width", [](int32_t w) { return mdl_skin_of(w, 2); }, "m.mdl", 8, 9, "skin-width", "error",
     "skin width 9 is not a multiple of 4; the loader refuses it"},
    {"MDL skin height", [](int32_t h) { return mdl_skin_of(4, h); }, "m.mdl", 480, 481, "MAX_LBM_HEIGHT", "error",
     "skin height 481; the game refuses skins taller than 480"},
    {"tag axis length", [](int32_t thousandths) {
         // Sets the diagonal component of axis 1, which makes the axis that long: 11 gives 1 +
         // 11/1000 = 1.011 and a warning, 9 gives 1.009 and none.
         return md3_with([thousandths](FixtureMd3Counted& m) { m.tags[0].axis[1][1] = 1.0f + thousandths / 1000.0f; });
     },
     "m.md3", 9, 11, "tag-axes", "warning", "tag tag_a axis 1 is 1.011 long in frame 0; the axes should be of unit length"},
    {"surface frames", [](int32_t n) { return md3_with([n](FixtureMd3Counted& m) { m.frames = 2; m.surfaces[0].frames = n; }); },
     "m.md3", 2, 1, "surface-frames", "warning",
     "surface s has a frame count of 1, the model 2; every surface should have the model's"},
};

// Runs the table. For each row it builds the file twice, at the limit and past it, and checks the
// finding both in the report and in the written text.
TEST(InspectLimits, EachRuleHoldsAtItsLimitAndFiresOnePastIt) {
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.label);
        const Inspected at(p.name, p.make(p.at));
        // Looks at the row's own rule only. A surface of 4096 vertices is within MD3_MAX_VERTS but
        // already past the renderer's 999, so asking for a report without errors would fail here.
        EXPECT_EQ(at.rule(p.rule).size(), 0u) << at.text();
        const Inspected past(p.name, p.make(p.past));
        const auto found = past.rule(p.rule);
        // Exactly one finding: a rule that fires twice for one figure fails as well. The assert
        // also guards the reads of `found[0]` below, and leaves the test at the first row that
        // breaks it.
        ASSERT_EQ(found.size(), 1u) << past.text();
        EXPECT_STREQ(found[0]->message, p.message);
        EXPECT_EQ(found[0]->severity, std::string(p.severity) == "error" ? INSPECT_ERROR : INSPECT_WARNING);
        EXPECT_NE(found[0]->source, nullptr);
        // The text line names the severity, the rule and the source.
        EXPECT_NE(past.text().find(std::string(p.severity) + " " + p.rule + ": " + p.message + " [" + found[0]->source + "]"),
                  std::string::npos)
            << past.text();
    }
}

TEST(InspectLimits, FiguresAndLimitsAreTheNumbersTheMessageNames) {
    // 5000 vertices break two limits at once, the format's 4096 and the renderer's 999, so the
    // same figure must appear in two checks with two different limits.
    const Inspected past("m.md3", md3_with([](FixtureMd3Counted& m) { m.surfaces[0].verts = 5000; }));
    const auto verts = past.rule("MD3_MAX_VERTS"), renderer = past.rule("SHADER_MAX_VERTEXES");
    ASSERT_EQ(verts.size(), 1u);
    ASSERT_EQ(renderer.size(), 1u);
    EXPECT_TRUE(verts[0]->has_figure);
    EXPECT_EQ(verts[0]->figure, 5000);
    EXPECT_EQ(verts[0]->limit, 4096);
    EXPECT_EQ(renderer[0]->limit, 999);
    EXPECT_STREQ(verts[0]->source, "ioquake3 code/qcommon/qfiles.h");
    // One error for each of the two limits; neither check hides the other.
    EXPECT_EQ(past.r.errors, 2);
}

// ---- the contents of small files ------------------------------------------------------------------

TEST(InspectContents, Md3FramesTagsSurfacesAndWhereTheirShadersLead) {
    FakeLookups lookups;
    // The first member is the context that `fake_resolve` gets back as `ctx`; the last is the
    // palette hook, unused by an MD3.
    const InspectHooks hooks{&lookups, fake_resolve, nullptr, nullptr, nullptr};
    FixtureMd3Counted m;
    // The surfaces below also have 3 frames, because a count that differs from the model's would
    // add a warning to the one expected.
    m.frames = 3;
    m.tags = {{"tag_weapon"}, {"tag_flash"}};
    // One name for each answer the resolver can give: an image, a shader, nothing, and an empty
    // name that is not asked about.
    m.surfaces = {{"barrel", 3, 4, 2, {"models/w/barrel", "models/w/shader_glow"}},
                  {"grip", 3, 3, 1, {"models/w/missing_grip", ""}}};
    // The text further down gives 1696 bytes. That is the header of 108, 3 frames of 56 and 3 x 2
    // tags of 112, together 948, then 396 for "barrel" and 352 for "grip". A surface is 108, plus
    // 68 a shader, 12 a triangle, 8 a texture coordinate and 8 a vertex in each frame: for
    // "barrel" 108 + 136 + 24 + 32 + 96.
    const Inspected r("models/w/gun.md3", fixture_md3(m), &hooks);
    ASSERT_EQ(r.r.kind, INSPECT_KIND_MD3);
    const Md3Model* model = r.r.md3->model;
    // The model pointer is null when the file could not be read, so the test must stop here before
    // it reads the counts.
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->num_frames, 3);
    EXPECT_EQ(model->num_tags, 2);
    EXPECT_EQ(model->num_surfaces, 2);
    // The answers are indexed by surface and then by shader, in the order of the file.
    const InspectFound& barrel = r.r.md3->shaders[0][0];
    EXPECT_EQ(barrel.kind, INSPECT_IMAGE);
    EXPECT_STREQ(barrel.path, "found/models/w/barrel");
    EXPECT_EQ(r.r.md3->shaders[0][1].kind, INSPECT_SHADER);
    EXPECT_STREQ(r.r.md3->shaders[0][1].image, "found/stage.tga");
    EXPECT_EQ(r.r.md3->shaders[1][0].kind, INSPECT_MISSING);
    // The empty name is never looked up; each other name once, for the model's path.
    EXPECT_EQ(lookups.asked, (std::vector<std::string>{"models/w/gun.md3|models/w/barrel",
                                                        "models/w/gun.md3|models/w/shader_glow",
                                                        "models/w/gun.md3|models/w/missing_grip"}));
    // A name that finds nothing is a warning and not an error, and the empty name of "grip" counts
    // as neither.
    EXPECT_EQ(r.r.errors, 0);
    EXPECT_EQ(r.r.warnings, 1);
    const std::string text = r.text();
    // Each line must appear somewhere in the text; their order is not checked. The radius
    // 1.7320508 is the distance from the origin to the corner 1 1 1, the square root of 3.
    for (const char* line : {"models/w/gun.md3: MD3 version 15, 1696 bytes\n", "  0 errors, 1 warning\n",
                             "  warning missing-image: surface grip shader models/w/missing_grip finds nothing\n",
                             "  frames: 3\n", "    2 frame2: bounds -1 -1 -1 to 1 1 1, origin 0 0 0, radius 1.7320508\n",
                             "  tags: 2\n", "    tag_flash: 3 frames\n", "  surfaces: 2\n",
                             "    barrel: 4 vertices, 2 triangles, 3 frames, 2 shaders\n",
                             "      models/w/barrel: image found/models/w/barrel\n",
                             "      models/w/shader_glow: shader in found/models/w/shader_glow, drawing found/stage.tga\n",
                             "      models/w/missing_grip: missing\n", "      (no name)\n",
                             "  levels of detail: 1 (this file only)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(InspectContents, TagsNamedOtherwiseInSomeFramesAreCounted) {
    // Frame 1 calls its only tag "tag_b", so "tag_a" is found in frames 0 and 2: 2 of 3. The
    // surface's frame count is raised with the model's to keep surface-frames out of the report.
    FixtureMd3Counted m = md3_base();
    m.frames = 3;
    m.surfaces[0].frames = 3;
    // The outer list is one entry per frame, the inner one that frame's tags, so a tag can have a
    // different name in each frame.
    m.tag_frames = {{{"tag_a"}}, {{"tag_b"}}, {{"tag_a"}}};
    const Inspected r("m.md3", fixture_md3(m));
    const auto found = r.rule("tag-frames");
    // One finding for the tag slot as a whole, not a second one for the name "tag_b".
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->message, "tag tag_a is named so in 2 of 3 frames; the game finds a tag by its name");
    EXPECT_NE(r.text().find("    tag_a: 2 frames\n"), std::string::npos);
}

TEST(InspectContents, Md2FrameGroupsSkinsAndTheCommandList) {
    FakeLookups lookups;
    const InspectHooks hooks{&lookups, fake_resolve, nullptr, nullptr, nullptr};
    // Starts with no frames, so the groups come only from the names added below. The two triangles
    // get two strips, which makes the command list cover them.
    FixtureMd2 m = md2_base(3, 2, 0);
    // Gives "stand01" to "stand40", with the zero put in by hand below 10. Removing the digits at
    // the end leaves "stand" for all forty, so they form one group.
    for (int f = 1; f <= 40; f++) m.frames.push_back({{1, 1, 1}, {0, 0, 0}, (f < 10 ? "stand0" : "stand") + std::to_string(f), {}});
    for (int f = 1; f <= 6; f++) m.frames.push_back({{1, 1, 1}, {0, 0, 0}, "run" + std::to_string(f), {}});
    m.frames.push_back({{1, 1, 1}, {0, 0, 0}, "123", {}});
    m.skins = {"models/q2/skin.pcx", "models/q2/missing.pcx"};
    const Inspected r("models/q2/m.md2", fixture_md2(m), &hooks);
    ASSERT_EQ(r.r.kind, INSPECT_KIND_MD2);
    // Guards the reads of `groups[0]` to `groups[2]`. The 40 + 6 + 1 = 47 frames fall into 3
    // groups.
    ASSERT_EQ(r.r.md2->group_count, 3);
    EXPECT_STREQ(r.r.md2->groups[0].name, "stand");
    EXPECT_EQ(r.r.md2->groups[0].count, 40);
    EXPECT_STREQ(r.r.md2->groups[1].name, "run");
    // `first` is an index into the frames of the whole file: "run" starts after the 40 "stand"
    // frames. The text shows the same group as 40..45, with the last frame included.
    EXPECT_EQ(r.r.md2->groups[1].first, 40);
    EXPECT_EQ(r.r.md2->groups[1].count, 6);
    EXPECT_STREQ(r.r.md2->groups[2].name, "123"); // a name of digits only stays whole
    // A strip of n vertices draws n - 2 triangles, so two strips of 3 vertices draw 2, the number
    // in the triangle list.
    EXPECT_EQ(r.r.md2->command_triangles, 2);
    EXPECT_EQ(r.r.md2->skins[0].kind, INSPECT_IMAGE);
    EXPECT_EQ(r.r.md2->skins[1].kind, INSPECT_MISSING);
    EXPECT_EQ(r.r.warnings, 1);
    const std::string text = r.text();
    for (const char* line : {"  skins: 2, 8 x 8\n", "    0 models/q2/skin.pcx: image found/models/q2/skin.pcx\n",
                             "    1 models/q2/missing.pcx: missing\n", "  frames: 47 in 3 groups\n",
                             "    stand: 40 frames (0..39)\n", "    run: 6 frames (40..45)\n",
                             "  vertices 3, texture coordinates 1, triangles 2\n",
                             "  gl commands: 2 strips and fans of 2 triangles; the triangle list has 2: covered\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(InspectContents, Md2CommandListsThatDoNotCoverTheTrianglesWarn) {
    // Two ways to fall short, both under the rule gl-commands but with different messages: no list
    // at all, and a list that draws fewer triangles than the model has.
    FixtureMd2 none = md2_base(3, 2);
    // Removes the closing 0 too, so the file has no command words whatever.
    none.glcmds.clear();
    const Inspected without("m.md2", fixture_md2(none));
    ASSERT_EQ(without.rule("gl-commands").size(), 1u);
    EXPECT_STREQ(without.rule("gl-commands")[0]->message,
                 "the viewer draws the triangle list (no command list); the game draws only the GL commands");
    EXPECT_NE(without.text().find("  gl commands: not drawn (none in the file); the triangle list stands in\n"),
              std::string::npos);
    FixtureMd2 short_list = md2_base(3, 2);
    // What remains is the second strip and the closing 0, still a well-formed list. It draws 1
    // triangle where the model has 2.
    short_list.glcmds.erase(short_list.glcmds.begin(), short_list.glcmds.begin() + 10); // one strip of the two
    const Inspected partial("m.md2", fixture_md2(short_list));
    ASSERT_EQ(partial.rule("gl-commands").size(), 1u);
    EXPECT_STREQ(partial.rule("gl-commands")[0]->message, "the GL commands draw 1 triangles, the triangle list has 2");
}

TEST(InspectContents, MdlSkinAndFrameGroupsFlagsSyncEyeAndPalette) {
    const InspectHooks hooks{nullptr, nullptr, nullptr, nullptr, fake_palette};
    FixtureMdl m = mdl_base();
    // A skin group: three intervals and three pictures, the two lists of equal length, each
    // picture 8 bytes for the 4 x 2 skin.
    m.skins.push_back({1, {0.1f, 0.1f, 0.1f}, {std::vector<uint8_t>(8, 2), std::vector<uint8_t>(8, 3), std::vector<uint8_t>(8, 4)}});
    // A frame group with three intervals, filled below with three named poses to match them.
    FixtureMdlFrame group{true, {}, {}, {0.1f, 0.1f, 0.1f}, {}};
    for (const char* name : {"walk1", "walk2", "walk3"}) group.frames.push_back({{}, {}, name, {}});
    m.frames.push_back(group);
    // 9 is 1 + 8, the bits that the text must name as EF_ROCKET and EF_ROTATE.
    m.flags = 9;
    m.sync_type = 1;
    m.eye_position[2] = 24;
    const Inspected r("progs/m.mdl", fixture_mdl(m), &hooks);
    ASSERT_EQ(r.r.kind, INSPECT_KIND_MDL);
    // Counts poses, not entries: the single frame gives 1 and the group 3. The text shows both
    // figures, "2 entries, 4 frames".
    EXPECT_EQ(r.r.mdl->model.frame_count, 4);
    // Groups, flags and a random sync type are ordinary content and must bring no finding.
    EXPECT_EQ(r.r.errors + r.r.warnings, 0) << r.text();
    const std::string text = r.text();
    for (const char* line : {"  skins: 2, 4 x 2\n", "    0: single\n", "    1: group of 3 pictures\n",
                             "  frames: 2 entries, 4 frames\n", "    0 frame1\n", "    1 group of 3 frames: walk1 walk2 walk3\n",
                             "  vertices 3, triangles 1\n", "  flags: 9 (EF_ROCKET EF_ROTATE)\n", "  sync type: 1 (ST_RAND)\n",
                             "  eye position: 0 0 24\n", "  palette: gfx/palette.lmp\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(InspectContents, DamagedFilesGiveTheirReadersReasonAsAnError) {
    // A case with a null message checks only that the text begins with "cannot be read: ", so the
    // reader may word its reason freely. The damage ranges from a file shorter than the four-byte
    // mark to a header with a negative count: offset 32 of an MD2 holds its number of triangles.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"cut.md3", Bytes{'I', 'D', 'P', '3', 1, 2}, "cannot be read: truncated header"},
        {"negative.md2", [] { Bytes b = md2_fixture(); put_s32(b, 32, -1); return b; }(), nullptr},
        {"junk.mdl", Bytes{'J', 'U', 'N', 'K', 0, 0}, "cannot be read: it begins with \"JUNK\", not IDPO, IDP2 or IDP3"},
        {"two.md3", Bytes{'I', 'D'}, "cannot be read: 2 bytes only, not a Quake model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Inspected r(c.name, c.bytes);
        const auto read = r.rule("read");
        // The reader's reason becomes a check like the others, under the rule "read", so callers
        // find it in the same list.
        ASSERT_EQ(read.size(), 1u) << r.text();
        EXPECT_EQ(read[0]->severity, INSPECT_ERROR);
        if (c.message) EXPECT_STREQ(read[0]->message, c.message);
        else EXPECT_EQ(std::string(read[0]->message).rfind("cannot be read: ", 0), 0u) << read[0]->message;
        // The read error stands alone: the limits are not checked on a model that was not read.
        EXPECT_EQ(r.r.errors, 1);
    }
    // Bytes that are no model, under a name with no model extension, give the kind
    // INSPECT_UNREADABLE.
    const Inspected text_file("notes.txt", Bytes{'h', 'i'});
    EXPECT_EQ(text_file.r.kind, INSPECT_UNREADABLE);
}

// Whichever allocation fails, the report is built as far as it goes, writes valid JSON, and
// gives back every block.
TEST(InspectContents, EveryFailedAllocationLeavesAnIncompleteReportAndNoBlock) {
    FakeLookups lookups;
    const InspectHooks hooks{&lookups, fake_resolve, nullptr, nullptr, fake_palette};
    FixtureMd3Counted md3 = md3_base();
    // One name that resolves to a shader and one that finds nothing, so the failures also strike
    // while lookups are stored and a warning is added.
    md3.surfaces[0].shaders = {"shader_a", "missing_b"};
    const std::pair<const char*, Bytes> models[] = {{"m.md3", fixture_md3(md3)}, {"m.md2", md2_fixture()}, {"m.mdl", mdl_fixture()}};
    for (const auto& [name, bytes] : models) {
        SCOPED_TRACE(name);
        // Round n refuses the nth allocation. The rounds go on until a run needs fewer than n
        // allocations and so completes unharmed; that last run is checked like the others.
        for (uint64_t n = 1;; n++) {
            // Both counters are read before the failure is armed. The live blocks are the level to
            // return to, and the allocation count is the base for telling whether the nth one was
            // reached.
            const uint64_t blocks = mem_live_blocks(), calls = mem_alloc_count();
            mem_fail_nth(n);
            // Left uninitialized on purpose of the call below: `inspect_model_bytes` has to set
            // the whole report itself, even when its first allocation fails.
            InspectReport r;
            inspect_model_bytes(name, bytes.data(), bytes.size(), &hooks, &r);
            InspectText text{}, json{};
            // The writers run with the failure still armed, so an n beyond the allocations of the
            // inspection strikes in the text or the JSON.
            inspect_write_text(&r, &text);
            inspect_write_json(&r, 1, &json);
            const bool failed = mem_alloc_count() - calls >= n; // the nth allocation was made, and refused
            // Disarms the failure before the parsing and freeing below, and so that it cannot
            // reach into the next round.
            mem_fail_nth(0);
            // A writer that ran out of memory has no complete document to parse. If it did finish,
            // the JSON must be valid even where the report behind it is incomplete.
            if (!json.failed) {
                JsonValue doc;
                std::string error;
                EXPECT_TRUE(JsonReader::parse(json.data, &doc, &error)) << n << ": " << error;
            }
            inspect_text_free(&text);
            inspect_text_free(&json);
            inspect_report_free(&r);
            // Compared only after both texts and the report are freed. A block lost on an error
            // path shows here with the number of the allocation that was refused.
            EXPECT_EQ(mem_live_blocks(), blocks) << "allocation " << n;
            // Stops when nothing was refused in this round. The bound on n ends the loop after
            // round 201 at the latest, should the allocations not run out.
            if (!failed || n > 200) break;
        }
    }
}

// ---- players, folders and archives on disk --------------------------------------------------------

class InspectFiles : public TempDirTest {
protected:
    // Creates the folders on the way, so a test can name a deep path directly. The tests then give
    // the inspector the same relative names, which relies on `dir` being the working directory. A
    // failed ASSERT here marks the test as failed but returns only from this helper.
    void write(const std::string& name, const Bytes& bytes) {
        std::filesystem::create_directories((dir / name).parent_path());
        ASSERT_TRUE(write_file((dir / name).string(), bytes));
    }
    void write_text(const std::string& name, const std::string& text) { write(name, Bytes(text.begin(), text.end())); }

    // Builds one part of a player. The surface takes the part's frame count, and its shader name
    // is empty, so the model itself causes no lookup and no missing-image warning: findings about
    // images come from the .skin files.
    static Bytes part(int32_t frames, std::vector<std::string> tags, const std::string& surface) {
        FixtureMd3Counted m;
        m.frames = frames;
        for (const std::string& t : tags) m.tags.push_back({t});
        m.surfaces = {{surface, frames, 3, 1, {""}}};
        return fixture_md3(m);
    }

    // A player with 12 legs frames and 8 torso frames; upper.md3 without tag_weapon.
    void write_player(const std::string& folder) {
        // The frame counts decide which animation lines fail below: the lower part has frames
        // 0..11, the upper part 0..7.
        write(folder + "/lower.md3", part(12, {"tag_torso"}, "l_legs"));
        write(folder + "/upper.md3", part(8, {"tag_head"}, "u_torso"));
        write(folder + "/head.md3", part(1, {}, "h_head"));
        // TORSO_GESTURE starts at 4 and LEGS_WALKCR at 6: the legs' first frames drop by 2.
        std::string cfg = "sex f\n";
        // Columns are first frame, count, looping frames and frames a second, one row per
        // animation in the game's order: six for both halves, seven for the torso, twelve for the
        // legs. Planted among them are a death of 10 frames where the torso has 8, a torso attack
        // at 0 frames a second, a torso stand of 0 frames, a legs animation with count -4, and the
        // last row, whose 12 drops to 10 and then covers 10..12 of a part that ends at 11.
        const int lines[25][4] = {{0, 10, 0, 15}, {7, 1, 0, 15}, {0, 8, 0, 15}, {7, 1, 0, 15}, {0, 8, 0, 15},
                                  {7, 1, 0, 15},  {4, 4, 0, 15}, {4, 2, 0, 0},  {6, 2, 0, 15}, {4, 1, 0, 15},
                                  {5, 1, 0, 15},  {6, 2, 2, 10}, {6, 0, 0, 10}, {6, 4, 4, 20}, {6, 4, 4, 20},
                                  {6, 4, 4, 30}, {6, -4, 4, 20}, {6, 2, 0, 15}, {8, 2, 0, 15}, {6, 2, 0, 15},
                                  {8, 2, 0, 15},  {10, 2, 2, 10}, {10, 2, 2, 10}, {10, 2, 2, 10}, {12, 3, 0, 10}};
        for (const auto& l : lines)
            cfg += std::to_string(l[0]) + " " + std::to_string(l[1]) + " " + std::to_string(l[2]) + " " +
                   std::to_string(l[3]) + "\n";
        write_text(folder + "/animation.cfg", cfg);
        // The line "tag_torso," names a tag and no image. It must be passed over: neither looked
        // up nor reported.
        write_text(folder + "/lower_default.skin", "tag_torso,\nl_legs,models/players/p/legs.tga\n");
        write_text(folder + "/upper_default.skin", "u_torso,models/players/p/missing_torso.tga\n");
        write_text(folder + "/head_default.skin", "h_head,models/players/p/head.tga\n");
        // The set "red" has this one file only, which gives two warnings, one for the upper and
        // one for the head file.
        write_text(folder + "/lower_red.skin", "l_legs,models/players/p/legs_red.tga\n");
    }

    // Flattens the checks to "severity rule: message" strings in the report's order. Comparing the
    // whole list then checks wording, order and number at once, and an unexpected finding shows up
    // in the failure by its text.
    std::vector<std::string> rules(const InspectReport& r) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < r.check_count; i++)
            out.push_back(std::string(r.checks[i].severity == INSPECT_ERROR ? "error " : "warning ") + r.checks[i].rule +
                          ": " + r.checks[i].message);
        return out;
    }
};

TEST_F(InspectFiles, APlayersPartsTagsAnimationsAndSkinSets) {
    write_player("p");
    FakeLookups lookups;
    const InspectHooks hooks{&lookups, fake_resolve, nullptr, nullptr, nullptr};
    Inspected r;
    // The slash at the end is dropped: the text begins with "p:" and the lookups with "p/", not
    // "p//".
    inspect_path("p/", &hooks, &r.r);
    ASSERT_EQ(r.r.kind, INSPECT_KIND_PLAYER);
    // Shows the order of the checks: tags, then animations by their line, then the skin files'
    // images, then incomplete sets. Errors and warnings stand mixed here. The death's frames 0..9
    // fit the 12 of the legs, so only upper.md3 is named for it.
    EXPECT_EQ(rules(r.r), (std::vector<std::string>{
                              "error player-tag: upper.md3 has no tag_weapon; the weapon has nowhere to go",
                              "error animation-frames: animation.cfg BOTH_DEATH1 covers frames 0..9, upper.md3 has 8",
                              "warning animation-fps: animation.cfg TORSO_ATTACK has fps 0; the game plays it at 1 frame a second",
                              "warning animation-count: animation.cfg TORSO_STAND2 has a frame count of 0; the game has no frame to show for it",
                              "error animation-frames: animation.cfg LEGS_TURN covers frames 10..12, lower.md3 has 12",
                              "warning missing-image: upper_default.skin u_torso image models/players/p/missing_torso.tga finds nothing",
                              "warning skin-set: skin set red has no upper_red.skin; the game takes a set only whole",
                              "warning skin-set: skin set red has no head_red.skin; the game takes a set only whole",
                          }));
    EXPECT_EQ(r.r.errors, 3);
    EXPECT_EQ(r.r.warnings, 5);
    const InspectPlayer* p = r.r.player;
    // The offset is the first legs row's start minus the gesture's start, 6 - 4 = 2. It is
    // subtracted from the legs rows alone, so LEGS_WALKCR begins at frame 4 of lower.md3.
    EXPECT_EQ(p->cfg.legs_offset, 2);
    EXPECT_EQ(p->cfg.anims[LEGS_WALKCR].first_frame, 4);
    ASSERT_EQ(p->set_count, 2);
    EXPECT_STREQ(p->sets[0].name, "default");
    EXPECT_STREQ(p->sets[1].name, "red");
    // .skin images are looked up from the .skin file; the parts' empty shader names never.
    EXPECT_EQ(lookups.asked.size(), 4u);
    EXPECT_EQ(lookups.asked[0], "p/lower_default.skin|models/players/p/legs.tga");

    const std::string text = r.text();
    // The text puts the errors first, then the warnings, then the details, although the report's
    // own list mixes the first two.
    const size_t first_error = text.find("  error player-tag"), first_warning = text.find("  warning "),
                 details = text.find("  parts: ");
    ASSERT_NE(details, std::string::npos) << text;
    EXPECT_LT(first_error, first_warning);
    EXPECT_LT(first_warning, details);
    // The last two columns of an animation line are the frames used in lower.md3 and upper.md3,
    // with "-" for a part that the animation does not move. LEGS_BACK has count -4 and covers the
    // same 4..7 as LEGS_WALKCR, since the sign gives only the direction.
    for (const char* line :
         {"p: Quake 3 player\n", "  3 errors, 5 warnings\n",
          "  parts: lower.md3 (12 frames), upper.md3 (8 frames), head.md3 (1 frame)\n",
          "  tags: lower.md3 tag_torso holds the torso; upper.md3 tag_head holds the head; upper.md3 tag_weapon missing for the weapon\n",
          "    red: lower_red.skin, upper_red.skin (missing), head_red.skin (missing)\n",
          "      lower_default.skin l_legs models/players/p/legs.tga: image found/models/players/p/legs.tga\n",
          "  animation.cfg: 25 animations, sex f, legs frames renumbered by 2\n",
          "    BOTH_DEATH1                0      10        0      15  0..9          0..9\n",
          "    TORSO_ATTACK               4       2        0       0  -             4..5\n",
          "    LEGS_WALKCR                6       4        4      20  4..7          -\n",
          "    LEGS_BACK                  6      -4        4      20  4..7          -\n",
          "  lower.md3: MD3 version 15, "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The game draws a skinned part's surfaces from the .skin file alone: their own shader names are
// no finding, and a surface the file does not name gets the default image.
TEST_F(InspectFiles, ASkinnedPartTakesItsImagesFromTheSkinAlone) {
    // Hides the fixture's `part` within this test. It takes several surfaces, and gives each a
    // shader name that the resolver does not find, so any use of a model's own names would show up
    // as a warning.
    auto part = [](std::vector<std::string> tags, std::vector<std::string> surfaces) {
        FixtureMd3Counted m;
        m.frames = 1;
        for (const std::string& t : tags) m.tags.push_back({t});
        for (const std::string& s : surfaces) m.surfaces.push_back({s, 1, 3, 1, {"models/missing_" + s}});
        return fixture_md3(m);
    };
    write("q/lower.md3", part({"tag_torso"}, {"l_legs", "l_belt"}));
    write("q/upper.md3", part({"tag_head", "tag_weapon"}, {"u_torso"}));
    // The head has no .skin file at all, so its own shader name still counts and gives the
    // missing-image warning. The names in lower.md3 and upper.md3 find nothing either but must
    // stay out of the list.
    write("q/head.md3", part({}, {"h_head"}));
    // Written in capitals while the surface is "l_legs": the two match without regard to case, as
    // no warning names l_legs. The surface l_belt is left out to get the warning about the default
    // image.
    write_text("q/lower_default.skin", "L_LEGS,models/players/q/legs.tga\n");
    write_text("q/upper_default.skin", "u_torso,models/players/q/torso.tga\n");
    FakeLookups lookups;
    const InspectHooks hooks{&lookups, fake_resolve, nullptr, nullptr, nullptr};
    Inspected r;
    inspect_path("q", &hooks, &r.r);
    ASSERT_EQ(r.r.kind, INSPECT_KIND_PLAYER);
    EXPECT_EQ(rules(r.r), (std::vector<std::string>{
                              "warning missing-image: head.md3 surface h_head shader models/missing_h_head finds nothing",
                              "error animation-cfg: animation.cfg is missing; the game cannot load the player",
                              "warning skin-set: skin set default: lower_default.skin names no image for surface l_belt; "
                              "the game draws it with its default image",
                              "warning skin-set: skin set default has no head_default.skin; the game takes a set only whole",
                          }));
    EXPECT_EQ(r.r.warnings, 3);
}

TEST_F(InspectFiles, MissingPartsAndAnimationFileAreErrors) {
    // The only part present also lacks its tag. The missing upper.md3 is reported once as a part,
    // with no further errors for the tags it would have held.
    write("q/lower.md3", part(1, {}, "l"));
    Inspected r;
    // With null hooks no name is looked up, so no finding about images can appear.
    inspect_player_folder("q", nullptr, &r.r);
    EXPECT_EQ(rules(r.r), (std::vector<std::string>{
                              "error player-part: upper.md3 is missing; the game cannot load the player",
                              "error player-part: head.md3 is missing; the game cannot load the player",
                              "error player-tag: lower.md3 has no tag_torso; the torso has nowhere to go",
                              "error animation-cfg: animation.cfg is missing; the game cannot load the player",
                              "warning skin-set: the folder has no lower_NAME.skin, upper_NAME.skin, head_NAME.skin: the "
                              "game has no skin for the player",
                          }));
    // Three numbers where a line needs four. The error stays fourth in the list, where the missing
    // file was reported before, because the checks ahead of it give the same three findings.
    write_text("q/animation.cfg", "0 1 0\n");
    Inspected again;
    inspect_player_folder("q", nullptr, &again.r);
    EXPECT_EQ(rules(again.r)[3],
              "error animation-cfg: animation.cfg line 1 is not four numbers (BOTH_DEATH1); the game cannot load the player");
}

TEST_F(InspectFiles, LevelsOfDetailBeyondTheRenderersThreeAreAnError) {
    const Bytes m = fixture_md3(md3_base());
    write("m.md3", m);
    write("m_1.md3", m);
    write("m_2.md3", m);
    Inspected three;
    inspect_path("m.md3", nullptr, &three.r);
    // Counts the extra files beside the model: m_1.md3 and m_2.md3 give 2, which with m.md3 itself
    // makes the three levels the renderer reads.
    EXPECT_EQ(three.r.md3->lods, 2);
    EXPECT_EQ(three.r.errors, 0);
    // The fourth level, one more than the renderer's 3. The error names the file that is too many.
    write("m_3.md3", m);
    Inspected four;
    inspect_path("m.md3", nullptr, &four.r);
    ASSERT_EQ(rules(four.r), (std::vector<std::string>{
                                 "error MD3_MAX_LODS: m_3.md3 makes 4 levels of detail; the renderer reads 3 and never this one"}));
}

TEST_F(InspectFiles, FoldersAndArchivesReportEachModelAndPlayerOnce) {
    write_player("game/models/players/p");
    // Lies in the player's folder but is not one of its three parts, so it must come out as an
    // item of its own beside the player.
    write("game/models/players/p/weapon.md3", fixture_md3(md3_base()));
    write("game/models/q2/m.md2", md2_fixture());
    // The mark alone, without the rest of a header. A model that cannot be read is still listed as
    // an item.
    write("game/models/broken.md3", Bytes{'I', 'D', 'P', '3'});
    write_text("game/models/readme.txt", "not a model");
    // Links back up the tree, as an unpacked model pack may hold: not followed.
    std::filesystem::create_directory_symlink("..", dir / "game/models/up");
    // One link leads to the folder above and one to its own folder, so following either would walk
    // in a circle and list models again under longer paths.
    std::filesystem::create_directory_symlink(".", dir / "game/models/q2/self");
    Inspected folder;
    inspect_path("game", nullptr, &folder.r);
    ASSERT_EQ(folder.r.kind, INSPECT_KIND_FOLDER);
    std::vector<std::string> items;
    for (int32_t i = 0; i < folder.r.item_count; i++) items.push_back(folder.r.items[i].path);
    // The items come sorted by path, whatever order the disk gives. The player stands for its
    // whole folder: lower.md3, upper.md3 and head.md3 are not listed separately.
    EXPECT_EQ(items, (std::vector<std::string>{"game/models/broken.md3", "game/models/players/p",
                                               "game/models/players/p/weapon.md3", "game/models/q2/m.md2"}));
    // The folder's totals must be the sums over its items, so an item's finding is counted once.
    int32_t errors = 0, warnings = 0;
    for (int32_t i = 0; i < folder.r.item_count; i++) {
        errors += folder.r.items[i].errors;
        warnings += folder.r.items[i].warnings;
    }
    EXPECT_EQ(folder.r.errors, errors);
    EXPECT_EQ(folder.r.warnings, warnings);

    namespace aw = archive_writer;
    std::vector<aw::ZipMember> members;
    // Packs only a part of the player's folder: the upper and head skins and the "red" set stay
    // out. That changes the warnings but not the number of errors.
    for (const char* name : {"lower.md3", "upper.md3", "head.md3", "animation.cfg", "lower_default.skin"}) {
        FileData f;
        ASSERT_EQ(file_read_all(("game/models/players/p/" + std::string(name)).c_str(), &f), FILE_READ_OK);
        // The bytes are copied into the member, so the file's data can be freed at once.
        members.push_back(aw::stored(std::string("models/players/p/") + name, std::vector<uint8_t>(f.data, f.data + f.size)));
        file_data_free(&f);
    }
    members.push_back(aw::stored("models/q2/m.md2", md2_fixture()));
    ASSERT_TRUE(aw::write((dir / "pak0.pk3").string(), aw::zip(members)));
    Inspected archive;
    inspect_path("pak0.pk3", nullptr, &archive.r);
    ASSERT_EQ(archive.r.kind, INSPECT_KIND_ARCHIVE) << archive.r.reason;
    // Five of the six members belong to the player and make a single item; the MD2 is the other.
    ASSERT_EQ(archive.r.item_count, 2);
    EXPECT_STREQ(archive.r.items[0].path, "pak0.pk3/models/players/p");
    EXPECT_EQ(archive.r.items[0].kind, INSPECT_KIND_PLAYER);
    EXPECT_EQ(archive.r.items[0].player->cfg.count, 25);
    EXPECT_STREQ(archive.r.items[1].path, "pak0.pk3/models/q2/m.md2");
    Inspected through;
    // A path may go on through the archive's name to a folder inside it. The report is then the
    // player itself and not an archive with one item.
    inspect_path("pak0.pk3/models/players/p", nullptr, &through.r);
    EXPECT_EQ(through.r.kind, INSPECT_KIND_PLAYER);
    // The same three as on disk: the missing tag_weapon, the death that is too long for the torso
    // and the turn that is too long for the legs.
    EXPECT_EQ(through.r.errors, 3);

    write_text("empty/readme.txt", "nothing");
    Inspected empty;
    inspect_path("empty", nullptr, &empty.r);
    // "empty" is the rule's name here, not the folder's. A folder without models can be read, so
    // this is a warning and not an unreadable path.
    EXPECT_EQ(rules(empty.r), (std::vector<std::string>{"warning empty: holds no models and no players"}));
}

TEST_F(InspectFiles, PathsThatCannotBeReadSayWhy) {
    write_text("notes.txt", "x");
    write_text("fake.pk3", "not a zip");
    // One path for each reason: absent, of an unknown type, an archive by its name only, and an
    // empty path.
    for (auto [path, reason] : {std::pair{"missing.md3", "no such file or folder"},
                                std::pair{"notes.txt", "is not a model (.mdl, .md2, .md3), player folder or archive"},
                                std::pair{"fake.pk3", "is not an archive it can read"}, std::pair{"", "no path"}}) {
        Inspected r;
        inspect_path(path, nullptr, &r.r);
        EXPECT_EQ(r.r.kind, INSPECT_UNREADABLE) << path;
        EXPECT_STREQ(r.r.reason, reason) << path;
        // An unreadable path is a single line of text, with no counts and no details. For the
        // empty path that leaves ": no path".
        EXPECT_EQ(r.text(), std::string(path) + ": " + reason + "\n");
    }
}

// ---- JSON -----------------------------------------------------------------------------------------

// The document and every report in it against docs/info-schema.md, member by member.
class SchemaCheck {
public:
    // Collected instead of failing at the first one, so one run shows every departure with the
    // place where it was found. An empty list means the document follows the schema.
    std::vector<std::string> faults;

    // The entry point. It checks the outer members and then walks down through `report`, which
    // calls itself for a player's parts and for the items of folders and archives.
    void document(const JsonValue& d) {
        expect_members(d, "document", {"schema", "version", "reports", "errors", "warnings"});
        if (d["schema"].text != "sorva-info") fault("document: schema");
        if (d["version"].number != static_cast<double>(INSPECT_SCHEMA_VERSION)) fault("document: version");
        integer(d["errors"], "document.errors");
        integer(d["warnings"], "document.warnings");
        for (const JsonValue& r : items(d["reports"], "document.reports")) report(r, "report");
    }

private:
    void fault(const std::string& what) { faults.push_back(what); }
    // Checks both directions, members that are absent and members the schema does not know, so a
    // new member in the writer fails until it is added here. The callers go on to read members
    // that were just reported absent, which relies on JsonValue giving some value for an unknown
    // name.
    void expect_members(const JsonValue& v, const std::string& where, std::initializer_list<const char*> names) {
        if (!v.is(JsonValue::OBJECT)) return fault(where + ": not an object");
        for (const char* n : names)
            if (!v.has(n)) fault(where + ": no " + n);
        for (const std::string& member : v.names) {
            bool known = false;
            for (const char* n : names) known |= member == n;
            if (!known) fault(where + ": unknown member " + member);
        }
    }
    void integer(const JsonValue& v, const std::string& where) {
        // Casting to a 64-bit integer and back drops a fraction: 2.5 becomes 2 and no longer
        // equals itself.
        if (!v.is(JsonValue::NUMBER) || v.number != static_cast<double>(static_cast<int64_t>(v.number))) fault(where + ": not an integer");
    }
    void integers(const JsonValue& o, const std::string& where, std::initializer_list<const char*> names) {
        for (const char* n : names) integer(o[n], where + "." + n);
    }
    // With `nullable`, null passes in place of the string; other kinds remain a fault.
    void text(const JsonValue& v, const std::string& where, bool nullable = false) {
        if (!v.is(JsonValue::STRING) && !(nullable && v.is(JsonValue::NUL))) fault(where + ": not a string");
    }
    void boolean(const JsonValue& v, const std::string& where) {
        if (!v.is(JsonValue::BOOL)) fault(where + ": not a boolean");
    }
    void number(const JsonValue& v, const std::string& where, bool nullable = false) {
        if (!v.is(JsonValue::NUMBER) && !(nullable && v.is(JsonValue::NUL))) fault(where + ": not a number");
    }
    void vec3(const JsonValue& v, const std::string& where) {
        if (!v.is(JsonValue::ARRAY) || v.items.size() != 3) return fault(where + ": not 3 numbers");
        for (const JsonValue& x : v.items) number(x, where);
    }
    // Returns a reference, so on a wrong type it gives a static empty list. The caller's loop then
    // does nothing and needs no check of its own.
    const std::vector<JsonValue>& items(const JsonValue& v, const std::string& where) {
        static const std::vector<JsonValue> none;
        if (!v.is(JsonValue::ARRAY)) {
            fault(where + ": not an array");
            return none;
        }
        return v.items;
    }
    // The answer of one lookup. With `nullable`, a null stands for a name that was not looked up,
    // such as a surface's empty shader name. `path` may be null only for "missing": an image or
    // shader must say where it was found.
    void found(const JsonValue& f, const std::string& where, bool nullable = false) {
        if (nullable && f.is(JsonValue::NUL)) return;
        expect_members(f, where, {"kind", "path", "archive", "image", "image_archive"});
        const std::string& k = f["kind"].text;
        if (k != "image" && k != "shader" && k != "missing") fault(where + ".kind: " + k);
        text(f["path"], where + ".path", k == "missing");
        text(f["archive"], where + ".archive", true);
        text(f["image"], where + ".image", true);
        text(f["image_archive"], where + ".image_archive", true);
    }
    void check(const JsonValue& c, const std::string& where) {
        expect_members(c, where, {"severity", "rule", "message", "figure", "limit", "source"});
        if (c["severity"].text != "error" && c["severity"].text != "warning") fault(where + ".severity");
        text(c["rule"], where + ".rule");
        text(c["message"], where + ".message");
        // Null when the check has no figure, or when the figure is not a number and JSON cannot
        // write it.
        number(c["figure"], where + ".figure", true);
        number(c["limit"], where + ".limit", true);
        text(c["source"], where + ".source", true);
    }
    void md3(const JsonValue& m, const std::string& where) {
        expect_members(m, where, {"frames", "tags", "surfaces", "lods"});
        for (const JsonValue& f : items(m["frames"], where + ".frames")) {
            expect_members(f, where + ".frame", {"name", "min", "max", "origin", "radius"});
            text(f["name"], where + ".frame.name");
            for (const char* n : {"min", "max", "origin"}) vec3(f[n], where + ".frame." + n);
            // The radius may be null while the bounds and origin must be numbers.
            number(f["radius"], where + ".frame.radius", true);
        }
        for (const JsonValue& t : items(m["tags"], where + ".tags")) {
            expect_members(t, where + ".tag", {"name", "frames"});
            integer(t["frames"], where + ".tag.frames");
        }
        for (const JsonValue& s : items(m["surfaces"], where + ".surfaces")) {
            expect_members(s, where + ".surface", {"name", "vertices", "triangles", "frames", "shaders"});
            integers(s, where + ".surface", {"vertices", "triangles", "frames"});
            for (const JsonValue& sh : items(s["shaders"], where + ".shaders")) {
                expect_members(sh, where + ".shader", {"name", "found"});
                // Nullable here but not in `md2` below, because an MD3 surface can carry an empty
                // shader name that is not looked up.
                found(sh["found"], where + ".shader.found", true);
            }
        }
        integer(m["lods"], where + ".lods");
    }
    void md2(const JsonValue& m, const std::string& where) {
        expect_members(m, where, {"skin_width", "skin_height", "vertices", "triangles", "texture_coordinates", "skins",
                                  "frames", "groups", "gl_commands"});
        integers(m, where, {"skin_width", "skin_height", "vertices", "triangles", "texture_coordinates", "frames"});
        for (const JsonValue& s : items(m["skins"], where + ".skins")) {
            expect_members(s, where + ".skin", {"name", "found"});
            found(s["found"], where + ".skin.found");
        }
        for (const JsonValue& g : items(m["groups"], where + ".groups")) {
            expect_members(g, where + ".group", {"name", "first", "count"});
            integers(g, where + ".group", {"first", "count"});
        }
        // The object is present even when the model has no usable command list; `used` tells the
        // two cases apart and `note` may be null.
        const JsonValue& gl = m["gl_commands"];
        expect_members(gl, where + ".gl_commands", {"used", "primitives", "triangles", "note"});
        boolean(gl["used"], where + ".gl_commands.used");
        integers(gl, where + ".gl_commands", {"primitives", "triangles"});
        text(gl["note"], where + ".gl_commands.note", true);
    }
    void mdl(const JsonValue& m, const std::string& where) {
        // `frames` is a number here, the count of poses, and the list is called `entries`. In
        // `md3` above, `frames` is the list itself.
        expect_members(m, where, {"skin_width", "skin_height", "vertices", "triangles", "skins", "frames", "entries",
                                  "flags", "flag_names", "sync_type", "eye_position", "palette"});
        integers(m, where, {"skin_width", "skin_height", "vertices", "triangles", "frames", "flags", "sync_type"});
        for (const JsonValue& s : items(m["skins"], where + ".skins")) {
            expect_members(s, where + ".skin", {"group", "pictures"});
            boolean(s["group"], where + ".skin.group");
            integer(s["pictures"], where + ".skin.pictures");
        }
        for (const JsonValue& e : items(m["entries"], where + ".entries")) {
            expect_members(e, where + ".entry", {"group", "names"});
            for (const JsonValue& n : items(e["names"], where + ".entry.names")) text(n, where + ".entry.name");
        }
        for (const JsonValue& n : items(m["flag_names"], where + ".flag_names")) text(n, where + ".flag_name");
        vec3(m["eye_position"], where + ".eye_position");
        text(m["palette"], where + ".palette", true);
    }
    void player(const JsonValue& p, const std::string& where) {
        expect_members(p, where, {"parts", "tags", "skin_sets", "animations"});
        expect_members(p["parts"], where + ".parts", {"lower", "upper", "head"});
        for (const char* part : {"lower", "upper", "head"}) {
            const JsonValue& r = p["parts"][part];
            // A part may be null. If it is present it is a complete report of its own, checked by
            // the same `report` method, and it can only be an MD3 or unreadable.
            if (r.is(JsonValue::NUL)) continue;
            report(r, where + ".parts." + part);
            if (r["kind"].text != "md3" && r["kind"].text != "unreadable") fault(where + ".parts: kind " + r["kind"].text);
        }
        for (const JsonValue& t : items(p["tags"], where + ".tags")) {
            expect_members(t, where + ".tag", {"part", "tag", "joins", "present"});
            boolean(t["present"], where + ".tag.present");
        }
        for (const JsonValue& s : items(p["skin_sets"], where + ".skin_sets")) {
            expect_members(s, where + ".skin_set", {"name", "files"});
            expect_members(s["files"], where + ".skin_set.files", {"lower", "upper", "head"});
            // Walks the values of an object, not an array: JsonValue keeps them in `items` beside
            // the `names`. A null is a file the set does not have.
            for (const JsonValue& f : s["files"].items) {
                if (f.is(JsonValue::NUL)) continue;
                for (const JsonValue& e : items(f, where + ".skin_set.file")) {
                    expect_members(e, where + ".skin_entry", {"mesh", "image", "found"});
                    found(e["found"], where + ".skin_entry.found");
                }
            }
        }
        const JsonValue& a = p["animations"];
        // The whole table may be null, and then there is no row to check.
        if (a.is(JsonValue::NUL)) return;
        expect_members(a, where + ".animations", {"sex", "fixed_legs", "fixed_torso", "legs_offset", "table"});
        text(a["sex"], where + ".animations.sex", true);
        integer(a["legs_offset"], where + ".animations.legs_offset");
        for (const JsonValue& row : items(a["table"], where + ".animations.table")) {
            expect_members(row, where + ".animation", {"name", "first", "count", "looping", "fps", "legs", "torso"});
            integers(row, where + ".animation", {"first", "count", "looping", "fps"});
            for (const char* part : {"legs", "torso"}) {
                const JsonValue& range = row[part];
                if (range.is(JsonValue::NUL)) continue;
                // A range is a pair, first frame and last frame, already renumbered for its part.
                // Null stands where the text shows "-".
                if (range.items.size() != 2) fault(where + ".animation." + part);
                for (const JsonValue& x : range.items) integer(x, where + ".animation." + part);
            }
        }
    }
    void report(const JsonValue& r, const std::string& where) {
        const std::string& kind = r["kind"].text;
        // The members that each report has, whatever its kind. Further ones are added by kind
        // below, and the total is then compared with the report's own number.
        std::vector<const char*> names = {"path", "kind", "archive", "reason", "errors", "warnings", "incomplete", "checks"};
        // The member that holds the contents is named after the kind, so a report of kind "mdl"
        // has a member "mdl". The pointer from `c_str` stays good because `kind` refers to a
        // string inside `r`.
        if (kind == "md3" || kind == "md2" || kind == "mdl") names.insert(names.end(), {"size", "version", kind.c_str()});
        if (kind == "player") names.push_back("player");
        if (kind == "archive" || kind == "folder") names.push_back("items");
        if (kind != "md3" && kind != "md2" && kind != "mdl" && kind != "player" && kind != "archive" && kind != "folder" &&
            kind != "unreadable")
            fault(where + ": kind " + kind);
        if (!r.is(JsonValue::OBJECT)) return fault(where + ": not an object");
        for (const char* n : names)
            if (!r.has(n)) fault(where + ": no " + n);
        // With the names above all present, a larger number means a member the schema does not
        // know. An unreadable report has 8, a player 9 and a model 11.
        if (r.names.size() != names.size()) fault(where + ": " + std::to_string(r.names.size()) + " members");
        text(r["path"], where + ".path");
        text(r["archive"], where + ".archive", true);
        // An unreadable report must give its reason; for the other kinds null is allowed.
        text(r["reason"], where + ".reason", kind != "unreadable");
        integers(r, where, {"errors", "warnings"});
        boolean(r["incomplete"], where + ".incomplete");
        for (const JsonValue& c : items(r["checks"], where + ".checks")) check(c, where + ".check");
        if (kind == "md3" || kind == "md2" || kind == "mdl") {
            integer(r["size"], where + ".size");
            // Null when the file was too damaged to give a version.
            if (!r["version"].is(JsonValue::NUL)) integer(r["version"], where + ".version");
            const JsonValue& body = r[kind];
            // Null for a model that could not be read; its "read" check carries the reason.
            if (body.is(JsonValue::NUL)) return;
            if (kind == "md3") md3(body, where + ".md3");
            if (kind == "md2") md2(body, where + ".md2");
            if (kind == "mdl") mdl(body, where + ".mdl");
        }
        if (kind == "player") player(r["player"], where + ".player");
        if (kind == "archive" || kind == "folder")
            for (const JsonValue& item : items(r["items"], where + ".items")) report(item, where + ".item");
    }
};

// Returns the faults, or a single "not JSON" entry when the parsing fails. In that case `out` is
// left as it was.
std::vector<std::string> schema_faults(const std::string& json, JsonValue* out = nullptr) {
    JsonValue doc;
    std::string error;
    if (!JsonReader::parse(json, &doc, &error)) return {"not JSON: " + error};
    SchemaCheck check;
    check.document(doc);
    if (out) *out = doc;
    return check.faults;
}

TEST_F(InspectFiles, EveryKindOfReportFollowsTheSchema) {
    write_player("game/models/players/p");
    FixtureMd3Counted with_tags = md3_base();
    // One name that is missing, one that is a shader and one that is empty, to get the three forms
    // of `found` checked further down.
    with_tags.surfaces[0].shaders = {"missing", "shader_x", ""};
    write("game/models/m.md3", fixture_md3(with_tags));
    write("game/models/m.md2", md2_fixture());
    write("game/models/m.mdl", mdl_fixture());
    write("game/models/cut.md3", Bytes{'I', 'D', 'P', '3', 0});
    const Bytes mdl = mdl_fixture();
    // Cuts the file 6 bytes after the 84-byte MDL header, so the header can be read and the
    // contents cannot.
    write("game/models/cut.mdl", Bytes(mdl.begin(), mdl.begin() + 90));
    FakeLookups lookups;
    const InspectHooks hooks{&lookups, fake_resolve, nullptr, nullptr, fake_palette};
    // Plain reports in an array, as the writer needs them side by side. They are freed by hand at
    // the end, unlike those held by `Inspected`.
    std::vector<InspectReport> reports(3);
    inspect_path("game", &hooks, &reports[0]);
    inspect_path("game/models/players/p", &hooks, &reports[1]);
    inspect_path("nothing here", &hooks, &reports[2]);
    InspectText t{};
    inspect_write_json(reports.data(), 3, &t);
    const std::string json(t.data);
    inspect_text_free(&t);
    JsonValue doc;
    EXPECT_EQ(schema_faults(json, &doc), std::vector<std::string>{}) << json;
    // The third path does not exist and adds nothing: an unreadable path is not counted among the
    // document's errors.
    EXPECT_EQ(doc["errors"].number, reports[0].errors + reports[1].errors);
    const JsonValue& folder = doc["reports"].items[0];
    // Sorted by path the items are cut.md3, cut.mdl, m.md2, m.md3, m.mdl and the player, so index
    // 3 below is m.md3 and index 0 is cut.md3.
    ASSERT_EQ(folder["items"].items.size(), 6u);
    const JsonValue& md3 = folder["items"].items[3]["md3"];
    EXPECT_EQ(folder["items"].items[3]["path"].text, "game/models/m.md3");
    EXPECT_EQ(md3["surfaces"].items[0]["shaders"].items[0]["found"]["kind"].text, "missing");
    EXPECT_EQ(md3["surfaces"].items[0]["shaders"].items[1]["found"]["image"].text, "found/stage.tga");
    EXPECT_TRUE(md3["surfaces"].items[0]["shaders"].items[2]["found"].is(JsonValue::NUL));
    EXPECT_EQ(folder["items"].items[0]["md3"].kind, JsonValue::NUL); // cut.md3: its check says why
    const JsonValue& player = doc["reports"].items[1]["player"];
    // `legs` holds the renumbered frames and `first` the number as written in animation.cfg: 6 in
    // the file, 4 in lower.md3.
    EXPECT_EQ(player["animations"]["table"].items[LEGS_WALKCR]["legs"].items[0].number, 4);
    EXPECT_EQ(player["animations"]["table"].items[LEGS_WALKCR]["first"].number, 6);
    // The tags come in the order tag_torso, tag_head, tag_weapon, and this player's upper.md3
    // lacks the last.
    EXPECT_FALSE(player["tags"].items[2]["present"].boolean);
    EXPECT_EQ(doc["reports"].items[2]["reason"].text, "no such file or folder");
    for (InspectReport& r : reports) inspect_report_free(&r);
}

TEST(InspectJson, NamesOfAnyBytesStayValidJson) {
    FixtureMd3Counted m = md3_base();
    // Control characters, quote and backslash, a lone byte that is no UTF-8, an overlong form,
    // and a well-formed e acute, which passes as it is.
    m.surfaces[0].name = std::string("a\x01\"\\\n\xff\xc0\xaf\xc3\xa9z");
    // Not a number in one component makes the length of axis 0 not a number either, which has to
    // give a tag-axes warning.
    m.tags[0].axis[0][0] = std::numeric_limits<float>::quiet_NaN();
    const Inspected r("we\x1bird.md3", fixture_md3(m));
    JsonValue doc;
    const std::string json = r.json();
    ASSERT_EQ(schema_faults(json, &doc), std::vector<std::string>{}) << json;
    const JsonValue& report = doc["reports"].items[0];
    EXPECT_EQ(report["path"].text, "we\x1b" "ird.md3");
    // A byte that is not part of well-formed UTF-8 is taken as the code point of the same value:
    // ff becomes c3 bf, c0 becomes c3 80 and af becomes c2 af. The pair c3 a9 is already valid and
    // is kept.
    EXPECT_EQ(report["md3"]["surfaces"].items[0]["name"].text, "a\x01\"\\\n\xc3\xbf\xc3\x80\xc2\xaf\xc3\xa9z");
    // The NaN axis is a warning whose figure is not a number: null.
    bool nan_figure = false;
    for (const JsonValue& c : report["checks"].items) nan_figure |= c["rule"].text == "tag-axes" && c["figure"].is(JsonValue::NUL);
    EXPECT_TRUE(nan_figure) << json;
    // The text shows the control characters as escapes.
    EXPECT_NE(r.text().find("a\\x01\"\\\\x0a"), std::string::npos) << r.text();
}

// ---- the command line -----------------------------------------------------------------------------

struct InfoRun {
    int code;
    std::string out, err;
};

// Runs the command line in this process with "sorva --info" put in front of the arguments, and
// returns its exit code and both outputs.
InfoRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {"sorva", "--info"});
    std::vector<char*> argv;
    // The pointers are taken only after the insertion above, which may move the strings. `args` is
    // a copy, because argv needs characters that can be written to.
    for (std::string& a : args) argv.push_back(a.data());
    // Temporary files serve as the two streams, so output and messages can be checked apart from
    // each other.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int code = inspect_main(static_cast<int>(argv.size()), argv.data(), nullptr, file_set_game, out, err);
    return {code, temp_stream_text(out), temp_stream_text(err)};
}

TEST_F(InspectFiles, ExitCodesFollowWhatWasFound) {
    write("clean.md3", fixture_md3(md3_base()));
    FixtureMd3Counted warned = md3_base();
    // Its image finds nothing, which is a warning: exit code 0 by default and 1 under --strict.
    warned.surfaces[0].shaders = {"missing_image"};
    write("warned.md3", fixture_md3(warned));
    FixtureMd3Counted wrong = md3_base();
    // 1000 vertices is one past the renderer's 999, so this file has an error and not just a
    // warning.
    wrong.surfaces[0].verts = 1000;
    write("wrong.md3", fixture_md3(wrong));
    write("cut.md3", Bytes{'I', 'D', 'P', '3', 9, 9, 9});
    // The codes: 0 when there are no errors, 1 for errors or, with --strict, for warnings, 2 for a
    // wrong command line, 3 for a path or game folder that cannot be opened. 3 wins over 1, as the
    // case of wrong.md3 with absent.md3 shows. A damaged model gives 1, since its file was found
    // and reported.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"clean.md3"}, 0},
        {{"warned.md3"}, 0},
        {{"--strict", "warned.md3"}, 1},
        {{"wrong.md3"}, 1},
        {{"cut.md3", "clean.md3"}, 1},
        {{"clean.md3", "absent.md3"}, 3},
        {{"--json", "wrong.md3", "absent.md3"}, 3},
        {{"--game", "no-such-folder", "clean.md3"}, 3},
        {{}, 2},
        {{"--strict"}, 2},
        {{"--bogus", "clean.md3"}, 2},
        {{"clean.md3", "--game"}, 2},
        {{"--help"}, 0},
        {{"--", "--strict"}, 3}, // after --, a PATH named "--strict"
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        const InfoRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        // On a wrong command line nothing may go to the output, so a program reading the JSON does
        // not get the usage text instead.
        if (c.code == 2) {
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("usage: sorva --info"), std::string::npos);
        }
    }
    // A damaged file gets its reader's reason, and the next PATH is still reported.
    const InfoRun damaged = run({"cut.md3", "clean.md3"});
    EXPECT_NE(damaged.out.find("cut.md3: MD3, 7 bytes\n  1 error, 0 warnings\n  error read: cannot be read: "),
              std::string::npos)
        << damaged.out;
    EXPECT_NE(damaged.out.find("\nclean.md3: MD3 version 15"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("\n2 paths: 1 error, 0 warnings\n"), std::string::npos) << damaged.out;
    // JSON with an unreadable PATH is still one valid document.
    const InfoRun json = run({"--json", "wrong.md3", "absent.md3", "cut.md3"});
    JsonValue doc;
    EXPECT_EQ(schema_faults(json.out, &doc), std::vector<std::string>{}) << json.out;
    // The absent path has its place among the reports but adds nothing to the error count below.
    EXPECT_EQ(doc["reports"].items.size(), 3u);
    EXPECT_EQ(doc["errors"].number, 2); // SHADER_MAX_VERTEXES, and the damaged file's read
}

} // namespace

namespace {

// The command line writes an archive's or folder's items as they are built; what it writes is
// what the whole report gives.
TEST_F(InspectFiles, StreamedItemsWriteWhatTheWholeReportWrites) {
    write_player("game/models/players/p");
    write("game/models/q2/m.md2", md2_fixture());
    write("game/progs/m.mdl", mdl_fixture());
    // A damaged model in the folder, so the comparison also covers an item whose contents are
    // null.
    write("game/models/cut.md3", Bytes{'I', 'D', 'P', '3'});
    Inspected whole;
    inspect_path("game", nullptr, &whole.r);
    // `run` writes each item while the folder is walked; `whole` was built in full and then
    // written. The two outputs must be equal byte for byte, totals included.
    EXPECT_EQ(run({"game"}).out, whole.text());
    EXPECT_EQ(run({"--json", "game"}).out, whole.json());
    // The four items are the damaged MD3, the player, the MD2 and the MDL. The four errors are the
    // player's three and the read error of cut.md3.
    EXPECT_NE(whole.text().find("\ngame: 4 models and players, 4 errors, 9 warnings\n"), std::string::npos)
        << whole.text();
}

} // namespace
