// The Texture object: a GL texture generated anew at every load, its sampling parameters, and the
// upload every reader shares.
#include "textures/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/mem.h"
#include "textures/texture_upload.h"

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

// Asks whoever made the GL context whether one is current; without an answer one is taken to be.
static bool (*texture_context_query)() = nullptr;

void texture_set_context_query(bool (*is_current)()) { texture_context_query = is_current; }

static int32_t texture_mipmaps = TEXTURE_MIPMAPS_GLU; // TextureMipmaps of the uploads from now on

void texture_set_mipmaps(int32_t mode) { texture_mipmaps = mode; }

bool texture_gl_current() { return !texture_context_query || texture_context_query(); }

// ---- uploads held back until a context is current --------------------------------------------

// A Texture created while uploads are held back, and the image it was given.
struct DeferredTexture {
    Texture* tex;          // the Texture it becomes at the flush
    const Texture* share_of; // non-null: at the flush tex shares this Texture's (created before it)
    bool has_image;        // an upload was asked for
    int components;        // as texture_upload was called
    int32_t width, height;
    uint32_t format, alignment;
    uint8_t* pixels;       // mem_alloc'ed, the rows as handed over; null when they were none
    bool clamp, full_only; // texture_set_sampling asked while held back: applied after the image
};

static bool texture_deferring = false;        // creates and uploads are recorded, not done
static DeferredTexture* texture_deferred = nullptr; // in the order they were created
static int32_t texture_deferred_count = 0, texture_deferred_capacity = 0;

// Its records go, and those of the Textures that were to share it.
static void texture_deferred_drop(Texture* tex) {
    int32_t kept = 0;
    for (int32_t i = 0; i < texture_deferred_count; i++) {
        if (texture_deferred[i].tex == tex || texture_deferred[i].share_of == tex)
            mem_free(texture_deferred[i].pixels);
        else
            texture_deferred[kept++] = texture_deferred[i];
    }
    texture_deferred_count = kept;
}

// The record the next upload fills: the last Texture created, as the upload fills the texture
// texture_create bound. Null when none was created (or one could not be recorded).
static DeferredTexture* texture_deferred_last() {
    return texture_deferred_count > 0 ? &texture_deferred[texture_deferred_count - 1] : nullptr;
}

static void texture_deferred_add(Texture* tex) {
    if (texture_deferred_count == texture_deferred_capacity) {
        const int32_t capacity = texture_deferred_capacity ? 2 * texture_deferred_capacity : 16;
        auto grown =
            static_cast<DeferredTexture*>(mem_alloc(static_cast<uint64_t>(capacity) * sizeof(DeferredTexture)));
        if (!grown) return; // the Texture stays empty, as without a context
        if (texture_deferred_count)
            std::memcpy(grown, texture_deferred, static_cast<size_t>(texture_deferred_count) * sizeof(DeferredTexture));
        mem_free(texture_deferred);
        texture_deferred = grown;
        texture_deferred_capacity = capacity;
    }
    texture_deferred[texture_deferred_count++] = DeferredTexture{tex, nullptr, false, 0, 0, 0, 0, 0, nullptr, false, false};
}

// Whether tex waits for the flush to be made.
static bool texture_deferred_pending(const Texture* tex) {
    for (int32_t i = 0; i < texture_deferred_count; i++)
        if (texture_deferred[i].tex == tex) return true;
    return false;
}

void texture_defer_uploads() { texture_deferring = true; }

