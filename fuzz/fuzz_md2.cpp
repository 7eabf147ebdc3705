// libFuzzer target: MD2 models through md2_parse, the layer md2_load reads with; a parsed model
// must keep every promise drawing relies on.
#include <cstddef>
#include <cstdint>

#include "formats/md2_parse.h"
#include "fuzz/fuzz_support.h"

static void fuzz_md2_check(const Md2Model& m) {
    const Md2Header& h = m.header;
    fuzz_check(h.num_frames >= 0 && h.num_vertices >= 0);
    fuzz_check(h.num_frames == 0 || m.frames != nullptr);
    // What md2_render and md2_render_normals read: every frame's vertices, and every command
    // vertex through its index.
    for (int32_t f = 0; f < h.num_frames; f++) {
        fuzz_check(m.frames[f].vertices != nullptr || h.num_vertices == 0);
        fuzz_touch(m.frames[f].vertices, static_cast<uint64_t>(h.num_vertices) * sizeof(DecodedVertex));
        int n = 0;
        while (n <= ALIAS_FRAME_NAME_MAX && m.frames[f].name[n] != 0) n++;
        fuzz_check(n <= ALIAS_FRAME_NAME_MAX); // terminated inside its field
    }
    fuzz_check(m.primitive_count >= 0 && m.gl_vertex_count >= 0);
    for (int32_t p = 0; p < m.primitive_count; p++) {
        const Md2Primitive& prim = m.primitives[p];
        fuzz_check(prim.first >= 0 && prim.count >= 0 &&
                   static_cast<int64_t>(prim.first) + prim.count <= m.gl_vertex_count);
    }
    for (int32_t v = 0; v < m.gl_vertex_count; v++)
        fuzz_check(m.gl_vertices[v].index >= 0 && m.gl_vertices[v].index < h.num_vertices);
    for (int32_t s = 0; s < h.num_skins; s++) {
        int n = 0;
        while (n <= MD2_SKIN_NAME_SIZE && m.skin_names[s].name[n] != 0) n++;
        fuzz_check(n <= MD2_SKIN_NAME_SIZE); // terminated inside its field
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Md2Model model;
    Md2ParseResult result;
    bool ok = md2_parse(data, size, &model, &result);
    fuzz_check(ok == result.ok && ok == model.loaded);
    if (ok) {
        fuzz_md2_check(model);
    } else {
        fuzz_check(result.reason[0] != 0);
    }
    md2_release(&model);
    return 0;
}
