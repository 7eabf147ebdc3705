// libFuzzer target: MDL models through mdl_parse, the layer mdl_load reads with; a parsed model
// must keep every promise drawing and skin switching rely on.
#include <cstddef>
#include <cstdint>

#include "formats/mdl_parse.h"
#include "fuzz/fuzz_support.h"

static void fuzz_mdl_check(const MdlModel& m) {
    const MdlHeader& h = m.header;
    fuzz_check(h.num_verts >= 0 && h.num_tris >= 0 && h.num_skins >= 0 && m.frame_count >= 0);
    // mdl_render: every triangle index takes a texture coordinate and a frame vertex.
    for (int32_t i = 0; i < h.num_tris; i++)
        for (int32_t v : m.triangles[i].vertex) fuzz_check(v >= 0 && v < h.num_verts);
    fuzz_touch(m.tex_coords, static_cast<uint64_t>(h.num_verts) * sizeof(MdlTexCoord));
    for (int32_t f = 0; f < m.frame_count; f++)
        fuzz_touch(m.frames[f].vertices, static_cast<uint64_t>(h.num_verts) * sizeof(DecodedVertex));
    // load_palette_skin_texture reads skin_width * skin_height indices of the chosen skin.
    const uint64_t picture = static_cast<uint64_t>(h.skin_width) * static_cast<uint64_t>(h.skin_height);
    for (int32_t s = 0; s < h.num_skins; s++)
        if (m.skins[s].pixels) fuzz_touch(m.skins[s].pixels, picture);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MdlModel model;
    MdlParseResult result;
    bool ok = mdl_parse(data, size, &model, &result);
    fuzz_check(ok == result.ok && ok == model.loaded);
    if (ok) {
        fuzz_mdl_check(model);
    } else {
        fuzz_check(result.reason[0] != 0);
        fuzz_check(result.skins_read >= 0 && (result.skins_read == 0 || result.skins_read <= model.header.num_skins));
    }
    mdl_release(&model);
    return 0;
}