void texture_flush_uploads() {
    texture_deferring = false;
    // The records are taken out first: texture_create below releases each Texture, which would
    // drop its record from the list being walked.
    DeferredTexture* records = texture_deferred;
    const int32_t count = texture_deferred_count;
    texture_deferred = nullptr;
    texture_deferred_count = texture_deferred_capacity = 0;
    for (int32_t i = 0; i < count; i++) {
        DeferredTexture& d = records[i];
        if (d.share_of) {
            // The Texture it shares was made by an earlier record.
            texture_share(d.share_of, d.tex);
            texture_set_sampling(d.tex, d.clamp, d.full_only);
            continue;
        }
        char name[sizeof d.tex->name];
        std::memcpy(name, d.tex->name, sizeof name);
        texture_create(d.tex, name);
        if (d.has_image) texture_upload(d.components, d.width, d.height, d.format, d.alignment, d.pixels);
        mem_free(d.pixels);
        texture_set_sampling(d.tex, d.clamp, d.full_only);
    }
    mem_free(records);
}

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

// GL 1.1 has only GL_CLAMP, which blends the border colour into the edge texels; clamp-to-edge
// wherever the driver has it.
static GLint texture_clamp_mode() {
    static GLint mode = 0;
    if (!mode) {
        const GLubyte* v = glGetString(GL_VERSION);
        const bool old = !v || (v[0] == '1' && v[1] == '.' && (v[2] == '0' || v[2] == '1'));
        mode = old ? GL_CLAMP : GL_CLAMP_TO_EDGE;
    }
    return mode;
}

void texture_set_sampling(Texture* tex, bool clamp, bool full_only) {
    if (!tex || (!clamp && !full_only)) return;
    // Held back: the last record of the Texture is the one its image will come from.
    for (int32_t i = texture_deferred_count - 1; i >= 0; i--) {
        if (texture_deferred[i].tex != tex) continue;
        texture_deferred[i].clamp |= clamp;
        texture_deferred[i].full_only |= full_only;
        return;
    }
    if (!tex->gl_name_plus_one || !texture_gl_current()) return;
    texture_bind(tex);
    if (clamp) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, texture_clamp_mode());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, texture_clamp_mode());
    }
    if (full_only) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

bool texture_create(Texture* tex, const char* name) {
    texture_release(tex);
    // Paths from the file dialogs are often longer than the field: keep the first 63 characters.
    size_t n = name ? std::strlen(name) : 0;
    if (n > sizeof tex->name - 1) n = sizeof tex->name - 1;
    if (n) std::memcpy(tex->name, name, n);
    tex->name[n] = '\0';

    if (texture_deferring) {
        texture_deferred_add(tex);
        return true;
    }
    // Without a context (none could be had for the window) the Texture stays empty.
    if (!texture_gl_current()) return true;
    GLuint gl_name = 0;
    glGenTextures(1, &gl_name);
    tex->gl_name_plus_one = gl_name + 1;
    glBindTexture(GL_TEXTURE_2D, tex->gl_name_plus_one - 1);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR_MIPMAP_NEAREST));
    return true;
}

// An empty Texture binds name 4294967295, which never receives an image: geometry drawn with it
// is untextured.
void texture_bind(const Texture* tex) { glBindTexture(GL_TEXTURE_2D, tex->gl_name_plus_one - 1u); }

// GL names held by more than one Texture, with the number of holders beyond the first. Few at
// a time (an open's images shared among its surfaces and skins), so a short table searched in full.
enum { TEXTURE_SHARED_MAX = 256 }; // GL names shared at once

struct SharedName {
    uint32_t gl_name_plus_one; // 0: a free entry
    uint32_t extra_holders;    // > 0 while the entry is in use
};
static SharedName shared_names[TEXTURE_SHARED_MAX];

static SharedName* shared_entry(uint32_t gl_name_plus_one) {
    for (SharedName& e : shared_names)
        if (e.gl_name_plus_one == gl_name_plus_one) return &e;
    return nullptr;
}

