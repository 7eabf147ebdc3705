// The MDL parse: header, then skins, texture coordinates, triangles and frames read straight through.
#include "formats/mdl_parse.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/bin.h"
#include "base/mem.h"
#include "base/parse.h"

namespace {

// Formats the reason into the fixed buffer of the result, bounded by its size, and gives back
// false in every case, so a parse step can stop with a single return statement.
bool refuse(MdlParseResult* result, int32_t section, const char* format, ...) PARSE_PRINTF(3, 4);
bool refuse(MdlParseResult* result, int32_t section, const char* format, ...) {
    result->ok = false;
    result->section = section;
    va_list args;
    va_start(args, format);
    parse_refuse_v(result->reason, sizeof result->reason, format, args);
    va_end(args);
    return false;
}

// Sets no_memory before refusing, which lets a caller tell a failed allocation from a file whose
// contents were refused.
bool refuse_memory(MdlParseResult* result, int32_t section, const char* what) {
    result->no_memory = true;
    return refuse(result, section, "cannot allocate %s", what);
}

// Copies at most 84 bytes into a zeroed buffer and reads the fields from there, so fields a short
// file lacks become 0. A 60-byte file, for example, supplies everything up to skin_height, and
// num_verts and all later fields are 0.
void read_header(const uint8_t* data, uint64_t size, MdlHeader* h) {
    uint8_t raw[MDL_HEADER_SIZE] = {};
    // With size 0 the data pointer may be null, so the copy is skipped.
    if (size) std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
    BinReader r = bin_reader(raw, sizeof raw);
    bin_bytes(&r, h->ident, 4);
    h->version = bin_s32le(&r);
    for (float& f : h->scale) f = bin_f32le(&r);
    for (float& f : h->translate) f = bin_f32le(&r);
    h->bounding_radius = bin_f32le(&r);
    for (float& f : h->eye_position) f = bin_f32le(&r);
    h->num_skins = bin_s32le(&r);
    h->skin_width = bin_s32le(&r);
    h->skin_height = bin_s32le(&r);
    h->num_verts = bin_s32le(&r);
    h->num_tris = bin_s32le(&r);
    h->num_frames = bin_s32le(&r);
    h->sync_type = bin_s32le(&r);
    h->flags = bin_s32le(&r);
    h->size = bin_f32le(&r);
}

// The later steps cast these counts to uint64_t for their size sums, where -1 would turn into 2^64
// - 1. They rely on this check and don't repeat it.
bool check_header(const MdlHeader& h, MdlParseResult* result) {
    const ParseCount counts[] = {
        {"num_skins", h.num_skins}, {"skin_width", h.skin_width}, {"skin_height", h.skin_height},
        {"num_verts", h.num_verts}, {"num_tris", h.num_tris},     {"num_frames", h.num_frames},
    };
    const ParseCount* c = parse_first_negative(counts, sizeof counts / sizeof counts[0]);
    if (c) return refuse(result, MDL_SECTION_HEADER, "%s %d is negative", c->name, c->value);
    return true;
}

bool parse_skins(BinReader* r, MdlModel* m, MdlParseResult* result) {
    const MdlHeader& h = m->header;
    // Both factors are below 2^31, so the product stays under 2^62 and adding 4 to it can't
    // overflow.
    const uint64_t picture = static_cast<uint64_t>(h.skin_width) * static_cast<uint64_t>(h.skin_height);
    // Measured against the whole file from offset 0, not against the bytes left, so a truncated
    // file can still pass and have its missing part read as zeros. Two 64x64 skins need a file of
    // at least 2 * (4 + 4096) = 8200 bytes.
    if (!bin_range_ok(r->size, 0, h.num_skins, 4 + picture))
        return refuse(result, MDL_SECTION_SKINS, "%d skins of %dx%d do not fit in the file", h.num_skins, h.skin_width,
                      h.skin_height);
    // Zeroed memory matters here: if a later skin is refused, the entries not reached hold null
    // pixels, and mdl_release walks all num_skins of them.
    m->skins = static_cast<MdlSkin*>(mem_calloc(static_cast<uint64_t>(h.num_skins), sizeof(MdlSkin)));
    if (!m->skins) return refuse_memory(result, MDL_SECTION_SKINS, "the skins");
    for (int32_t i = 0; i < h.num_skins; i++) {
        MdlSkin* skin = &m->skins[i];
        // Counted before the body is read, so a skin whose group is refused below is included.
        result->skins_read = i + 1;
        // A missing buffer is noted and the picture skipped; nothing is written through it.
        skin->pixels = static_cast<uint8_t*>(mem_alloc(picture));
        skin->group = bin_s32le(r);
        skin->pictures = 1;
        if (skin->group != 0) {
            const int32_t nb = bin_s32le(r);
            // At least one picture is required because the first one stands for the skin, and
            // because pictures - 1 is cast to unsigned for the skip below.
            if (nb < 1) return refuse(result, MDL_SECTION_SKINS, "skin%d group has %d pictures", i, nb);
            if (!bin_range_ok(r->size, 0, nb, 4 + picture))
                return refuse(result, MDL_SECTION_SKINS, "skin%d group of %d pictures does not fit in the file", i, nb);
            skin->pictures = nb;
            // A group of 3 has 12 bytes of intervals here, then one picture that is kept and two
            // that are skipped, which leaves the reader at the next skin.
            bin_skip(r, 4 * static_cast<uint64_t>(nb)); // intervals
        }
        if (skin->pixels) {
            bin_bytes(r, skin->pixels, picture);
        } else {
            bin_skip(r, picture);
        }
        // The other pictures of a group are not shown; the first one stands for the skin.
        bin_skip(r, static_cast<uint64_t>(skin->pictures - 1) * picture);
    }
    return true;
}

bool parse_tex_coords(BinReader* r, MdlModel* m, MdlParseResult* result) {
    const MdlHeader& h = m->header;
    // Bounds the allocation below by the file's size before any memory is requested.
    if (!bin_range_ok(r->size, 0, h.num_verts, MDL_TEX_COORD_SIZE))
        return refuse(result, MDL_SECTION_TEX_COORDS, "%d texture coordinates do not fit in the file", h.num_verts);
    m->tex_coords = static_cast<MdlTexCoord*>(mem_alloc(static_cast<uint64_t>(h.num_verts) * sizeof(MdlTexCoord)));
    if (!m->tex_coords) return refuse_memory(result, MDL_SECTION_TEX_COORDS, "the texture coordinates");
    for (int32_t i = 0; i < h.num_verts; i++) {
        m->tex_coords[i].on_seam = bin_s32le(r);
        m->tex_coords[i].s = bin_s32le(r);
        m->tex_coords[i].t = bin_s32le(r);
    }
    return true;
}

// Reads all records first and checks the indices in a second pass. A refusal leaves the array in
// the model, where mdl_release frees it.
bool parse_triangles(BinReader* r, MdlModel* m, MdlParseResult* result) {
    const MdlHeader& h = m->header;
    if (!bin_range_ok(r->size, 0, h.num_tris, MDL_TRIANGLE_SIZE))
        return refuse(result, MDL_SECTION_TRIANGLES, "%d triangles do not fit in the file", h.num_tris);
    m->triangles = static_cast<MdlTriangle*>(mem_alloc(static_cast<uint64_t>(h.num_tris) * sizeof(MdlTriangle)));
    if (!m->triangles) return refuse_memory(result, MDL_SECTION_TRIANGLES, "the triangles");
    for (int32_t i = 0; i < h.num_tris; i++) {
        MdlTriangle* t = &m->triangles[i];
        t->faces_front = bin_s32le(r);
        for (int32_t& v : t->vertex) v = bin_s32le(r);
    }
    // Every vertex index is checked here, once: it indexes both the texture coordinates and the
    // frame vertices, which both have num_verts entries, so drawing never checks again.
    for (int32_t i = 0; i < h.num_tris; i++) {
        for (int32_t v : m->triangles[i].vertex) {
            // With num_verts 0 every index fails, so a model that has triangles also has vertices.
            if (v < 0 || v >= h.num_verts)
                return refuse(result, MDL_SECTION_TRIANGLES, "triangle %d vertex %d out of range (%d vertices)", i, v,
                              h.num_verts);
        }
    }
    return true;
}

// Stops at the first zero byte or at ALIAS_FRAME_NAME_MAX, since a name filling its field has no
// terminator. The output needs room for one byte more than that limit.
void copy_name(char* out, const uint8_t* in) {
    int n = 0;
    while (n < ALIAS_FRAME_NAME_MAX && in[n] != 0) n++;
    std::memcpy(out, in, n);
    out[n] = 0;
}

// Decodes one simple frame from its bytes (min, max, name, vertices), `frame` holding them all.
void decode_frame(const uint8_t* frame, const MdlHeader& h, const AliasNormalTable& normals, AliasFrame* out) {
    // The first 8 bytes are the packed min and max, which are not used; the name fills the rest of
    // the 24-byte head.
    copy_name(out->name, frame + 8);
    alias_decode_vertices<false>(frame + MDL_FRAME_HEAD_SIZE, h.num_verts, h.scale, h.translate, normals, out->vertices);
}

// First pass over the frames: how many frames the model has once every group is opened. The
// running total must fit in the file, which also stops a huge count over zeros early.
bool count_frames(BinReader r, const MdlHeader& h, int64_t* total, MdlParseResult* result) {
    const uint64_t simple = MDL_FRAME_HEAD_SIZE + 4 * static_cast<uint64_t>(h.num_verts);
    int64_t n = 0;
    for (int32_t i = 0; i < h.num_frames; i++) {
        const int32_t type = bin_s32le(&r);
        int64_t add = 1;
        if (type != 0) {
            const int32_t nb = bin_s32le(&r);
            // An empty group is accepted and adds nothing to the total.
            if (nb < 0) return refuse(result, MDL_SECTION_FRAMES, "frame %d group has %d frames", i, nb);
            add = nb;
        }
        // Tested before the skip and the addition, so n never exceeds what the file could hold.
        if (!bin_range_ok(r.size, 0, n + add, simple))
            return refuse(result, MDL_SECTION_FRAMES, "frames do not fit in the file (frame %d)", i);
        if (type != 0) bin_skip(&r, 8 + 4 * static_cast<uint64_t>(add)); // min, max, intervals
        bin_skip(&r, static_cast<uint64_t>(add) * simple);
        n += add;
    }
    *total = n;
    return true;
}

// Works in two passes: count_frames gives the total that sizes the arrays, then the loop decodes
// into them. Both must step through the bytes identically, or next would run past the end of
// frames.
bool parse_frames(BinReader* r, MdlModel* m, MdlParseResult* result) {
    const MdlHeader& h = m->header;
    int64_t total = 0;
    if (!count_frames(*r, h, &total, result)) return false;
    const uint64_t nf = static_cast<uint64_t>(total), nv = static_cast<uint64_t>(h.num_verts);
    const uint64_t simple = MDL_FRAME_HEAD_SIZE + 4 * nv;
    m->frames = static_cast<AliasFrame*>(mem_alloc(nf * sizeof(AliasFrame)));
    if (!m->frames) return refuse_memory(result, MDL_SECTION_FRAMES, "the frames");
    // nf * simple fits in the file (count_frames), so nf * nv cannot overflow.
    m->vertex_block = static_cast<DecodedVertex*>(mem_alloc(nf * nv * sizeof(DecodedVertex)));
    if (!m->vertex_block) return refuse_memory(result, MDL_SECTION_FRAMES, "the frame vertices");
    m->frame_entries = static_cast<MdlFrameEntry*>(mem_alloc(static_cast<uint64_t>(h.num_frames) * sizeof(MdlFrameEntry)));
    if (!m->frame_entries) return refuse_memory(result, MDL_SECTION_FRAMES, "the frame entries");
    m->frame_count = static_cast<int32_t>(total);
    // Each frame borrows its slice of the one shared block. With 100 vertices, frame 2 starts at
    // element 200.
    for (uint64_t i = 0; i < nf; i++) m->frames[i].vertices = m->vertex_block + i * nv;

    const AliasNormalTable& normals = alias_normal_table();
    uint8_t* staging = nullptr; // a frame that the end of the file cuts short, zero-filled
    uint64_t next = 0;
    for (int32_t i = 0; i < h.num_frames; i++) {
        const int32_t type = bin_s32le(r);
        int32_t nb = 1;
        if (type != 0) {
            // Needs no check of its own, because count_frames has already refused a negative value
            // read from these same bytes.
            nb = bin_s32le(r);
            bin_skip(r, 8 + 4 * static_cast<uint64_t>(nb)); // the group's min, max and intervals
        }
        // Recorded before the entry's frames are decoded, while next is still the index of the
        // first one. A group of 5 and then a simple frame give {0, 5, true} and {5, 1, false}.
        m->frame_entries[i] = {static_cast<int32_t>(next), nb, type != 0};
        for (int32_t k = 0; k < nb; k++) {
            const uint8_t* bytes;
            if (bin_remaining(r) >= simple) {
                // A frame that is completely present is decoded straight from the file's bytes,
                // without a copy.
                bytes = r->data + r->pos;
            } else {
                if (!staging) staging = static_cast<uint8_t*>(mem_alloc(simple));
                if (!staging) return refuse_memory(result, MDL_SECTION_FRAMES, "a frame");
                // Cleared for each short frame, since the buffer is reused: after the first cut
                // frame no bytes remain, and the old contents would otherwise be decoded again.
                std::memset(staging, 0, simple);
                bin_bytes(r, staging, bin_remaining(r));
                bytes = staging;
            }
            bin_skip(r, simple);
            decode_frame(bytes, h, normals, &m->frames[next++]);
        }
    }
    mem_free(staging);
    return true;
}

} // namespace

