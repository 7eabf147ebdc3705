// Offscreen OpenGL for tests: Mesa's surfaceless EGL platform with a pbuffer, reached through the
// same libGL dispatch the viewer uses, so frames really render and pixels can be read back.
#include "platform/headless/headless.h"
#include "platform/headless/headless_internal.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

// These three handles carry the state between calls: the display is opened at the first init and
// then kept, while the context and its pbuffer are made and destroyed as a pair. Init starts with
// a shutdown, so at most one pair exists and a resize gives a fresh context with none of the old
// GL objects. Binding moves that pair on or off the calling thread, and pixels are read from
// whatever context is current there.
static EGLDisplay hl_display = EGL_NO_DISPLAY; // initialised once per process
static EGLContext hl_context = EGL_NO_CONTEXT;
static EGLSurface hl_surface = EGL_NO_SURFACE;

static bool hl_display_init() {
    if (hl_display != EGL_NO_DISPLAY) return true;
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    if (get_platform_display) d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) return false;
    EGLint major, minor;
    if (!eglInitialize(d, &major, &minor)) return false;
    // Stored only once initialised, so a failed attempt leaves the next call free to try again.
    hl_display = d;
    return true;
}

bool headless_gl_init(int width, int height) {
    headless_gl_shutdown();
    if (!hl_display_init()) return false;
    // EGL's default API is OpenGL ES; the context created below is of the API bound on this
    // thread.
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                     EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // No matching config still counts as success in EGL, hence the check of count.
    if (!eglChooseConfig(hl_display, config_attribs, &config, 1, &count) || count == 0) return false;
    const EGLint context_attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    hl_context = eglCreateContext(hl_display, config, EGL_NO_CONTEXT, context_attribs);
    if (hl_context == EGL_NO_CONTEXT) return false;
    const EGLint surface_attribs[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT, height > 0 ? height : 1,
                                      EGL_NONE};
    hl_surface = eglCreatePbufferSurface(hl_display, config, surface_attribs);
    if (hl_surface == EGL_NO_SURFACE || !eglMakeCurrent(hl_display, hl_surface, hl_surface, hl_context)) {
        headless_gl_shutdown();
        return false;
    }
    return true;
}

void headless_gl_shutdown() {
    if (hl_display == EGL_NO_DISPLAY) return;
    // Released first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(hl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (hl_surface != EGL_NO_SURFACE) eglDestroySurface(hl_display, hl_surface);
    if (hl_context != EGL_NO_CONTEXT) eglDestroyContext(hl_display, hl_context);
    hl_surface = EGL_NO_SURFACE;
    hl_context = EGL_NO_CONTEXT;
}

bool headless_gl_bind(bool current) {
    if (hl_context == EGL_NO_CONTEXT) return false;
    if (!current) return eglMakeCurrent(hl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return eglMakeCurrent(hl_display, hl_surface, hl_surface, hl_context);
}

// With no context both handles would be EGL_NO_CONTEXT and compare equal, so that case is ruled
// out first.
bool headless_gl_current() { return hl_context != EGL_NO_CONTEXT && eglGetCurrentContext() == hl_context; }

// The buffer needs width * height * 4 bytes: 384 x 441 pixels take 677,376.
void headless_read_pixels(int x, int y, int width, int height, uint8_t* rgba) {
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
