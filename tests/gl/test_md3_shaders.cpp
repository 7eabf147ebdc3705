// MD3 surfaces drawn by their shader scripts, against pixels worked out by hand: blending, alpha
// tests, scrolling, environment maps, culling, animMap, the sort of blended surfaces, nodraw,
// the one log line per shader, and the Shader Effects switch.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "models/md3.h"
#include "tests/support/gl_picture.h"
#include "tests/support/gl_work_dir.h"
#include "tests/support/shader_scene.h"
#include "textures/shader_lookup.h"

namespace {

using shader_scene::Quad;
using shader_scene::Rgba;

constexpr int W = 64, H = 64; // the GlWorkDir context

struct Rgb {
    int r, g, b;
};

class Md3Shaders : public GlWorkDir {
protected:
    std::filesystem::path game = dir / "game";

    void SetUp() override {
        GlWorkDir::SetUp();
        test_gl_view(W, H);
        viewer.background_color = {85, 85, 85}; // 85 of 255 once cleared
        viewer.cull_on = true;
        viewer.effects_on = true;
        viewer.fTime = 0.0f;
    }

    void image(const std::string& name, const std::vector<Rgba>& stripes) {
        ASSERT_TRUE(shader_scene::write_bytes(game / "models/fx" / name, shader_scene::stripes_tga(stripes)));
    }
    void solid(const std::string& name, Rgba c) { image(name, {c}); }

    // The script and the quads, then the model opened afresh with the script read anew.
    void scene(const std::string& script, const std::vector<Quad>& quads) {
        ASSERT_TRUE(shader_scene::write_text(game / "scripts/fx.shader", script));
        ASSERT_TRUE(shader_scene::write_bytes(game / "models/fx/quads.md3", shader_scene::quads_md3(quads)));
        shader_lookup_forget();
        open_model((game / "models/fx/quads.md3").string());
        ASSERT_NE(display.md3_root, nullptr);
    }

    GlPicture frame(float seconds) {
        viewer.fTime = seconds;
        render_frame();
        return test_gl_read(W, H);
    }

    static Rgb at(const GlPicture& p, int x, int y) {
        const uint8_t* c = p.at(x, y);
        return {c[0], c[1], c[2]};
    }

    // The window column where model x (at y = 0, z = 0) lands with the camera at rest.
    static int column(double x) {
        int wx = 0, wy = 0;
        test_gl_project_at_rest(x, 0, 0, &wx, &wy);
        return wx;
    }
};

void expect_near(Rgb got, Rgb want, int tolerance = 2) {
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << got.r << " " << got.g << " " << got.b;
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << got.r << " " << got.g << " " << got.b;
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << got.r << " " << got.g << " " << got.b;
}

const Rgb background = {85, 85, 85};

} // namespace

