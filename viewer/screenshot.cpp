// Saving the view: the back buffer read after a frame, rows turned top-down and made opaque,
// encoded as PNG and written whole.
#include "viewer/screenshot.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/png_encode.h"
#include "models/display.h"
#include "models/md3_model.h"
#include "viewer/viewer_state.h"

enum { SCREENSHOT_SIDE_MAX = 65535 }; // pixels on a side the encoder takes

static bool screenshot_asked = false; // a frame is to be read after it is drawn
static uint8_t* screenshot_pixels = nullptr; // width * height RGBA, top row first, or null
static int32_t screenshot_width = 0, screenshot_height = 0;

void screenshot_request() { screenshot_asked = true; }

void screenshot_drop() {
    mem_free(screenshot_pixels);
    screenshot_pixels = nullptr;
    screenshot_width = screenshot_height = 0;
}

bool screenshot_waiting() { return screenshot_pixels != nullptr; }

void screenshot_after_frame() {
    if (!screenshot_asked) return;
    screenshot_asked = false;
    screenshot_drop();
    // The viewport is the client area the frame was drawn into.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t width = viewport[2], height = viewport[3];
    if (width <= 0 || height <= 0 || width > SCREENSHOT_SIDE_MAX || height > SCREENSHOT_SIDE_MAX) return;
    const uint64_t row = static_cast<uint64_t>(width) * 4;
    // Every byte is written by glReadPixels: nothing to clear first.
    uint64_t bytes = 0;
    uint8_t* pixels =
        mem_mul(row, static_cast<uint64_t>(height), &bytes) ? static_cast<uint8_t*>(mem_alloc(bytes)) : nullptr;
    uint8_t* line = static_cast<uint8_t*>(mem_alloc(row));
    if (!pixels || !line) {
        mem_free(pixels);
        mem_free(line);
        return;
    }
    // The read buffer is left as the context has it: the back buffer of a double-buffered window.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // GL gives the bottom row first; the file wants the top one first.
    for (int32_t y = 0; y < height / 2; y++) {
        uint8_t* top = pixels + static_cast<uint64_t>(y) * row;
        uint8_t* bottom = pixels + static_cast<uint64_t>(height - 1 - y) * row;
        memcpy(line, top, row);
        memcpy(top, bottom, row);
        memcpy(bottom, line, row);
    }
    mem_free(line);
    screenshot_pixels = pixels;
    screenshot_width = width;
    screenshot_height = height;
}

// Whether `path` is a file the model on display was read from: its own file (its archive, for one
// inside an archive) or, for MD3 models, any model of its tag tree. The depth bound keeps a tree
// that links back to itself from recursing without end.
static bool screenshot_is_md3_file(const Md3Node* node, const char* path, int depth) {
    if (!node || depth > MENU_SLOTS) return false;
    if (node->path && file_same_on_disk(path, node->path)) return true;
    for (int32_t i = 0; node->children && i < node->file->num_tags; i++)
        if (screenshot_is_md3_file(node->children[i], path, depth + 1)) return true;
    return false;
}

static bool screenshot_is_model_file(const char* path) {
    if (display.model_kind == MODEL_NONE) return false;
    if (strcmp(display.model_path, "none") != 0 && file_same_on_disk(path, display.model_path)) return true;
    return display.model_kind == MODEL_MD3 && screenshot_is_md3_file(display.md3_root, path, 0);
}

bool screenshot_save(const char* path) {
    if (screenshot_is_model_file(path)) {
        screenshot_drop();
        log_error("screenshot %s is the model on display: not written over", path);
        return false;
    }
    if (!screenshot_pixels) {
        log_error("screenshot %s has no picture to save", path);
        return false;
    }
    PngBuffer png = {nullptr, 0};
    // The view is opaque on the screen whatever the clear colour's alpha: the file holds RGB.
    const bool encoded = png_encode_rgba(screenshot_pixels, screenshot_width, screenshot_height, screenshot_width * 4,
                                         false, &png);
    screenshot_drop();
    if (!encoded) {
        log_error("screenshot %s cannot be encoded", path);
        return false;
    }
    const bool written = file_write_all(path, png.data, png.size);
    mem_free(png.data);
    if (!written) {
        log_error("screenshot %s cannot be written", path);
        return false;
    }
    log_printf("\nscreenshot saved %s\n", path);
    return true;
}

// The last component of the first `end` characters of path, trailing separators left out.
static void last_component(const char* path, size_t end, const char** start, size_t* length) {
    while (end > 1 && path[end - 1] == '/') end--;
    size_t begin = end;
    while (begin > 0 && path[begin - 1] != '/') begin--;
    *start = path + begin;
    *length = end - begin;
}

void screenshot_proposed_name(char* out, size_t size) {
    if (!out || size == 0) return;
    const char* name = nullptr;
    size_t length = 0;
    if (display.model_kind == MODEL_MD3 && display.md3_root && display.md3_root->path) {
        // A player's legs are its folder's "lower.md3": the folder names the player.
        const char* path = display.md3_root->path;
        last_component(path, strlen(path), &name, &length);
        if (length == 9 && memcmp(name, "lower.md3", 9) == 0) {
            const char* file = name;
            last_component(path, static_cast<size_t>(file - path), &name, &length);
            if (length > 0 && name[0] != '/') {
                snprintf(out, size, "%.*s.png", static_cast<int>(length), name);
                return;
            }
            last_component(path, strlen(path), &name, &length);
        }
    }
    if (!name && display.model_kind != MODEL_NONE && strcmp(display.model_path, "none") != 0)
        last_component(display.model_path, strlen(display.model_path), &name, &length);
    if (name) {
        // The stem: up to the last dot, unless that dot starts the name.
        size_t stem = length;
        while (stem > 0 && name[stem - 1] != '.') stem--;
        if (stem > 1) length = stem - 1;
    }
    if (!name || length == 0) {
        snprintf(out, size, "%s", "sorva.png");
        return;
    }
    snprintf(out, size, "%.*s.png", static_cast<int>(length), name);
}
