// The GL state cache: five flags mirroring what the program last told OpenGL, so that a frame
// whose switches did not change issues no enable, disable or polygon-mode call.
#include "viewer/gl_state.h"

#include <GL/gl.h>

#include "viewer/viewer_state.h"

// The fill flag starts clear although GL starts in fill mode, so a line-mode request issued before
// any fill-mode request reaches nothing; the first frame always asks for fill (the wireframe
// switch starts off), which brings flag and GL into agreement.

static void gl_set_capability(bool* flag, bool on, GLenum capability) {
    if (*flag == on) return;
    *flag = on;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void gl_enable_blend() { gl_set_capability(&viewer.gl_state.blend, true, GL_BLEND); }
void gl_disable_blend() { gl_set_capability(&viewer.gl_state.blend, false, GL_BLEND); }
void gl_enable_texture() { gl_set_capability(&viewer.gl_state.texture_2d, true, GL_TEXTURE_2D); }
void gl_disable_texture() { gl_set_capability(&viewer.gl_state.texture_2d, false, GL_TEXTURE_2D); }
void gl_enable_depth_test() { gl_set_capability(&viewer.gl_state.depth_test, true, GL_DEPTH_TEST); }
void gl_disable_depth_test() { gl_set_capability(&viewer.gl_state.depth_test, false, GL_DEPTH_TEST); }
void gl_enable_cull() { gl_set_capability(&viewer.gl_state.cull_face, true, GL_CULL_FACE); }
void gl_disable_cull() { gl_set_capability(&viewer.gl_state.cull_face, false, GL_CULL_FACE); }

void gl_fill_mode() {
    if (viewer.gl_state.fill_mode) return;
    viewer.gl_state.fill_mode = true;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void gl_line_mode() {
    if (!viewer.gl_state.fill_mode) return;
    viewer.gl_state.fill_mode = false;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
