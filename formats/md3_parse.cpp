// The MD3 file format and its parser: bytes in, an Md3Model out.
#include "formats/md3_parse.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/bin.h"
#include "base/mem.h"
#include "base/parse.h"

namespace {

void copy_name(char* out, const uint8_t* field, size_t field_length) {
    const void* end = std::memchr(field, 0, field_length);
    const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - field) : field_length;
    std::memcpy(out, field, n);
    out[n] = 0;
}

// Composed from bytes where the host is big-endian; on a little-endian host the file's four bytes
// are the float, so the read is one load.
inline float f32le(const uint8_t* p) {
    float f;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&f, p, sizeof f);
    } else {
        const uint32_t bits = bin_get_u32le(p);
        std::memcpy(&f, &bits, sizeof f);
    }
    return f;
}

// Used where the host is big-endian.
[[maybe_unused]] inline uint64_t u64le(const uint8_t* p) {
    return static_cast<uint64_t>(bin_get_u32le(p)) | (static_cast<uint64_t>(bin_get_u32le(p + 4)) << 32);
}

inline void read_vec3(const uint8_t* p, float out[3]) {
    for (int k = 0; k < 3; k++) out[k] = f32le(p + 4 * k);
}

bool refuse(Md3ParseStatus* status, const char* format, int32_t a = 0, int32_t b = 0) {
    return parse_refuse(status->reason, sizeof status->reason, format, a, b);
}

// A block of count records inside the file; an empty block may sit anywhere.
bool block_ok(uint64_t size, int64_t offset, int64_t count, uint64_t record_size) {
    return count == 0 || bin_range_ok(size, offset, count, record_size);
}

// The one allocation behind a surface's arrays: its first array present, in the order the parse
// lays them out.
void* surface_block(const Md3Surface* s) {
    if (s->triangles) return s->triangles;
    if (s->tex_coords) return s->tex_coords;
    if (s->shaders) return s->shaders;
    return s->vertices;
}

// The one allocation behind a model's arrays, likewise.
void* model_block(const Md3Model* m) {
    if (m->surfaces) return m->surfaces;
    if (m->tags) return m->tags;
    return m->frames;
}

void parse_surface_header(const uint8_t* p, Md3SurfaceHeader* h) {
    h->ident = bin_get_s32le(p);
    copy_name(h->name, p + 4, MD3_NAME_LENGTH);
    h->flags = bin_get_s32le(p + 68);
    h->num_frames = bin_get_s32le(p + 72);
    h->num_shaders = bin_get_s32le(p + 76);
    h->num_verts = bin_get_s32le(p + 80);
    h->num_tris = bin_get_s32le(p + 84);
    h->ofs_tris = bin_get_s32le(p + 88);
    h->ofs_shaders = bin_get_s32le(p + 92);
    h->ofs_st = bin_get_s32le(p + 96);
    h->ofs_vertices = bin_get_s32le(p + 100);
    h->ofs_end = bin_get_s32le(p + 104);
}

