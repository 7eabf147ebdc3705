// What the gl and host suites share: a fresh working directory with its own
// debug log, an offscreen context, and ways to see what a model draws and which GL textures live.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/mem.h"
#include "host/ui.h"
#include "models/md2.h"
#include "models/md3.h"
#include "models/mdl.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/format_fixtures.h"
#include "tests/support/permission_bits.h"
#include "tests/support/temp_dir.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

// Lines of a text file, without their line ends.
inline std::vector<std::string> test_read_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool test_has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// The first line that starts with `prefix`, or "" when there is none.
inline std::string test_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return "";
}

// Primitives that `draw` sends to GL, counted through feedback mode: polygons and lines.
template <typename Draw>
int test_primitives_drawn(Draw draw) {
    std::vector<GLfloat> buf(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_2D, buf.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    draw();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint n = glRenderMode(GL_RENDER);
    if (n < 0) return 1 << 30; // more than the buffer holds: plenty drawn
    int primitives = 0;
    for (GLint i = 0; i < n;) {
        const GLint token = static_cast<GLint>(buf[i++]);
        if (token == GL_POLYGON_TOKEN) {
            i += 2 * static_cast<GLint>(buf[i]) + 1;
            primitives++;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 4;
            primitives++;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            i += 2; // points, bitmaps, pixel rectangles
        }
    }
    return primitives;
}

// What the frame draws for the model on display, with the wire-frame on so that the vertex
// normals are drawn too.
inline int test_model_primitives() {
    return test_primitives_drawn([] {
        const bool wireframe = viewer.wireframe_on;
        viewer.wireframe_on = true;
        render_model();
        viewer.wireframe_on = wireframe;
    });
}

// GL texture names alive in the context: every name below the next one glGenTextures would give.
inline int test_live_textures() {
    GLuint next = 0;
    glGenTextures(1, &next);
    glDeleteTextures(1, &next);
    int live = 0;
    for (GLuint n = 1; n < next; n++) live += glIsTexture(n) ? 1 : 0;
    return live;
}

// A fresh temporary working directory with "sorva_debug.txt" open in it and an offscreen context.
class GlWorkDir : public ::testing::Test {
protected:
    TempWorkDir work;
    std::filesystem::path dir = work.path;

    void SetUp() override {
        ASSERT_TRUE(headless_gl_init(64, 64));
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        ASSERT_TRUE(log_open((dir / "sorva_debug.txt").c_str()));
        viewer.wire_color = {256, 256, 256};
        display.model_kind = MODEL_NONE;
        std::strcpy(display.model_path, "none");
    }
    void TearDown() override {
        mem_fail_nth(0);
        free_model();
        // The textures go with the context here, before the exit handlers run.
        headless_gl_shutdown();
        log_close();
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string p = path(name);
        EXPECT_TRUE(write_file(p, bytes)) << p;
        return p;
    }

    // The log so far; logging starts again on an emptied file.
    std::vector<std::string> take_log() {
        log_close();
        std::vector<std::string> lines = test_read_lines(dir / "sorva_debug.txt");
        EXPECT_TRUE(log_open((dir / "sorva_debug.txt").c_str()));
        return lines;
    }

    // As the open-model command does it: the model on display freed, then the reader by name.
    void open_model(const std::string& file) { open_model_file(file.c_str()); }

    void free_model() { free_model_on_display(); }
};
