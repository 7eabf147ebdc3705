// The text overlay's cost in a frame: the two lines the viewer shows, queued and drawn by
// overlay_draw, against the same glyph quads drawn by a minimal batch of its own (prebuilt arrays,
// one bind, one glDrawArrays), each on a cleared 400 x 500 headless frame with the state the frame
// leaves for the overlay. An empty cleared frame gives the floor both stand on. And the cost of a
// frame's log lines: the overlay frame writing lines to the debug log flushed at each line, as the
// viewer keeps it, against the same lines buffered.
//
//   cd build/release/samples && ../bench/bench_overlay
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "textures/texture.h"
#include "viewer/gl_state.h"
#include "viewer/overlay.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int FRAME_W = 400, FRAME_H = 500;
const char* const fps_line = "FPS 60 ...";
const char* const frame_line = "curframe 17 ...";

bool scene() {
    static bool ready = [] {
        if (!headless_gl_init(FRAME_W, FRAME_H)) return false;
        test_gl_view(FRAME_W, FRAME_H);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        gl_enable_texture();
        gl_fill_mode();
        overlay_init(); // the font atlas from the working folder
        return true;
    }();
    return ready;
}

void clear_frame() {
    glClearColor(85 / 256.0f, 85 / 256.0f, 85 / 256.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The floor: a cleared frame and nothing on it.
void BM_EmptyFrame(benchmark::State& state) {
    if (!scene()) return state.SkipWithError("no GL context");
    for (auto _ : state) {
        clear_frame();
        glFinish();
    }
}

// The viewer's overlay: both lines queued as the frame queues them, then drawn.
void BM_OverlayDraw(benchmark::State& state) {
    if (!scene()) return state.SkipWithError("no GL context");
    for (auto _ : state) {
        clear_frame();
        overlay_printf(-0.425f, 0.48f, "FPS %d ...", 60);
        overlay_printf(-0.425f, 0.45f, "curframe %d ...", 17);
        overlay_draw();
        glFinish();
    }
}

// The same glyph quads, built once: corners (s, t, x, y, z), one bind, one draw, white.
void BM_OverlayMinimalBatch(benchmark::State& state) {
    if (!scene()) return state.SkipWithError("no GL context");
    std::vector<float> quads;
    const float size = 0.0234375f, g = 0.0625f;
    const struct {
        const char* text;
        float y;
    } lines[] = {{fps_line, 0.48f}, {frame_line, 0.45f}};
    for (const auto& line : lines) {
        float x = -0.425f;
        for (const char* p = line.text; *p; p++, x += size) {
            const unsigned char c = static_cast<unsigned char>(*p);
            const float u = (c % 16) * g, v = (c / 16) * g, y0 = line.y, y1 = line.y + 1.25f * size;
            const float corners[4][5] = {
                {u, v + g, x, y0, -1}, {u + g, v + g, x + size, y0, -1}, {u + g, v, x + size, y1, -1}, {u, v, x, y1, -1}};
            for (const auto& k : corners) quads.insert(quads.end(), k, k + 5);
        }
    }
    for (auto _ : state) {
        clear_frame();
        gl_disable_depth_test();
        gl_enable_blend();
        gl_disable_cull();
        glColor4f(1, 1, 1, 1);
        texture_bind(&viewer.font_texture);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), quads.data());
        glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), quads.data() + 2);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(quads.size() / 5));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glFinish();
    }
}

// The lines an open writes to the log, written in the overlay frame (a frame that opens nothing
// writes none): arg 1 the log as the viewer opens it, each line flushed to the file; arg 0 the
// same file buffered, reaching it a buffer at a time. The time is the lines' alone (the frame's
// own varies more on the software renderer than the lines cost); BM_OverlayDraw is the frame.
constexpr int FRAME_LOG_LINES = 20;

void BM_FrameLogLines(benchmark::State& state) {
    if (!scene()) return state.SkipWithError("no GL context");
    TempDir dir;
    const std::string path = dir.file("sorva_debug.txt");
    if (state.range(0)) {
        if (!log_open(path.c_str())) return state.SkipWithError("no log");
    } else {
        log_use_stream(std::fopen(path.c_str(), "w"));
        if (!log_stream()) return state.SkipWithError("no log");
    }
    for (auto _ : state) {
        clear_frame();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAME_LOG_LINES; i++)
            log_printf("loading tga texture models/players/sample/legs%d.tga ....\n", i);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        overlay_printf(-0.425f, 0.48f, "FPS %d ...", 60);
        overlay_printf(-0.425f, 0.45f, "curframe %d ...", 17);
        overlay_draw();
        glFinish();
    }
    log_close();
    state.SetLabel(state.range(0) ? "flushed at each line" : "buffered");
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayMinimalBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLogLines)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
