// The GL state cache, watched through link-time wraps of glEnable, glDisable and glPolygonMode:
// one call per real change, flag set before the call, and frames that change nothing issue none.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"
#include "viewer/gl_state.h"
#include "viewer/render.h"
#include "viewer/startup.h"
#include "viewer/viewer_state.h"

namespace {

struct GlCall {
    char kind;     // 'E' glEnable, 'D' glDisable, 'P' glPolygonMode
    GLenum value;  // capability, or the polygon mode
    bool flag_first; // the cache flag already read the requested state when GL was called
    bool operator==(const GlCall& o) const { return kind == o.kind && value == o.value; }
};

std::vector<GlCall> calls;

// Whether the cache reads the capability enabled, or the polygon mode set.
bool cache_flag(GLenum capability) {
    switch (capability) {
    case GL_BLEND: return viewer.gl_state.blend;
    case GL_TEXTURE_2D: return viewer.gl_state.texture_2d;
    case GL_DEPTH_TEST: return viewer.gl_state.depth_test;
    case GL_CULL_FACE: return viewer.gl_state.cull_face;
    case GL_FILL: return viewer.gl_state.fill_mode;
    case GL_LINE: return !viewer.gl_state.fill_mode;
    default: return false;
    }
}

std::string describe(const std::vector<GlCall>& list) {
    std::string s;
    for (const GlCall& c : list) s += std::string(1, c.kind) + "(0x" + std::to_string(c.value) + ") ";
    return s;
}

} // namespace

extern "C" {
void __real_glEnable(GLenum capability);
void __real_glDisable(GLenum capability);
void __real_glPolygonMode(GLenum face, GLenum mode);

void __wrap_glEnable(GLenum capability) {
    calls.push_back({'E', capability, cache_flag(capability)});
    __real_glEnable(capability);
}
void __wrap_glDisable(GLenum capability) {
    calls.push_back({'D', capability, !cache_flag(capability)});
    __real_glDisable(capability);
}
void __wrap_glPolygonMode(GLenum face, GLenum mode) {
    EXPECT_EQ(face, static_cast<GLenum>(GL_FRONT_AND_BACK));
    calls.push_back({'P', mode, cache_flag(mode)});
    __real_glPolygonMode(face, mode);
}
}

struct CacheCase {
    const char* name;
    void (*op)();
    bool* flag;
    bool flag_before; // the state the cache must differ from for the operation to act
    GlCall expected;
};

TEST(ViewerGlState, EachOperationCallsGlOnceAndOnlyWhenTheStateDiffers) {
    ASSERT_TRUE(headless_gl_init(16, 16));
    GlStateCache& s = viewer.gl_state;
    const CacheCase cases[] = {
        {"gl_enable_blend", gl_enable_blend, &s.blend, false, {'E', GL_BLEND, true}},
        {"gl_disable_blend", gl_disable_blend, &s.blend, true, {'D', GL_BLEND, false}},
        {"gl_enable_texture", gl_enable_texture, &s.texture_2d, false, {'E', GL_TEXTURE_2D, true}},
        {"gl_disable_texture", gl_disable_texture, &s.texture_2d, true, {'D', GL_TEXTURE_2D, false}},
        {"gl_enable_depth_test", gl_enable_depth_test, &s.depth_test, false, {'E', GL_DEPTH_TEST, true}},
        {"gl_disable_depth_test", gl_disable_depth_test, &s.depth_test, true, {'D', GL_DEPTH_TEST, false}},
        {"gl_enable_cull", gl_enable_cull, &s.cull_face, false, {'E', GL_CULL_FACE, true}},
        {"gl_disable_cull", gl_disable_cull, &s.cull_face, true, {'D', GL_CULL_FACE, false}},
        {"gl_fill_mode", gl_fill_mode, &s.fill_mode, false, {'P', GL_FILL, true}},
        {"gl_line_mode", gl_line_mode, &s.fill_mode, true, {'P', GL_LINE, true}},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        *c.flag = !c.flag_before; // already in the requested state: nothing reaches GL
        calls.clear();
        c.op();
        EXPECT_TRUE(calls.empty()) << describe(calls);

        *c.flag = c.flag_before;
        calls.clear();
        c.op();
        c.op(); // the second call finds the state already set
        ASSERT_EQ(calls.size(), 1u) << describe(calls);
        EXPECT_EQ(calls[0], c.expected);
        EXPECT_TRUE(calls[0].flag_first) << "the flag is updated before GL is called";
        EXPECT_EQ(*c.flag, !c.flag_before);
    }
}

