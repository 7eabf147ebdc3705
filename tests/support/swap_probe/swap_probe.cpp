// A library preloaded into a GL program (LD_PRELOAD) that watches its buffer swaps, GLX or EGL:
// each swap's time on the monotonic clock and the size of what was swapped go to the file named
// by SORVA_SWAP_PROBE, the first swap's picture to that name with ".ppm" added, and with
// SORVA_SWAP_PROBE_EXIT=1 the program ends right after its first swap. The measure of a
// program's start, from exec to its first frame on screen, and of what that frame showed.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int swaps = 0; // swaps seen so far

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The back buffer, bottom row first, as a binary PPM with the top row first.
void write_picture(const char* base, int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    GLint read_buffer = GL_BACK, alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(read_buffer));
    char path[4096];
    snprintf(path, sizeof path, "%s.ppm", base);
    FILE* f = fopen(path, "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int y = height - 1; y >= 0; y--)
        fwrite(&rgb[static_cast<size_t>(y) * width * 3], 1, static_cast<size_t>(width) * 3, f);
    fclose(f);
}

// Before the swap: its time and size, and the first one's picture.
void before_swap(int width, int height) {
    const char* out = getenv("SORVA_SWAP_PROBE");
    if (!out || !out[0]) return;
    const int64_t t = now_ns();
    swaps++;
    if (swaps == 1) write_picture(out, width, height);
    FILE* f = fopen(out, "a");
    if (!f) return;
    fprintf(f, "swap %d %lld %d %d\n", swaps, static_cast<long long>(t), width, height);
    fclose(f);
}

void after_swap() {
    const char* stop = getenv("SORVA_SWAP_PROBE_EXIT");
    if (swaps == 1 && stop && stop[0] == '1') _exit(0);
}

template <typename Fn> Fn next(const char* name) { return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" {

__attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static auto real = next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    unsigned width = 0, height = 0;
    glXQueryDrawable(display, drawable, GLX_WIDTH, &width);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &height);
    before_swap(static_cast<int>(width), static_cast<int>(height));
    if (real) real(display, drawable);
    after_swap();
}

__attribute__((visibility("default"))) EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    static auto real = next<EGLBoolean (*)(EGLDisplay, EGLSurface)>("eglSwapBuffers");
    EGLint width = 0, height = 0;
    eglQuerySurface(display, surface, EGL_WIDTH, &width);
    eglQuerySurface(display, surface, EGL_HEIGHT, &height);
    before_swap(width, height);
    const EGLBoolean result = real ? real(display, surface) : EGL_FALSE;
    after_swap();
    return result;
}

} // extern "C"