// Over an opaque first stage of (200, 100, 60), or over the cleared background alone, each
// stage combines as its factors say: source times the first factor plus what is there times
// the second.
TEST_F(Md3Shaders, StagesBlendAsTheirFactorsSay) {
    solid("base.tga", {200, 100, 60, 255});
    solid("glow.tga", {40, 50, 20, 255});
    solid("tint.tga", {128, 255, 64, 255});
    solid("glass.tga", {0, 0, 255, 128});
    const struct {
        const char* name;
        bool over_base;
        const char* stage;
        Rgb want;
    } cases[] = {
        {"add over the background", false, "map models/fx/glow.tga\nblendFunc add", {125, 135, 105}},
        {"add", true, "map models/fx/glow.tga\nblendFunc add", {240, 150, 80}},
        {"filter", true, "map models/fx/tint.tga\nblendFunc filter", {100, 100, 15}},
        // 128 / 255 of the source, 127 / 255 of what is there
        {"blend by the image's alpha", true, "map models/fx/glass.tga\nblendFunc blend", {100, 50, 158}},
        {"explicit factors on white", true, "map $whiteimage\nblendFunc GL_ONE_MINUS_DST_COLOR GL_ZERO",
         {55, 155, 195}},
        {"rgbGen const", true, "map $whiteimage\nrgbGen const ( 0.2 0.5 0 )\nblendFunc add", {251, 228, 60}},
        {"alphaGen const", true, "map $whiteimage\nalphaGen const 0.25\nblendFunc blend", {214, 139, 109}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = "models/fx/s\n{\n";
        if (c.over_base) script += "{\nmap models/fx/base.tga\n}\n";
        script += std::string("{\n") + c.stage + "\n}\n}\n";
        scene(script, {{.name = "q", .shader = "models/fx/s"}});
        expect_near(at(frame(0), W / 2, H / 2), c.want);
    }
}

// Alpha 0, 1, 127 and 128 in four stripes: GT0 passes all but 0, LT128 all below 128, GE128
// only 128; what fails leaves the background.
TEST_F(Md3Shaders, AlphaTestsPassOrFailAtTheirEdges) {
    image("edge.tga", {{255, 255, 255, 0}, {255, 255, 255, 1}, {255, 255, 255, 127}, {255, 255, 255, 128}});
    const struct {
        const char* func;
        bool pass[4];
    } cases[] = {
        {"GT0", {false, true, true, true}},
        {"LT128", {true, true, true, false}},
        {"GE128", {false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        scene(std::string("models/fx/s\n{\n{\nmap models/fx/edge.tga\nalphaFunc ") + c.func + "\n}\n}\n",
              {{.name = "q", .shader = "models/fx/s", .x0 = -40, .x1 = 40}});
        const GlPicture p = frame(0);
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            const int x = column(-40 + 80 * (0.125 + 0.25 * k)); // the stripe's middle
            expect_near(at(p, x, H / 2), c.pass[k] ? Rgb{255, 255, 255} : background);
        }
    }
}

// scroll 0.25 0: after t seconds the point at s shows the image at s + 0.25 t, whole widths
// dropped; with the effects off it stays where it is.
TEST_F(Md3Shaders, ScrollMovesTheImageByTheTimeElapsed) {
    image("halves.tga", {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}});
    scene("models/fx/s\n{\n{\nmap models/fx/halves.tga\ntcMod scroll 0.25 0\n}\n}\n",
          {{.name = "q", .shader = "models/fx/s", .x0 = -40, .x1 = 40}});
    const int x = column(-40 + 80 * 0.375); // s = 0.375
    const Rgb red = {255, 0, 0}, blue = {0, 0, 255};
    expect_near(at(frame(0), x, H / 2), red);
    expect_near(at(frame(1), x, H / 2), blue); // 0.625
    expect_near(at(frame(4), x, H / 2), red);  // 1.375
    EXPECT_TRUE(md3_effects_move());
    viewer.effects_on = false;
    expect_near(at(frame(1), x, H / 2), red);
    EXPECT_FALSE(md3_effects_move());
}

// The eye at (0, -100, 0) looks at a small quad at the origin. A normal in the x, y plane at
// latitude a (longitude 90 degrees) reflects the view to (-sin 2a, cos 2a, 0): s = 0.5 + cos(2a) / 2,
// told apart by four vertical stripes. One in the y, z plane at longitude b (latitude 270)
// reflects it to (0, cos 2b, sin 2b): t = 0.5 - sin(2b) / 2, told apart by four horizontal bands.
TEST_F(Md3Shaders, EnvironmentMapReflectsTheViewAboutTheNormal) {
    const std::vector<Rgba> quarters = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    image("stripes.tga", quarters);
    ASSERT_TRUE(shader_scene::write_bytes(game / "models/fx/bands.tga", shader_scene::stripes_tga(quarters, true)));
    const Rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255}, yellow = {255, 255, 0};
    const struct {
        const char* image;
        int latitude, longitude; // of 256 steps to a turn
        Rgb want;
    } cases[] = {
        {"stripes", 177, 64, red},    // a = 248.9 degrees: s = 0.13
        {"stripes", 165, 64, green},  // 232.0: s = 0.38
        {"stripes", 155, 64, blue},   // 218.0: s = 0.62
        {"stripes", 143, 64, yellow}, // 201.1: s = 0.87
        {"bands", 192, 47, red},      // b = 66.1: t = 0.13
        {"bands", 192, 59, green},    // 83.0: t = 0.38
        {"bands", 192, 69, blue},     // 97.0: t = 0.62
        {"bands", 192, 81, yellow},   // 113.9: t = 0.87
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.latitude) + " " + std::to_string(c.longitude));
        const uint16_t normal = static_cast<uint16_t>(c.latitude << 8 | c.longitude);
        scene(std::string("models/fx/s\n{\n{\nmap models/fx/") + c.image + ".tga\ntcGen environment\n}\n}\n",
              {{.name = "q", .shader = "models/fx/s", .x0 = -8, .z0 = -8, .x1 = 8, .z1 = 8, .normal = normal}});
        expect_near(at(frame(0), W / 2, H / 2), c.want, 3);
    }
}

// Which faces a shader's cull keeps, seen from the front and from behind; the Cull-Face switch
// off draws every face whatever the shader says.
TEST_F(Md3Shaders, CullKeepsTheFacesTheShaderNames) {
    solid("base.tga", {200, 100, 60, 255});
    const Rgb drawn = {200, 100, 60};
    const struct {
        const char* keyword;
        bool facing_eye, cull_switch, shown;
    } cases[] = {
        {"", true, true, true},          {"", false, true, false},
        {"cull none", false, true, true}, {"cull disable", false, true, true},
        {"cull twosided", false, true, true}, {"cull back", false, true, true},
        {"cull back", true, true, false}, {"cull front", false, true, false},
        {"", false, false, true},        {"cull back", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + (c.facing_eye ? " front" : " behind") +
                     (c.cull_switch ? "" : " culling off"));
        viewer.cull_on = c.cull_switch;
        scene(std::string("models/fx/s\n{\n") + c.keyword + "\n{\nmap models/fx/base.tga\n}\n}\n",
              {{.name = "q", .shader = "models/fx/s", .facing_eye = c.facing_eye}});
        expect_near(at(frame(0), W / 2, H / 2), c.shown ? drawn : background);
    }
}