bool texture_share(const Texture* src, Texture* dst) {
    if (src == dst) return true;
    if (!src->gl_name_plus_one && texture_deferring && texture_deferred_pending(src)) {
        // src is made at the flush: dst shares it then.
        texture_release(dst);
        std::memcpy(dst->name, src->name, sizeof dst->name);
        dst->width = src->width;
        dst->height = src->height;
        texture_deferred_add(dst);
        if (texture_deferred_count && texture_deferred[texture_deferred_count - 1].tex == dst)
            texture_deferred[texture_deferred_count - 1].share_of = src;
        return true;
    }
    SharedName* entry = src->gl_name_plus_one ? shared_entry(src->gl_name_plus_one) : nullptr;
    if (src->gl_name_plus_one && !entry) entry = shared_entry(0);
    if (src->gl_name_plus_one && !entry) return false;
    texture_release(dst);
    std::memcpy(dst->name, src->name, sizeof dst->name);
    dst->width = src->width;
    dst->height = src->height;
    if (!entry) return true;
    entry->gl_name_plus_one = src->gl_name_plus_one;
    entry->extra_holders += 1;
    dst->gl_name_plus_one = src->gl_name_plus_one;
    return true;
}

void texture_release(Texture* tex) {
    if (texture_deferred_count) texture_deferred_drop(tex);
    if (tex->gl_name_plus_one == 0) return;
    if (SharedName* entry = shared_entry(tex->gl_name_plus_one)) {
        // Another Texture still draws with it.
        if (--entry->extra_holders == 0) entry->gl_name_plus_one = 0;
        tex->gl_name_plus_one = 0;
        return;
    }
    // At exit the context has gone, and its textures with it: only the field is cleared then.
    if (texture_gl_current()) {
        GLuint gl_name = tex->gl_name_plus_one - 1;
        glDeleteTextures(1, &gl_name);
    }
    tex->gl_name_plus_one = 0;
}

// ---- upload ---------------------------------------------------------------------------------

// The power of two GLU scales a size to: the value rounded at its top two bits (3 -> 4, 5 -> 4,
// 6 -> 8, 63 -> 64, 40 -> 32).
static uint32_t texture_glu_power(uint32_t value) {
    uint32_t p = 1;
    while (value > 1) {
        if (value == 3) return p * 4;
        value >>= 1;
        p *= 2;
    }
    return p;
}

static uint32_t texture_bytes_per_pixel(uint32_t format) {
    switch (format) {
    case GL_RGBA: return 4;
    case GL_LUMINANCE: return 1;
    default: return 3; // GL_RGB, GL_BGR_EXT
    }
}

static uint64_t texture_row_bytes(uint64_t width, uint32_t bpp, uint32_t alignment) {
    uint64_t raw = width * bpp;
    return (raw + alignment - 1) / alignment * alignment;
}

// Box-filters every row from `width` to `out_width` pixels; the height is unchanged. In units
// where a source pixel is out_width wide and a result pixel is width wide, both rows span
// width * out_width, and each result pixel averages the source pixels it overlaps by their overlap.
static void texture_scale_rows(const uint8_t* src, uint32_t width, uint64_t src_stride, uint8_t* dst,
                               uint32_t out_width, uint64_t dst_stride, uint32_t height, uint32_t bpp) {
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* s = src + y * src_stride;
        uint8_t* d = dst + y * dst_stride;
        std::memset(d, 0, static_cast<size_t>(dst_stride));
        for (uint32_t x = 0; x < out_width; x++) {
            uint64_t lo = static_cast<uint64_t>(x) * width, hi = lo + width;
            uint64_t sums[4] = {0, 0, 0, 0};
            for (uint64_t i = lo / out_width; i < width && i * out_width < hi; i++) {
                uint64_t a = i * out_width, b = a + out_width;
                uint64_t overlap = (b < hi ? b : hi) - (a > lo ? a : lo);
                for (uint32_t k = 0; k < bpp; k++) sums[k] += s[i * bpp + k] * overlap;
            }
            for (uint32_t k = 0; k < bpp; k++) d[x * bpp + k] = static_cast<uint8_t>((sums[k] + width / 2) / width);
        }
    }
}

// GL 2.0 takes images of any size. The version is the driver's, the same for every context of
// the process.
static bool texture_gl_takes_any_size() {
    static int answer = -1; // -1 not asked yet, else 0 or 1
    if (answer < 0) {
        const GLubyte* version = glGetString(GL_VERSION);
        answer = version && std::atoi(reinterpret_cast<const char*>(version)) >= 2 ? 1 : 0;
    }
    return answer == 1;
}

