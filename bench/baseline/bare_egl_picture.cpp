// The floor of any program that draws a picture with GL and writes it: the offscreen context
// sorva-thumb makes (the headless platform's, nothing else of it), one textured triangle, the
// pixels read back and written as a PNG of the asked size with the thumbnails' zlib settings.
// `bare_egl_picture WIDTH HEIGHT OUT.png`; with a fourth argument N it draws N pictures in the
// one process.
#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/headless/headless.h"

namespace {

// A checkerboard texture and one triangle across the picture, depth-tested as a model is.
void draw(int width, int height) {
    static const unsigned char texels[4 * 4 * 3] = {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0,
                                                    0, 0, 255, 255, 255, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0,
                                                    0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glViewport(0, 0, width, height);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0, 0);
    glVertex3f(-0.9f, -0.9f, 0);
    glTexCoord2f(1, 0);
    glVertex3f(0.9f, -0.9f, 0);
    glTexCoord2f(0.5f, 1);
    glVertex3f(0, 0.9f, 0);
    glEnd();
    glDeleteTextures(1, &texture);
}

bool write_png(const char* path, const std::vector<unsigned char>& rgba, int width, int height) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = height - 1; y >= 0; y--)
        png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * width * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bare_egl_picture WIDTH HEIGHT OUT.png [COUNT]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int pictures = argc > 4 ? std::atoi(argv[4]) : 1;
    if (width <= 0 || height <= 0 || pictures <= 0 || !headless_gl_init(width, height)) return 1;
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < pictures; i++) {
        draw(width, height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (!write_png(argv[3], rgba, width, height)) return 1;
    }
    return 0;
}
