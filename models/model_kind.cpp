// The table of model kinds.
#include "models/model_kind.h"

#include <cstring>

#include "models/md2.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/mdl.h"

namespace {

void mdl_draw(const DrawStyle* style) {
    mdl_render(style);
    if (style->wireframe) mdl_render_normals();
}

void md2_draw(const DrawStyle* style) {
    md2_render(style); // the MD2 reader turns the coordinates itself
    if (style->wireframe) md2_render_normals();
}

bool alias_shown() { return display.frame_count > 0; }
bool md3_shown() { return display.md3_root != nullptr; }

// In the order a file that cannot be read is matched by name: ".mdl" first, so "a.mdl/b.md2" is
// read as MDL.
const ModelKindOps model_kinds[] = {
    {MODEL_MDL, "IDPO", ".mdl", true, mdl_load, mdl_free, alias_shown, mdl_draw, mdl_drawn_points, mdl_select_skin,
     mdl_frame_name},
    {MODEL_MD2, "IDP2", ".md2", false, md2_load, md2_free, alias_shown, md2_draw, md2_drawn_points, md2_select_skin,
     md2_frame_name},
    // MD3 has no normals pass.
    {MODEL_MD3, "IDP3", ".md3", true, md3_open_single, md3_free_all, md3_shown, md3_render, md3_drawn_points,
     md3_menu_pick, nullptr},
};

} // namespace

const ModelKindOps* model_kind_ops(int32_t kind) {
    for (const ModelKindOps& k : model_kinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

const ModelKindOps* model_kind_by_magic(const uint8_t* data, uint64_t size) {
    if (!data || size < 4) return nullptr;
    for (const ModelKindOps& k : model_kinds)
        if (std::memcmp(data, k.magic, 4) == 0) return &k;
    return nullptr;
}

const ModelKindOps* model_kind_by_path(const char* path) {
    for (const ModelKindOps& k : model_kinds)
        if (std::strstr(path, k.extension)) return &k;
    return nullptr;
}