// One surface starting at byte `start`; false (with the reason) when it does not fit the file.
// `claimed` is the running total of bytes that the blocks read so far take up in the file.
bool parse_surface(const uint8_t* data, uint64_t size, int64_t start, int32_t number, Md3Surface* s,
                   uint64_t* claimed, Md3ParseStatus* status) {
    if (!bin_range_ok(size, start, 1, MD3_SURFACE_HEADER_SIZE))
        return refuse(status, "surface %d header outside the file", number);
    Md3SurfaceHeader* h = &s->header;
    parse_surface_header(data + start, h);
    if (h->num_frames < 0 || h->num_shaders < 0 || h->num_verts < 0 || h->num_tris < 0)
        return refuse(status, "surface %d has a negative count", number);
    // Triangle indices are clamped to [0, num_verts) and drawn from a vertex frame, so a
    // surface with triangles needs at least one vertex in at least one frame.
    if (h->num_tris > 0 && (h->num_verts == 0 || h->num_frames == 0))
        return refuse(status, "surface %d has triangles but no vertices", number);
    const int64_t vertex_count = static_cast<int64_t>(h->num_frames) * h->num_verts;
    const int64_t ofs_shaders = start + h->ofs_shaders;
    const int64_t ofs_tris = start + h->ofs_tris;
    const int64_t ofs_st = start + h->ofs_st;
    const int64_t ofs_vertices = start + h->ofs_vertices;
    if (!block_ok(size, ofs_shaders, h->num_shaders, MD3_SHADER_SIZE))
        return refuse(status, "surface %d shaders outside the file", number);
    if (!block_ok(size, ofs_tris, h->num_tris, MD3_TRIANGLE_SIZE))
        return refuse(status, "surface %d triangles outside the file", number);
    if (!block_ok(size, ofs_st, h->num_verts, MD3_TEX_COORD_SIZE))
        return refuse(status, "surface %d texture coordinates outside the file", number);
    if (!block_ok(size, ofs_vertices, vertex_count, MD3_VERTEX_SIZE))
        return refuse(status, "surface %d vertices outside the file", number);
    // No two blocks of a well-formed file share bytes, so together they fit in the file. Surfaces
    // that describe the same bytes again and again (an ofs_end of 0, say) would otherwise turn a
    // file of a megabyte into a model of gigabytes. Every term is at most the file size.
    *claimed += MD3_SURFACE_HEADER_SIZE + MD3_SHADER_SIZE * static_cast<uint64_t>(h->num_shaders) +
                MD3_TRIANGLE_SIZE * static_cast<uint64_t>(h->num_tris) +
                MD3_TEX_COORD_SIZE * static_cast<uint64_t>(h->num_verts) +
                MD3_VERTEX_SIZE * static_cast<uint64_t>(vertex_count);
    if (*claimed > size) return refuse(status, "surface %d shares its bytes with other blocks", number);

    // One block for the surface's four arrays (see surface_block); the 4-byte records first, the
    // 2-byte vertices last, so every array is aligned.
    static_assert(sizeof(Md3Triangle) % 4 == 0 && sizeof(Md3TexCoord) % 4 == 0 && sizeof(Md3Shader) % 4 == 0);
    const uint64_t tri_bytes = sizeof(Md3Triangle) * static_cast<uint64_t>(h->num_tris);
    const uint64_t st_bytes = sizeof(Md3TexCoord) * static_cast<uint64_t>(h->num_verts);
    const uint64_t shader_bytes = sizeof(Md3Shader) * static_cast<uint64_t>(h->num_shaders);
    const uint64_t vertex_bytes = sizeof(Md3Vertex) * static_cast<uint64_t>(vertex_count);
    const uint64_t block_bytes = tri_bytes + st_bytes + shader_bytes + vertex_bytes;
    if (block_bytes > 0) {
        uint8_t* block = static_cast<uint8_t*>(mem_alloc(block_bytes));
        if (!block) return refuse(status, "surface %d cannot be allocated", number);
        if (tri_bytes) s->triangles = reinterpret_cast<Md3Triangle*>(block);
        if (st_bytes) s->tex_coords = reinterpret_cast<Md3TexCoord*>(block + tri_bytes);
        if (shader_bytes) s->shaders = reinterpret_cast<Md3Shader*>(block + tri_bytes + st_bytes);
        if (vertex_bytes) s->vertices = reinterpret_cast<Md3Vertex*>(block + tri_bytes + st_bytes + shader_bytes);
    }

    for (int32_t i = 0; i < h->num_shaders; i++) {
        const uint8_t* p = data + ofs_shaders + MD3_SHADER_SIZE * i;
        copy_name(s->shaders[i].name, p, MD3_NAME_LENGTH);
        s->shaders[i].shader_index = bin_get_s32le(p + 64);
    }
    // Indices are validated here once: one outside [0, num_verts) becomes 0.
    const uint32_t num_verts = static_cast<uint32_t>(h->num_verts);
    for (int32_t i = 0; i < h->num_tris; i++) {
        const uint8_t* p = data + ofs_tris + MD3_TRIANGLE_SIZE * i;
        for (int k = 0; k < 3; k++) {
            uint32_t v = static_cast<uint32_t>(bin_get_s32le(p + 4 * k)); // negative -> huge
            s->triangles[i].index[k] = v < num_verts ? static_cast<int32_t>(v) : 0;
        }
    }
    for (int32_t i = 0; i < h->num_verts; i++) {
        const uint8_t* p = data + ofs_st + MD3_TEX_COORD_SIZE * i;
        s->tex_coords[i].s = f32le(p);
        s->tex_coords[i].t = f32le(p + 4);
    }
    // The bulk of a file: one little-endian word per vertex, cut into its four fields. On a
    // little-endian host an Md3Vertex holds exactly the file's eight bytes in the file's order
    // (checked below), so the whole block is copied in one go.
    const uint8_t* src = data + ofs_vertices;
    Md3Vertex* out = s->vertices;
    static_assert(sizeof(Md3Vertex) == MD3_VERTEX_SIZE && offsetof(Md3Vertex, x) == 0 && offsetof(Md3Vertex, y) == 2 &&
                  offsetof(Md3Vertex, z) == 4 && offsetof(Md3Vertex, normal) == 6);
    if constexpr (std::endian::native == std::endian::little) {
        if (vertex_count > 0) std::memcpy(out, src, static_cast<size_t>(vertex_count) * MD3_VERTEX_SIZE);
    } else {
        for (int64_t i = 0; i < vertex_count; i++) {
            const uint64_t w = u64le(src + MD3_VERTEX_SIZE * i);
            out[i] = Md3Vertex{static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>((w >> 16) & 0xFFFF),
                               static_cast<int16_t>((w >> 32) & 0xFFFF), static_cast<uint16_t>(w >> 48)};
        }
    }
    return true;
}

