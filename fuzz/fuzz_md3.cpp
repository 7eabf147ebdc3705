// libFuzzer target: MD3 models through md3_parse, the layer md3_load reads with; a parsed model
// must keep every promise drawing and tag placement rely on.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "formats/md3_parse.h"
#include "fuzz/fuzz_support.h"

static void fuzz_md3_check(const Md3Model& m) {
    fuzz_check(m.num_frames >= 0 && m.num_tags >= 0 && m.num_surfaces >= 0);
    fuzz_check(m.num_tags == 0 || m.num_frames >= 1);
    // md3_draw_tree reads tag frame * num_tags + i for every frame the pose can name.
    fuzz_touch(m.tags, static_cast<uint64_t>(m.num_frames) * static_cast<uint64_t>(m.num_tags) * sizeof(Md3Tag));
    for (int32_t i = 0; i < m.num_surfaces; i++) {
        const Md3Surface& s = m.surfaces[i];
        const Md3SurfaceHeader& h = s.header;
        fuzz_check(h.num_tris >= 0 && h.num_verts >= 0 && h.num_frames >= 0 && h.num_shaders >= 0);
        if (h.num_tris == 0) continue;
        fuzz_check(h.num_verts >= 1 && h.num_frames >= 1);
        // md3_draw_surfaces: every frame the model can show maps to a vertex frame of the surface.
        const int32_t last_shown = m.num_frames > 0 ? m.num_frames - 1 : 0;
        for (int32_t f : {0, last_shown}) {
            const int32_t sf = md3_surface_frame(&s, f);
            fuzz_check(sf >= 0 && sf < h.num_frames);
        }
        for (int32_t t = 0; t < h.num_tris; t++)
            for (int32_t v : s.triangles[t].index) fuzz_check(v >= 0 && v < h.num_verts);
        fuzz_touch(s.tex_coords, static_cast<uint64_t>(h.num_verts) * sizeof(Md3TexCoord));
        fuzz_touch(s.vertices,
                   static_cast<uint64_t>(h.num_frames) * static_cast<uint64_t>(h.num_verts) * sizeof(Md3Vertex));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Md3ParseStatus status;
    Md3Model* model = md3_parse(data, size, &status);
    fuzz_check((model != nullptr) == status.ok);
    if (model) {
        fuzz_md3_check(*model);
    } else {
        fuzz_check(status.reason[0] != 0);
    }
    md3_model_destroy(model);
    return 0;
}
