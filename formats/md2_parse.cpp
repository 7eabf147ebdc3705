// The MD2 parse: header, sections found through their offsets, every frame decoded to floats.
#include "formats/md2_parse.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/bin.h"
#include "base/mem.h"
#include "base/parse.h"

namespace {

bool refuse(Md2ParseResult* result, int32_t section, const char* format, ...) PARSE_PRINTF(3, 4);
bool refuse(Md2ParseResult* result, int32_t section, const char* format, ...) {
    result->ok = false;
    result->section = section;
    va_list args;
    va_start(args, format);
    parse_refuse_v(result->reason, sizeof result->reason, format, args);
    va_end(args);
    return false;
}

bool refuse_memory(Md2ParseResult* result, int32_t section, const char* what) {
    result->no_memory = true;
    return refuse(result, section, "cannot allocate %s", what);
}

// A section of count entries of elem bytes at offset: the offset must not be negative and the
// file must be large enough to hold the whole section, wherever it starts.
bool section_fits(uint64_t size, int32_t offset, int32_t count, uint64_t elem) {
    if (count == 0) return true;
    if (offset < 0) return false;
    return bin_range_ok(size, 0, count, elem);
}

// Copies n bytes at offset; bytes past the end of the file read as zero.
void copy_zero_filled(const uint8_t* data, uint64_t size, uint64_t offset, uint8_t* out, uint64_t n) {
    uint64_t have = offset < size ? size - offset : 0;
    uint64_t take = n < have ? n : have;
    if (take) std::memcpy(out, data + offset, take);
    if (take < n) std::memset(out + take, 0, n - take);
}

// The bytes of a section: in place, or a zero-filled copy when the end of the file cuts it.
// Null only when the copy cannot be allocated; *copy is then to be released by the caller.
const uint8_t* section_bytes(const uint8_t* data, uint64_t size, uint64_t offset, uint64_t n, uint8_t** copy) {
    static const uint8_t nothing = 0; // an empty section, perhaps of an empty file
    *copy = nullptr;
    if (n == 0) return &nothing;
    if (offset <= size && size - offset >= n) return data + offset;
    *copy = static_cast<uint8_t*>(mem_alloc(n));
    if (*copy) copy_zero_filled(data, size, offset, *copy, n);
    return *copy;
}

void copy_name(char* out, const uint8_t* in, int max) {
    int n = 0;
    while (n < max && in[n] != 0) n++;
    std::memcpy(out, in, n);
    out[n] = 0;
}

void read_header(const uint8_t* data, uint64_t size, Md2Header* h) {
    uint8_t raw[MD2_HEADER_SIZE];
    copy_zero_filled(data, size, 0, raw, sizeof raw);
    BinReader r = bin_reader(raw, sizeof raw);
    bin_bytes(&r, h->magic, 4);
    h->version = bin_s32le(&r);
    h->skin_width = bin_s32le(&r);
    h->skin_height = bin_s32le(&r);
    h->frame_size = bin_s32le(&r);
    h->num_skins = bin_s32le(&r);
    h->num_vertices = bin_s32le(&r);
    h->num_st = bin_s32le(&r);
    h->num_tris = bin_s32le(&r);
    h->num_glcmds = bin_s32le(&r);
    h->num_frames = bin_s32le(&r);
    h->ofs_skins = bin_s32le(&r);
    h->ofs_st = bin_s32le(&r);
    h->ofs_tris = bin_s32le(&r);
    h->ofs_frames = bin_s32le(&r);
    h->ofs_glcmds = bin_s32le(&r);
    h->ofs_end = bin_s32le(&r);
}

bool check_header(const Md2Header& h, Md2ParseResult* result) {
    const ParseCount counts[] = {
        {"num_skins", h.num_skins}, {"num_vertices", h.num_vertices}, {"num_st", h.num_st},
        {"num_tris", h.num_tris},   {"num_glcmds", h.num_glcmds},     {"num_frames", h.num_frames},
    };
    const ParseCount* c = parse_first_negative(counts, sizeof counts / sizeof counts[0]);
    if (c) return refuse(result, MD2_SECTION_HEADER, "%s %d is negative", c->name, c->value);
    return true;
}

// Decodes one frame's packed vertices. `frame` holds at least 40 + 4 * count bytes. Stored in the
// viewer's axes: the file's z is up, its y points away from the viewer.
void decode_frame(const uint8_t* frame, int32_t count, const AliasNormalTable& normals, AliasFrame* out) {
    float scale[3], translate[3];
    for (int k = 0; k < 3; k++) {
        scale[k] = bin_get_f32le(frame + 4 * k);
        translate[k] = bin_get_f32le(frame + 12 + 4 * k);
    }
    copy_name(out->name, frame + 24, ALIAS_FRAME_NAME_MAX);
    alias_decode_vertices<true>(frame + MD2_FRAME_HEADER_SIZE, count, scale, translate, normals, out->vertices);
}

bool parse_skins(const uint8_t* data, uint64_t size, Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    if (!section_fits(size, h.ofs_skins, h.num_skins, MD2_SKIN_NAME_SIZE))
        return refuse(result, MD2_SECTION_SKINS, "skins (%d at %d) do not fit in the file", h.num_skins, h.ofs_skins);
    m->skin_names = static_cast<Md2SkinName*>(mem_alloc(static_cast<uint64_t>(h.num_skins) * sizeof(Md2SkinName)));
    if (!m->skin_names) return refuse_memory(result, MD2_SECTION_SKINS, "the skin names");
    for (int32_t i = 0; i < h.num_skins; i++) {
        uint8_t raw[MD2_SKIN_NAME_SIZE];
        copy_zero_filled(data, size, static_cast<uint64_t>(h.ofs_skins) + static_cast<uint64_t>(i) * MD2_SKIN_NAME_SIZE,
                         raw, sizeof raw);
        copy_name(m->skin_names[i].name, raw, MD2_SKIN_NAME_SIZE);
    }
    return true;
}

bool parse_tex_coords(const uint8_t* data, uint64_t size, Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    if (!section_fits(size, h.ofs_st, h.num_st, MD2_TEX_COORD_SIZE))
        return refuse(result, MD2_SECTION_TEX_COORDS, "texture coordinates (%d at %d) do not fit in the file", h.num_st,
                      h.ofs_st);
    m->tex_coords = static_cast<Md2TexCoord*>(mem_alloc(static_cast<uint64_t>(h.num_st) * sizeof(Md2TexCoord)));
    if (!m->tex_coords) return refuse_memory(result, MD2_SECTION_TEX_COORDS, "the texture coordinates");
    uint8_t* copy;
    const uint8_t* p = section_bytes(data, size, h.num_st > 0 ? static_cast<uint64_t>(h.ofs_st) : 0,
                                     static_cast<uint64_t>(h.num_st) * MD2_TEX_COORD_SIZE, &copy);
    if (!p) return refuse_memory(result, MD2_SECTION_TEX_COORDS, "the texture coordinates");
    for (int32_t i = 0; i < h.num_st; i++, p += MD2_TEX_COORD_SIZE) {
        m->tex_coords[i].s = bin_get_s16le(p);
        m->tex_coords[i].t = bin_get_s16le(p + 2);
    }
    mem_free(copy);
    return true;
}

bool parse_triangles(const uint8_t* data, uint64_t size, Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    if (!section_fits(size, h.ofs_tris, h.num_tris, MD2_TRIANGLE_SIZE))
        return refuse(result, MD2_SECTION_TRIANGLES, "triangles (%d at %d) do not fit in the file", h.num_tris, h.ofs_tris);
    m->triangles = static_cast<Md2Triangle*>(mem_alloc(static_cast<uint64_t>(h.num_tris) * sizeof(Md2Triangle)));
    if (!m->triangles) return refuse_memory(result, MD2_SECTION_TRIANGLES, "the triangles");
    uint8_t* copy;
    const uint8_t* p = section_bytes(data, size, h.num_tris > 0 ? static_cast<uint64_t>(h.ofs_tris) : 0,
                                     static_cast<uint64_t>(h.num_tris) * MD2_TRIANGLE_SIZE, &copy);
    if (!p) return refuse_memory(result, MD2_SECTION_TRIANGLES, "the triangles");
    for (int32_t i = 0; i < h.num_tris; i++, p += MD2_TRIANGLE_SIZE) {
        Md2Triangle* t = &m->triangles[i];
        for (int k = 0; k < 3; k++) t->vertex[k] = bin_get_s16le(p + 2 * k);
        for (int k = 0; k < 3; k++) t->st[k] = bin_get_s16le(p + 6 + 2 * k);
    }
    mem_free(copy);
    // The triangle list is drawn only when there is no command list; then, and only then, its
    // indices are checked here, once, so drawing never checks them.
    if (h.num_glcmds != 0) return true;
    for (int32_t i = 0; i < h.num_tris; i++) {
        const Md2Triangle& t = m->triangles[i];
        for (int k = 0; k < 3; k++) {
            if (t.vertex[k] < 0 || t.vertex[k] >= h.num_vertices)
                return refuse(result, MD2_SECTION_TRIANGLES, "triangle %d vertex %d out of range (%d vertices)", i,
                              t.vertex[k], h.num_vertices);
            if (t.st[k] < 0 || t.st[k] >= h.num_st)
                return refuse(result, MD2_SECTION_TRIANGLES,
                              "triangle %d texture coordinate %d out of range (%d entries)", i, t.st[k], h.num_st);
        }
    }
    return true;
}

bool parse_frames(const uint8_t* data, uint64_t size, Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    if (h.num_frames == 0) {
        m->frames = static_cast<AliasFrame*>(mem_alloc(0));
        if (!m->frames) return refuse_memory(result, MD2_SECTION_FRAMES, "the frames");
        return true;
    }
    // A frame holds its 40-byte head and every packed vertex; a smaller frame_size would make
    // frames overlap and a decode read past its frame.
    const int64_t needed = MD2_FRAME_HEADER_SIZE + 4 * static_cast<int64_t>(h.num_vertices);
    if (h.frame_size < needed)
        return refuse(result, MD2_SECTION_FRAMES, "frame_size %d is smaller than a frame of %d vertices (%" PRId64 ")",
                      h.frame_size, h.num_vertices, needed);
    if (!section_fits(size, h.ofs_frames, h.num_frames, static_cast<uint64_t>(h.frame_size)))
        return refuse(result, MD2_SECTION_FRAMES, "frames (%d of %d bytes at %d) do not fit in the file", h.num_frames,
                      h.frame_size, h.ofs_frames);
    const uint64_t nf = static_cast<uint64_t>(h.num_frames), nv = static_cast<uint64_t>(h.num_vertices);
    m->frames = static_cast<AliasFrame*>(mem_alloc(nf * sizeof(AliasFrame)));
    if (!m->frames) return refuse_memory(result, MD2_SECTION_FRAMES, "the frames");
    // nf * nv is at most the file size / 4 (checked above), so the product cannot overflow.
    m->vertex_block = static_cast<DecodedVertex*>(mem_alloc(nf * nv * sizeof(DecodedVertex)));
    if (!m->vertex_block) {
        mem_free(m->frames);
        m->frames = nullptr;
        return refuse_memory(result, MD2_SECTION_FRAMES, "the frame vertices");
    }
    const AliasNormalTable& normals = alias_normal_table();
    uint8_t* staging = nullptr; // holds a frame that the end of the file cuts short, zero-filled
    for (uint64_t i = 0; i < nf; i++) {
        AliasFrame* f = &m->frames[i];
        f->vertices = m->vertex_block + i * nv;
        const uint64_t offset = static_cast<uint64_t>(h.ofs_frames) + i * static_cast<uint64_t>(h.frame_size);
        const uint8_t* bytes;
        if (offset <= size && size - offset >= static_cast<uint64_t>(needed)) {
            bytes = data + offset;
        } else {
            if (!staging) staging = static_cast<uint8_t*>(mem_alloc(static_cast<uint64_t>(needed)));
            if (!staging) {
                mem_free(m->vertex_block);
                mem_free(m->frames);
                m->vertex_block = nullptr;
                m->frames = nullptr;
                return refuse_memory(result, MD2_SECTION_FRAMES, "a frame");
            }
            copy_zero_filled(data, size, offset, staging, static_cast<uint64_t>(needed));
            bytes = staging;
        }
        decode_frame(bytes, h.num_vertices, normals, f);
    }
    mem_free(staging);
    return true;
}

// The command list is walked twice: once to check every count and vertex index and to size the
// arrays, once to fill them. After this no drawing reads past the list or outside a frame.
bool walk_glcmds(const uint8_t* list, Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    const int64_t words = h.num_glcmds;
    int64_t prims = 0, verts = 0;
    for (int64_t pos = 0; pos < words;) {
        const int64_t count = bin_get_s32le(list + 4 * pos);
        if (count == 0) break;
        const int64_t n = count < 0 ? -count : count;
        pos++;
        if (n * MD2_GL_VERTEX_WORDS > words - pos)
            return refuse(result, MD2_SECTION_GLCMDS, "gl command at word %" PRId64 " runs past the %d words of the list",
                          pos - 1, h.num_glcmds);
        for (int64_t k = 0; k < n; k++, pos += MD2_GL_VERTEX_WORDS) {
            const int32_t index = bin_get_s32le(list + 4 * (pos + 2));
            if (index < 0 || index >= h.num_vertices)
                return refuse(result, MD2_SECTION_GLCMDS, "gl command vertex %d out of range (%d vertices)", index,
                              h.num_vertices);
        }
        prims++;
        verts += n;
    }
    m->primitive_count = static_cast<int32_t>(prims);
    m->gl_vertex_count = static_cast<int32_t>(verts);
    return true;
}

bool alloc_primitives(Md2Model* m, Md2ParseResult* result) {
    m->primitives = static_cast<Md2Primitive*>(mem_alloc(static_cast<uint64_t>(m->primitive_count) * sizeof(Md2Primitive)));
    m->gl_vertices = static_cast<Md2GlVertex*>(mem_alloc(static_cast<uint64_t>(m->gl_vertex_count) * sizeof(Md2GlVertex)));
    if (m->primitives && m->gl_vertices) return true;
    mem_free(m->primitives);
    mem_free(m->gl_vertices);
    m->primitives = nullptr;
    m->gl_vertices = nullptr;
    m->primitive_count = m->gl_vertex_count = 0;
    return refuse_memory(result, MD2_SECTION_GLCMDS, "the gl commands");
}

// Without a command list the triangle list is drawn, its indices checked in parse_triangles.
bool triangles_as_primitive(Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    m->from_triangles = true;
    m->primitive_count = h.num_tris > 0 ? 1 : 0;
    m->gl_vertex_count = 3 * h.num_tris; // num_tris * 12 bytes fit in the file: no overflow
    if (!alloc_primitives(m, result)) return false;
    if (m->primitive_count) m->primitives[0] = {MD2_PRIM_TRIANGLES, 0, m->gl_vertex_count};
    // Triangle-list texture coordinates are texels; the command list's are already scaled.
    const float sw = static_cast<float>(h.skin_width), sh = static_cast<float>(h.skin_height);
    for (int32_t i = 0; i < h.num_tris; i++) {
        const Md2Triangle& t = m->triangles[i];
        for (int k = 0; k < 3; k++) {
            const Md2TexCoord& st = m->tex_coords[t.st[k]];
            m->gl_vertices[3 * i + k] = {st.s / sw, st.t / sh, t.vertex[k]};
        }
    }
    return true;
}

// The command list as primitives; the result says why it was refused.
bool read_glcmds(const uint8_t* data, uint64_t size, Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    if (!section_fits(size, h.ofs_glcmds, h.num_glcmds, 4))
        return refuse(result, MD2_SECTION_GLCMDS, "gl commands (%d words at %d) do not fit in the file", h.num_glcmds,
                      h.ofs_glcmds);
    const uint64_t offset = static_cast<uint64_t>(h.ofs_glcmds), bytes = 4 * static_cast<uint64_t>(h.num_glcmds);
    uint8_t* copy;
    const uint8_t* list = section_bytes(data, size, offset, bytes, &copy);
    if (!list) return refuse_memory(result, MD2_SECTION_GLCMDS, "the gl commands");
    bool ok = walk_glcmds(list, m, result) && alloc_primitives(m, result);
    if (ok) {
        Md2GlVertex* gv = m->gl_vertices;
        const uint8_t* w = list;
        for (int32_t p = 0; p < m->primitive_count; p++) {
            const int32_t count = bin_get_s32le(w);
            w += 4;
            const int32_t n = count < 0 ? static_cast<int32_t>(-static_cast<int64_t>(count)) : count;
            m->primitives[p] = {count > 0 ? MD2_PRIM_STRIP : MD2_PRIM_FAN, static_cast<int32_t>(gv - m->gl_vertices), n};
            for (int32_t k = 0; k < n; k++, gv++, w += 4 * MD2_GL_VERTEX_WORDS) {
                gv->s = bin_get_f32le(w);
                gv->t = bin_get_f32le(w + 4);
                gv->index = bin_get_s32le(w + 8);
            }
        }
    }
    mem_free(copy);
    return ok;
}

bool yields_triangle(const Md2Model* m) {
    for (int32_t p = 0; p < m->primitive_count; p++)
        if (m->primitives[p].count >= 3) return true;
    return false;
}

// The triangle list's indices against the vertices and texture coordinates; the reason in why.
bool triangles_drawable(const Md2Model* m, char* why, uint64_t why_size) {
    const Md2Header& h = m->header;
    if (h.num_tris == 0) {
        std::snprintf(why, why_size, "the triangle list is empty");
        return false;
    }
    for (int32_t i = 0; i < h.num_tris; i++) {
        const Md2Triangle& t = m->triangles[i];
        for (int k = 0; k < 3; k++) {
            if (t.vertex[k] < 0 || t.vertex[k] >= h.num_vertices || t.st[k] < 0 || t.st[k] >= h.num_st) {
                std::snprintf(why, why_size, "triangle %d is out of range", i);
                return false;
            }
        }
    }
    return true;
}

void drop_primitives(Md2Model* m) {
    mem_free(m->primitives);
    mem_free(m->gl_vertices);
    m->primitives = nullptr;
    m->gl_vertices = nullptr;
    m->primitive_count = m->gl_vertex_count = 0;
}

// A command list that is refused or draws no triangle gives way to the triangle list when that
// one is sound (some files write each command vertex as index, s, t; some hold only the end
// marker). The result's note says so. Only when neither can be drawn is the file refused.
bool parse_glcmds(const uint8_t* data, uint64_t size, Md2Model* m, Md2ParseResult* result) {
    const Md2Header& h = m->header;
    if (h.num_glcmds == 0) return triangles_as_primitive(m, result);
    Md2ParseResult commands{};
    const bool read = read_glcmds(data, size, m, &commands);
    if (read && yields_triangle(m)) return true;
    if (commands.no_memory) {
        *result = commands;
        return false;
    }
    char why[96];
    if (!triangles_drawable(m, why, sizeof why)) {
        if (read) return true; // nothing to draw either way: the list stands, as written
        return refuse(result, MD2_SECTION_GLCMDS, "%s, and %s", commands.reason, why);
    }
    drop_primitives(m);
    std::snprintf(result->note, sizeof result->note, "%s",
                  read ? "gl commands draw no triangle" : commands.reason);
    return triangles_as_primitive(m, result);
}

} // namespace

bool md2_parse(const uint8_t* data, uint64_t size, Md2Model* model, Md2ParseResult* result) {
    std::memset(model, 0, sizeof *model);
    std::memset(result, 0, sizeof *result);
    if (!data) size = 0;
    read_header(data, size, &model->header);
    bool ok = check_header(model->header, result);
    if (ok) ok = parse_skins(data, size, model, result);
    if (ok) ok = parse_tex_coords(data, size, model, result);
    if (ok) ok = parse_triangles(data, size, model, result);
    if (ok) ok = parse_frames(data, size, model, result);
    if (ok) ok = parse_glcmds(data, size, model, result);
    if (!ok) return false;
    result->ok = true;
    result->section = MD2_SECTION_DONE;
    model->loaded = true;
    return true;
}

void md2_release(Md2Model* model) {
    mem_free(model->skin_names);
    mem_free(model->tex_coords);
    mem_free(model->triangles);
    mem_free(model->vertex_block);
    mem_free(model->frames);
    mem_free(model->primitives);
    mem_free(model->gl_vertices);
    std::memset(model, 0, sizeof *model);
}