bool parse_body(const uint8_t* data, uint64_t size, Md3Model* m, Md3ParseStatus* status) {
    const Md3Header& h = m->header;
    if (h.num_frames < 0) return refuse(status, "has a negative frame count %d", h.num_frames);
    if (h.num_tags < 0) return refuse(status, "has a negative tag count %d", h.num_tags);
    if (h.num_surfaces < 0) return refuse(status, "has a negative surface count %d", h.num_surfaces);
    const int64_t tag_count = static_cast<int64_t>(h.num_frames) * h.num_tags;
    // Counts are checked against the file before anything is allocated.
    if (!block_ok(size, h.ofs_frames, h.num_frames, MD3_FRAME_SIZE))
        return refuse(status, "frames outside the file");
    if (!block_ok(size, h.ofs_tags, tag_count, MD3_TAG_SIZE)) return refuse(status, "tags outside the file");
    if (!block_ok(size, h.ofs_surfaces, h.num_surfaces, MD3_SURFACE_HEADER_SIZE))
        return refuse(status, "surfaces outside the file");

    // One block for the model's three arrays (see model_block): surfaces, which start empty,
    // then tags and frames, each array aligned for its records.
    static_assert(sizeof(Md3Surface) % alignof(Md3Tag) == 0 && sizeof(Md3Tag) % 4 == 0);
    const uint64_t surface_bytes = sizeof(Md3Surface) * static_cast<uint64_t>(h.num_surfaces);
    const uint64_t tag_bytes = sizeof(Md3Tag) * static_cast<uint64_t>(tag_count);
    const uint64_t frame_bytes = sizeof(Md3Frame) * static_cast<uint64_t>(h.num_frames);
    const uint64_t block_bytes = surface_bytes + tag_bytes + frame_bytes;
    if (block_bytes > 0) {
        uint8_t* block = static_cast<uint8_t*>(mem_alloc(block_bytes));
        if (!block) return refuse(status, "cannot be allocated");
        std::memset(block, 0, surface_bytes);
        if (surface_bytes) m->surfaces = reinterpret_cast<Md3Surface*>(block);
        if (tag_bytes) m->tags = reinterpret_cast<Md3Tag*>(block + surface_bytes);
        if (frame_bytes) m->frames = reinterpret_cast<Md3Frame*>(block + surface_bytes + tag_bytes);
    }

    for (int32_t i = 0; i < h.num_frames; i++) {
        const uint8_t* p = data + h.ofs_frames + MD3_FRAME_SIZE * i;
        Md3Frame* f = &m->frames[i];
        read_vec3(p, f->min_bounds);
        read_vec3(p + 12, f->max_bounds);
        read_vec3(p + 24, f->local_origin);
        f->radius = f32le(p + 36);
        copy_name(f->name, p + 40, MD3_FRAME_NAME_LENGTH);
    }
    for (int64_t i = 0; i < tag_count; i++) {
        const uint8_t* p = data + h.ofs_tags + MD3_TAG_SIZE * i;
        Md3Tag* t = &m->tags[i];
        copy_name(t->name, p, MD3_NAME_LENGTH);
        read_vec3(p + 64, t->origin);
        for (int k = 0; k < 3; k++) read_vec3(p + 76 + 12 * k, t->axis[k]);
    }
    uint64_t claimed = MD3_HEADER_SIZE + MD3_FRAME_SIZE * static_cast<uint64_t>(h.num_frames) +
                       MD3_TAG_SIZE * static_cast<uint64_t>(tag_count);
    int64_t start = h.ofs_surfaces;
    for (int32_t i = 0; i < h.num_surfaces; i++) {
        if (!parse_surface(data, size, start, i, &m->surfaces[i], &claimed, status)) return false;
        start += m->surfaces[i].header.ofs_end;
    }
    return true;
}

} // namespace