// Level 0 as it is and no other, sampled linearly; false (nothing uploaded) where GL cannot take it.
static bool texture_upload_level0(int components, int32_t width, int32_t height, uint32_t format,
                                  const uint8_t* pixels) {
    if (!pixels || width <= 0 || height <= 0 || !texture_gl_takes_any_size()) return false;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width > max_size || height > max_size) return false;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    return true;
}

// Keeps an upload for the flush: the rows copied, or `owned` (mem_alloc'ed) taken as they are.
static void texture_defer_upload(int components, int32_t width, int32_t height, uint32_t format, uint32_t alignment,
                                 const uint8_t* pixels, uint8_t* owned) {
    DeferredTexture* d = texture_deferred_last();
    if (!d) {
        mem_free(owned);
        return;
    }
    mem_free(d->pixels);
    *d = DeferredTexture{d->tex, nullptr, true, components, width, height, format, alignment, owned};
    if (owned || !pixels || width <= 0 || height <= 0) return;
    const uint64_t bytes = texture_row_bytes(static_cast<uint64_t>(width), texture_bytes_per_pixel(format), alignment) *
                           static_cast<uint64_t>(height);
    d->pixels = static_cast<uint8_t*>(mem_alloc(bytes));
    if (d->pixels) std::memcpy(d->pixels, pixels, static_cast<size_t>(bytes));
    else d->has_image = false; // as an upload that could not be made: the Texture stays without
}

int texture_upload(int components, int32_t width, int32_t height, uint32_t format, uint32_t alignment,
                   const uint8_t* pixels) {
    if (texture_deferring) {
        texture_defer_upload(components, width, height, format, alignment, pixels, nullptr);
        return 0;
    }
    // GLU asks the context for its version first and fails badly without one.
    if (!texture_gl_current()) return GLU_INVALID_OPERATION;
    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(alignment));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    if (texture_mipmaps == TEXTURE_MIPMAPS_NONE && texture_upload_level0(components, width, height, format, pixels))
        return 0;

    // GLU 9.0.2 leaves the last row of level 0 black when only the width has to be scaled to a
    // power of two (63 x 64, say), so that scaling is done here and GLU gets a power-of-two image.
    uint8_t* scaled = nullptr;
    if (width > 0 && height > 0 && pixels) {
        uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
        uint32_t pw = texture_glu_power(w);
        GLint max_size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
        if (pw != w && texture_glu_power(h) == h && pw <= static_cast<uint32_t>(max_size) &&
            h <= static_cast<uint32_t>(max_size)) {
            uint32_t bpp = texture_bytes_per_pixel(format);
            uint64_t dst_stride = texture_row_bytes(pw, bpp, alignment);
            scaled = static_cast<uint8_t*>(mem_alloc(dst_stride * h));
            if (scaled) {
                texture_scale_rows(pixels, w, texture_row_bytes(w, bpp, alignment), scaled, pw, dst_stride, h, bpp);
                width = static_cast<int32_t>(pw);
                pixels = scaled;
            }
        }
    }
    int result = gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE, pixels);
    mem_free(scaled);
    return result;
}

bool texture_upload_decoded_rgba(const Texture* tex, const char* path, int32_t width, int32_t height, uint8_t* rgba) {
    if (!rgba) {
        log_error("Couldn't load texture %s", path);
        return false;
    }
    if (texture_deferring) {
        texture_defer_upload(tex->keep_alpha ? 4 : 3, width, height, GL_RGBA, TEXTURE_ROWS_TIGHT, rgba, rgba); // kept, not copied
        return true;
    }
    texture_upload(tex->keep_alpha ? 4 : 3, width, height, GL_RGBA, TEXTURE_ROWS_TIGHT, rgba);
    mem_free(rgba);
    return true;
}