// animMap 2: image floor(2 t) modulo the count.
TEST_F(Md3Shaders, AnimMapShowsTheImageOfTheTime) {
    solid("r.tga", {255, 0, 0, 255});
    solid("g.tga", {0, 255, 0, 255});
    solid("b.tga", {0, 0, 255, 255});
    scene("models/fx/s\n{\n{\nanimMap 2 models/fx/r.tga models/fx/g.tga models/fx/b.tga\n}\n}\n",
          {{.name = "q", .shader = "models/fx/s"}});
    const struct {
        float seconds;
        Rgb want;
    } cases[] = {{0.25f, {255, 0, 0}}, {0.75f, {0, 255, 0}}, {1.25f, {0, 0, 255}}, {1.75f, {255, 0, 0}},
                 {100.25f, {0, 0, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        expect_near(at(frame(c.seconds), W / 2, H / 2), c.want);
    }
}

// A glow written first in the file and nearer the eye, over an opaque quad behind it: drawn in
// file order the opaque quad would cover it (a blended stage writes no depth); sorted, the glow
// adds to it. With the effects off both are opaque and the nearer one shows.
TEST_F(Md3Shaders, BlendedSurfacesDrawAfterTheOpaqueOnes) {
    solid("base.tga", {40, 60, 80, 255});
    solid("glow.tga", {100, 50, 20, 255});
    scene("models/fx/glow\n{\n{\nmap models/fx/glow.tga\nblendFunc add\n}\n}\n",
          {{.name = "near", .shader = "models/fx/glow", .y = -10},
           {.name = "far", .shader = "models/fx/base"}}); // no script: the image, opaque
    expect_near(at(frame(0), W / 2, H / 2), {140, 110, 100});
    viewer.effects_on = false;
    expect_near(at(frame(0), W / 2, H / 2), {100, 50, 20});
}

// With the switch off, surfaces with scripts look exactly as surfaces naming their first image
// do, with the effects on or off.
TEST_F(Md3Shaders, EffectsOffDrawTheFirstImageOpaque) {
    image("halves.tga", {{255, 0, 0, 255}, {0, 0, 255, 255}});
    solid("glow.tga", {100, 50, 20, 255});
    const std::string script = "models/fx/scroll\n{\n{\nmap models/fx/halves.tga\ntcMod scroll 0.25 0\n}\n"
                               "{\nmap models/fx/glow.tga\nblendFunc add\n}\n}\n"
                               "models/fx/glowing\n{\n{\nmap models/fx/glow.tga\nblendFunc add\n}\n}\n";
    scene(script, {{.name = "a", .shader = "models/fx/scroll", .x1 = 0}, {.name = "b", .shader = "models/fx/glowing", .x0 = 0}});
    viewer.effects_on = false;
    const GlPicture off = frame(0.5f);
    scene("", {{.name = "a", .shader = "models/fx/halves", .x1 = 0}, {.name = "b", .shader = "models/fx/glow", .x0 = 0}});
    for (bool effects : {false, true}) {
        viewer.effects_on = effects;
        EXPECT_EQ(frame(0.5f).rgba, off.rgba) << "effects " << effects;
    }
}

// surfaceparm nodraw hides its surface; what a script lost is one log line per shader however
// many surfaces use it and frames draw it; a script that breaks off leaves the others whole.
TEST_F(Md3Shaders, NodrawHidesAndEachShaderLogsOnce) {
    solid("base.tga", {200, 100, 60, 255});
    ASSERT_TRUE(shader_scene::write_text(game / "scripts/broken.shader", "models/fx/broken\n{\n{\nmap x.tga\n"));
    scene("models/fx/hidden\n{\nsurfaceparm nodraw\n{\nmap models/fx/base.tga\n}\n}\n"
          "models/fx/odd\n{\nfogParms ( 1 1 1 ) 100\nglowInTheDark 1\n{\nmap models/fx/base.tga\n}\n"
          "{\nmap $lightmap\nblendFunc filter\n}\n}\n",
          {{.name = "front", .shader = "models/fx/hidden", .y = -10},
           {.name = "one", .shader = "models/fx/odd", .x1 = 0},
           {.name = "two", .shader = "models/fx/odd", .x0 = 0}});
    take_log();
    const GlPicture p = frame(0);
    frame(1);
    expect_near(at(p, W / 2, H / 2), {200, 100, 60});
    EXPECT_FALSE(md3_effects_move());
    open_model((game / "models/fx/quads.md3").string()); // the same model again: logged again, once
    int odd = 0, hidden = 0;
    for (const std::string& line : take_log()) {
        odd += line.rfind("shader models/fx/odd: ", 0) == 0;
        hidden += line.find("models/fx/hidden:") != std::string::npos;
        if (line.rfind("shader models/fx/odd: ", 0) == 0) {
            EXPECT_NE(line.find("fogParms"), std::string::npos) << line;
            EXPECT_NE(line.find("glowInTheDark"), std::string::npos) << line;
            EXPECT_NE(line.find("$lightmap"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(odd, 1);
    EXPECT_EQ(hidden, 0);
}

// Frames must keep coming while something moves on the clock, and only then.
TEST_F(Md3Shaders, EffectsMoveWhileAWaveOrScrollRuns) {
    solid("base.tga", {200, 100, 60, 255});
    const struct {
        const char* stage;
        float seconds;
        bool moves;
    } cases[] = {
        {"map models/fx/base.tga", 0, false},
        {"map models/fx/base.tga\ntcMod scale 2 2", 0, false},
        {"map models/fx/base.tga\ntcGen environment", 0, false},
        {"map models/fx/base.tga\nrgbGen wave sin 0.5 0.5 0 1", 0, true},
        {"map models/fx/base.tga\ntcMod rotate 30", 0, true},
        {"map models/fx/base.tga\ntcMod scroll 1 0", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        scene(std::string("models/fx/s\n{\n{\n") + c.stage + "\n}\n}\n", {{.name = "q", .shader = "models/fx/s"}});
        frame(c.seconds);
        EXPECT_EQ(md3_effects_move(), c.moves);
    }
    // clampTime: still once it is reached.
    scene("models/fx/s\n{\nclampTime 2\n{\nmap models/fx/base.tga\ntcMod scroll 1 0\n}\n}\n",
          {{.name = "q", .shader = "models/fx/s"}});
    frame(1);
    EXPECT_TRUE(md3_effects_move());
    frame(3);
    EXPECT_FALSE(md3_effects_move());
}

// Scripts as broken as the parse lets through: more stages and animMap images than the engine
// keeps, numbers beyond a float and NaN, every deform at once on quads and on a surface whose
// vertices are not a whole number of quads. Each draws at any time without harm, and a surface
// keeps its place.
TEST_F(Md3Shaders, HostileScriptsDrawWithoutHarm) {
    solid("base.tga", {200, 100, 60, 255});
    std::string script = "models/fx/many\n{\n";
    for (int i = 0; i < 10; i++) script += "{\nmap models/fx/base.tga\nblendFunc add\n}\n";
    script += "}\nmodels/fx/wild\n{\ndeformVertexes wave 0 sin 1e39 nan 0 1e30\ndeformVertexes autosprite\n"
              "deformVertexes autosprite2\ndeformVertexes bulge 1e38 1e38 1e38\n{\nanimMap 1e30";
    for (int i = 0; i < 10; i++) script += " models/fx/base.tga";
    script += "\ntcMod turb 0 1e38 0 1e38\ntcMod rotate nan\ntcMod stretch sin 0 0 0 0\ntcMod scale 1e39 1\n"
              "tcMod scroll inf -inf\nrgbGen wave noise 0 1e38 0 1e38\nalphaGen wave square nan 1 0 1\n"
              "tcGen environment\nblendFunc GL_SRC_ALPHA_SATURATE GL_ONE\n}\n{\nmap\n}\n{\nclampMap\n}\n"
              "{\nanimMap\n}\n{\nmap models/fx/missing.tga\ntcGen vector ( nan 1 0 ) ( 0 0 1e39 )\n}\n";
    for (const char* deform : {"normal 1e38 nan", "move 1e38 0 0 sin 0 1 0 1e38"}) {
        std::string again = script + "}\nmodels/fx/more\n{\ndeformVertexes " + deform + "\n{\nmap models/fx/base.tga\n}\n";
        scene(again, {{.name = "a", .shader = "models/fx/many", .x1 = 0},
                      {.name = "b", .shader = "models/fx/wild", .x0 = 0},
                      {.name = "c", .shader = "models/fx/more", .x0 = 0, .y = 5}});
        for (float t : {0.0f, 0.5f, 1e7f, -3.0f}) frame(t);
        viewer.wireframe_on = true;
        frame(1);
        viewer.wireframe_on = false;
    }
    // Eight stages of adding (200, 100, 60) over the background: white where it shows.
    expect_near(at(frame(0), column(-30), H / 2), {255, 255, 255});
}