bool md3_parse_header(const uint8_t* data, uint64_t size, Md3Header* out) {
    std::memset(out, 0, sizeof *out);
    if (!data || size < MD3_HEADER_SIZE) return false;
    std::memcpy(out->id, data, 4);
    out->version = bin_get_s32le(data + 4);
    copy_name(out->filename, data + 8, MD3_NAME_LENGTH);
    out->flags = bin_get_s32le(data + 72);
    out->num_frames = bin_get_s32le(data + 76);
    out->num_tags = bin_get_s32le(data + 80);
    out->num_surfaces = bin_get_s32le(data + 84);
    out->num_skins = bin_get_s32le(data + 88);
    out->ofs_frames = bin_get_s32le(data + 92);
    out->ofs_tags = bin_get_s32le(data + 96);
    out->ofs_surfaces = bin_get_s32le(data + 100);
    out->ofs_end = bin_get_s32le(data + 104);
    if (out->ofs_tags == out->ofs_surfaces || out->num_frames == 0) out->num_tags = 0;
    return true;
}

Md3Model* md3_parse(const uint8_t* data, uint64_t size, Md3ParseStatus* status) {
    status->ok = false;
    status->header_read = false;
    status->reason[0] = 0;
    Md3Header header;
    if (!md3_parse_header(data, size, &header)) {
        refuse(status, "truncated header");
        return nullptr;
    }
    status->header_read = true;
    Md3Model* m = static_cast<Md3Model*>(mem_calloc(1, sizeof(Md3Model)));
    if (!m) {
        refuse(status, "cannot be allocated");
        return nullptr;
    }
    m->header = header;
    if (!parse_body(data, size, m, status)) {
        md3_model_destroy(m);
        return nullptr;
    }
    m->num_frames = header.num_frames;
    m->num_tags = header.num_tags;
    m->num_surfaces = header.num_surfaces;
    status->ok = true;
    return m;
}

void md3_model_destroy(Md3Model* m) {
    if (!m) return;
    if (m->surfaces) {
        // header.num_surfaces, not num_surfaces: a half-parsed model has only the header's count.
        for (int32_t i = 0; i < m->header.num_surfaces; i++) mem_free(surface_block(&m->surfaces[i]));
    }
    mem_free(model_block(m));
    mem_free(m);
}

void md3_tag_matrix(const Md3Tag* tag, float m[16]) {
    for (int c = 0; c < 3; c++) {
        m[4 * c + 0] = tag->axis[c][0];
        m[4 * c + 1] = tag->axis[c][1];
        m[4 * c + 2] = tag->axis[c][2];
        m[4 * c + 3] = 0.0f;
    }
    m[12] = tag->origin[0];
    m[13] = tag->origin[1];
    m[14] = tag->origin[2];
    m[15] = 1.0f;
}

uint64_t md3_model_bytes(const Md3Model* m) {
    uint64_t bytes = sizeof(Md3Model);
    bytes += sizeof(Md3Frame) * static_cast<uint64_t>(m->num_frames);
    bytes += sizeof(Md3Tag) * static_cast<uint64_t>(m->num_frames) * static_cast<uint64_t>(m->num_tags);
    for (int32_t i = 0; i < m->num_surfaces; i++) {
        const Md3SurfaceHeader& h = m->surfaces[i].header;
        bytes += sizeof(Md3Surface);
        bytes += sizeof(Md3Shader) * static_cast<uint64_t>(h.num_shaders);
        bytes += sizeof(Md3Triangle) * static_cast<uint64_t>(h.num_tris);
        bytes += sizeof(Md3TexCoord) * static_cast<uint64_t>(h.num_verts);
        bytes += sizeof(Md3Vertex) * static_cast<uint64_t>(h.num_frames) * static_cast<uint64_t>(h.num_verts);
    }
    return bytes;
}