// Overwrites the model without freeing anything, so one that still owns arrays has to go through
// mdl_release first.
bool mdl_parse(const uint8_t* data, uint64_t size, MdlModel* model, MdlParseResult* result) {
    std::memset(model, 0, sizeof *model);
    std::memset(result, 0, sizeof *result);
    // Null data is treated as an empty file, whose header reads as all zeros.
    if (!data) size = 0;
    read_header(data, size, &model->header);
    BinReader r = bin_reader(data, size);
    // read_header works on its own copy, so this reader still has to be moved past the header.
    bin_skip(&r, MDL_HEADER_SIZE);
    bool ok = check_header(model->header, result);
    // The order is fixed: the format has no offsets, and each step leaves the reader where the
    // next section begins.
    if (ok) ok = parse_skins(&r, model, result);
    if (ok) ok = parse_tex_coords(&r, model, result);
    if (ok) ok = parse_triangles(&r, model, result);
    if (ok) ok = parse_frames(&r, model, result);
    if (!ok) return false;
    result->ok = true;
    result->section = MDL_SECTION_DONE;
    model->loaded = true;
    return true;
}

void mdl_release(MdlModel* model) {
    // When the parse stopped before the skins were allocated, num_skins may hold any value from
    // the file, so it is used only if the array exists.
    if (model->skins) {
        for (int32_t i = 0; i < model->header.num_skins; i++) mem_free(model->skins[i].pixels);
    }
    mem_free(model->skins);
    mem_free(model->tex_coords);
    mem_free(model->triangles);
    // Frees the vertices of all frames at once; the pointers inside frames must not be freed
    // separately.
    mem_free(model->vertex_block);
    mem_free(model->frames);
    mem_free(model->frame_entries);
    // Clears the pointers and counts, so a second release finds nothing left to free.
    std::memset(model, 0, sizeof *model);
}