TEST(ViewerGlState, StartupEnablesOnlyTextureDepthAndCull) {
    ASSERT_TRUE(headless_gl_init(32, 32));
    TempWorkDir dir;
    viewer.client_width = 32;
    viewer.client_height = 32;
    calls.clear();
    viewer_startup();
    // Blending is already off in both the cache and GL: its disable issues nothing, and the cache
    // leaves the polygon mode alone until the first frame asks for fill.
    const std::vector<GlCall> expected = {{'E', GL_TEXTURE_2D}, {'E', GL_DEPTH_TEST}, {'E', GL_CULL_FACE}};
    EXPECT_EQ(calls, expected) << describe(calls);
    viewer_shutdown();
}

struct SwitchCase {
    const char* name;
    void (*change)();
    std::vector<GlCall> expected; // calls of the first frame after the change
};

TEST(ViewerGlState, FramesIssueCallsOnlyForSwitchesThatChanged) {
    ASSERT_TRUE(headless_gl_init(32, 32));
    TempWorkDir dir;
    viewer.client_width = 32;
    viewer.client_height = 32;
    viewer_startup();
    viewer.cull_on = true; // as the host sets it right after start-up

    calls.clear();
    render_frame();
    const std::vector<GlCall> first = {{'P', GL_FILL}}; // the fill flag starts clear
    EXPECT_EQ(calls, first) << describe(calls);

    const SwitchCase cases[] = {
        {"blend on", [] { viewer.blend_on = true; }, {{'D', GL_DEPTH_TEST}, {'E', GL_BLEND}}},
        {"blend off", [] { viewer.blend_on = false; }, {{'E', GL_DEPTH_TEST}, {'D', GL_BLEND}}},
        {"wireframe on", [] { viewer.wireframe_on = true; }, {{'P', GL_LINE}, {'D', GL_TEXTURE_2D}}},
        {"wireframe off", [] { viewer.wireframe_on = false; }, {{'P', GL_FILL}, {'E', GL_TEXTURE_2D}}},
        {"cull off", [] { viewer.cull_on = false; }, {{'D', GL_CULL_FACE}}},
        {"cull on", [] { viewer.cull_on = true; }, {{'E', GL_CULL_FACE}}},
        {"nothing", [] {}, {}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        calls.clear();
        render_frame();
        EXPECT_EQ(calls, c.expected) << describe(calls);
        calls.clear();
        render_frame(); // same switches again
        EXPECT_TRUE(calls.empty()) << describe(calls);
    }
    viewer_shutdown();
}

TEST(ViewerGlState, TheOverlayChangesAreUndoneByTheNextFramesSelection) {
    ASSERT_TRUE(headless_gl_init(32, 32));
    TempWorkDir dir;
    viewer.client_width = 32;
    viewer.client_height = 32;
    viewer_startup();
    viewer.cull_on = true;
    viewer.text_on = true;
    render_frame();
    calls.clear();
    render_frame();
    const std::vector<GlCall> expected = {
        {'E', GL_DEPTH_TEST}, {'D', GL_BLEND}, {'E', GL_CULL_FACE}, // the model's state again
        {'D', GL_DEPTH_TEST}, {'E', GL_BLEND}, {'D', GL_CULL_FACE}, // the overlay's
    };
    EXPECT_EQ(calls, expected) << describe(calls);
    viewer_shutdown();
}
