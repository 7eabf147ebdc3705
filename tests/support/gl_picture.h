// What the gl tests and the benchmarks see of the offscreen context: the view start-up sets, a view
// in window units for feedback, the colour buffer read back, and what feedback reports.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/headless/headless.h"

// The view start-up sets for a width x height client area: 55 degrees up and down from 1 to 400
// units at the area's aspect ratio, an identity modelview, nicest perspective correction, equal
// depths passing and front faces culled (the models' front faces are the ones culled). The
// switches are left to the state cache and the blending to the caller.
inline void test_gl_view(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(55.0, static_cast<double>(width) / height, 1.0, 400.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_FRONT);
}

// The window position of a model point (model units, z up) as the frame places it with the camera
// at rest: 100 units in front of the eye, z turned up; depth is the window depth.
inline void test_gl_project_at_rest(double x, double y, double z, int* wx, int* wy, double* depth = nullptr) {
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -100);
    glRotatef(-90, 1, 0, 0);
    GLdouble model[16], proj[16];
    GLint view[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, view);
    glPopMatrix();
    GLdouble px, py, pz;
    gluProject(x, y, z, model, proj, view, &px, &py, &pz);
    *wx = static_cast<int>(px);
    *wy = static_cast<int>(py);
    if (depth) *depth = pz;
}

// Object coordinates are window coordinates, so x and y read straight off the feedback; no face
// is culled.
inline void test_gl_window_view(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
}

// The colour buffer as read back: RGBA, rows bottom-up as GL gives them.
struct GlPicture {
    int width = 0, height = 0; // pixels
    std::vector<uint8_t> rgba; // width * height * 4 bytes, the lowest row first
    // The pixel at (x, y) counted from the lower-left corner.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The lower-left width x height pixels once everything drawn so far has landed.
inline GlPicture test_gl_read(int width, int height) {
    glFinish();
    GlPicture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<size_t>(width) * height * 4);
    headless_read_pixels(0, 0, width, height, p.rgba.data());
    return p;
}

// What GL feedback reports of a drawing: each polygon's and line's corners, in window coordinates
// with their texture s, t.
struct GlFeedbackVertex {
    float x, y, s, t;
};
struct GlFeedback {
    std::vector<std::vector<GlFeedbackVertex>> polygons;
    std::vector<std::vector<GlFeedbackVertex>> lines;
};

template <typename Draw>
GlFeedback test_gl_feedback(Draw draw) {
    std::vector<GLfloat> buf(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D_COLOR_TEXTURE, buf.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    GlFeedback f;
    const int per_vertex = 3 + 4 + 4; // x y z, RGBA, s t r q
    auto vertex = [&](GLint at) { return GlFeedbackVertex{buf[at], buf[at + 1], buf[at + 7], buf[at + 8]}; };
    for (GLint i = 0; i < n;) {
        const GLint token = static_cast<GLint>(buf[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint count = static_cast<GLint>(buf[i++]);
            std::vector<GlFeedbackVertex> p;
            for (GLint k = 0; k < count; k++, i += per_vertex) p.push_back(vertex(i));
            f.polygons.push_back(p);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            f.lines.push_back({vertex(i), vertex(i + per_vertex)});
            i += 2 * per_vertex;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            i += per_vertex; // points, bitmaps, pixel rectangles: one vertex each
        }
    }
    return f;
}
