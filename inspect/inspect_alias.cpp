// Quake 2 MD2 and Quake 1 MDL models in the report: skins, frames and their groups, the GL
// command list, flags and palette, and the checks of each engine's loader.
#include <cstring>

#include "base/mem.h"
#include "base/text.h"
#include "inspect/engine_limits.h"
#include "inspect/inspect_internal.h"

namespace {

// These names are stored in each check as bare pointers, not copied, so a source or rule handed to
// the helpers below has to be static text that outlives the report.
const char* const Q2_QFILES = "Quake 2 qcommon/qfiles.h";
const char* const Q2_LOADER = "Quake 2 ref_gl/gl_model.c";
const char* const Q2_LOCAL = "Quake 2 ref_gl/gl_local.h";
const char* const Q1_MODEL_H = "WinQuake/gl_model.h";
const char* const Q1_LOADER = "WinQuake/gl_model.c";

// A count above its limit: "<what> <figure>; the limit is <limit>".
void check_limit(const InspectBuild* b, const char* rule, const char* source, const char* what, int32_t figure,
                 int32_t limit) {
    // The limit itself is allowed: 32 skins against a limit of 32 pass, while 33 give "33 skins;
    // the limit is 32".
    if (figure > limit)
        inspect_check_figure(b, INSPECT_ERROR, rule, source, figure, limit, "%d %s; the limit is %d", figure, what, limit);
}

// A count the loader wants at least one of.
void check_some(const InspectBuild* b, const char* rule, const char* source, const char* what, int32_t figure) {
    // No figure is recorded here, so has_figure stays false and a reader of the check has just the
    // message to go by.
    if (figure < 1) inspect_check(b, INSPECT_ERROR, rule, source, "has no %s; the game refuses it", what);
}

// Newer and older versions are both errors. The build goes on after one, so the remaining checks
// still run on whatever the parser accepted.
void check_version(const InspectBuild* b, const char* source, int32_t version, int32_t wanted) {
    if (version != wanted)
        inspect_check_figure(b, INSPECT_ERROR, "ALIAS_VERSION", source, version, wanted,
                             "version %d; the game reads version %d only", version, wanted);
}

// Both formats share the rule name MAX_LBM_HEIGHT but hand in their own engine's limit, so the
// source is what tells the two apart.
void check_skin_height(const InspectBuild* b, const char* source, int32_t height, int32_t limit) {
    if (height > limit)
        inspect_check_figure(b, INSPECT_ERROR, "MAX_LBM_HEIGHT", source, height, limit,
                             "skin height %d; the game refuses skins taller than %d", height, limit);
}

// The parse's verdict: false, with its reason as the model's error, when it refused the file.
bool parsed(const InspectBuild* b, InspectReport* r, bool ok, bool no_memory, const char* reason) {
    // Running out of memory marks the report incomplete and is still recorded as an error, so it
    // also counts towards the exit code. The callers return at once on false, because the header
    // and arrays of a refused model are not to be read.
    if (ok) return true;
    if (no_memory) r->no_memory = true;
    inspect_check(b, INSPECT_ERROR, "read", nullptr, "cannot be read: %s", reason);
    return false;
}

// Triangles the strips and fans of the command list make.
int32_t command_triangles(const Md2Model& m) {
    // A strip or fan of n vertices makes n - 2 triangles: a strip of 5 and a fan of 4 give 3 + 2 =
    // 5. Primitives under 3 vertices are passed over, as they would subtract from the sum. The sum
    // is 64-bit and clamped at the end, so many large primitives cannot wrap it.
    int64_t n = 0;
    for (int32_t p = 0; p < m.primitive_count; p++)
        if (m.primitives[p].mode != MD2_PRIM_TRIANGLES && m.primitives[p].count >= 3) n += m.primitives[p].count - 2;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

} // namespace

// Parses first and checks after: everything past the verdict relies on the header and arrays of an
// accepted model. Findings go to the report that `b` names, while the skins, groups and triangle
// count stay in the InspectMd2 for the writers. `path` serves to resolve the skin names.
void inspect_md2_build(const InspectBuild* b, InspectReport* r, const char* path, const uint8_t* data, uint64_t size) {
    InspectMd2* md2 = inspect_start(r, INSPECT_KIND_MD2, size, &r->md2);
    if (!md2) return;
    const bool ok = md2_parse(data, size, &md2->model, &md2->result);
    if (!parsed(b, r, ok, md2->result.no_memory, md2->result.reason)) return;
    const Md2Header& h = md2->model.header;
    check_version(b, Q2_LOADER, h.version, Q2_ALIAS_VERSION);
    check_skin_height(b, Q2_LOCAL, h.skin_height, Q2_MAX_LBM_HEIGHT);
    check_some(b, "no-vertices", Q2_LOADER, "vertices", h.num_vertices);
    check_limit(b, "MAX_VERTS", Q2_QFILES, "vertices", h.num_vertices, Q2_MAX_VERTS);
    check_some(b, "no-texture-coordinates", Q2_LOADER, "texture coordinates", h.num_st);
    check_some(b, "no-triangles", Q2_LOADER, "triangles", h.num_tris);
    check_limit(b, "MAX_TRIANGLES", Q2_QFILES, "triangles", h.num_tris, Q2_MAX_TRIANGLES);
    check_some(b, "no-frames", Q2_LOADER, "frames", h.num_frames);
    check_limit(b, "MAX_FRAMES", Q2_QFILES, "frames", h.num_frames, Q2_MAX_FRAMES);
    check_limit(b, "MAX_MD2SKINS", Q2_QFILES, "skins", h.num_skins, Q2_MAX_MD2SKINS);

    // Zeroed memory matters: a skin with an empty name is skipped below, and its entry must still
    // read as INSPECT_MISSING (0) with null pointers when inspect_md2_free walks the array.
    md2->skins = static_cast<InspectFound*>(mem_calloc(static_cast<uint64_t>(h.num_skins), sizeof(InspectFound)));
    // With no skins a null array is no failure, hence the test of the count.
    if (!md2->skins && h.num_skins) r->no_memory = true;
    for (int32_t i = 0; md2->skins && i < h.num_skins; i++) {
        const char* name = md2->model.skin_names[i].name;
        const size_t n = std::strlen(name);
        // The recorded limit is one less than the field's size, since the terminator needs a byte.
        // The message shows the first 40 characters of such a name to stay short.
        if (n >= Q2_MAX_SKINNAME)
            inspect_check_figure(b, INSPECT_ERROR, "MAX_SKINNAME", Q2_QFILES, static_cast<double>(n), Q2_MAX_SKINNAME - 1,
                                 "skin %d name %.40s... fills its %d bytes with no end", i, name, Q2_MAX_SKINNAME);
        // An unnamed skin is neither looked up nor warned about.
        if (!n) continue;
        inspect_find(b->hooks, path, name, n, &md2->skins[i]);
        // With no resolve hook inspect_find reports each name as missing, so every named skin then
        // gets this warning.
        if (md2->skins[i].kind == INSPECT_MISSING)
            inspect_check(b, INSPECT_WARNING, "missing-image", nullptr, "skin %d %s finds nothing", i, name);
    }

    // One entry per frame is the worst case, when no two neighbouring frames share a name.
    // inspect_frame_groups does no bounds check of its own and depends on this size.
    md2->groups = static_cast<InspectFrameGroup*>(mem_alloc(static_cast<uint64_t>(h.num_frames) * sizeof(InspectFrameGroup)));
    if (md2->groups) md2->group_count = inspect_frame_groups(md2->model.frames, h.num_frames, md2->groups);
    else if (h.num_frames) r->no_memory = true;

    // The GL renderer draws the command list and nothing else.
    if (md2->model.from_triangles) {
        // Here the model's primitives come from the triangle list, so counting them would say
        // nothing about the command list; command_triangles is left alone. The parser's note, when
        // it has one, gives the reason in the brackets.
        inspect_check(b, INSPECT_WARNING, "gl-commands", Q2_LOADER,
                      "the viewer draws the triangle list (%s); the game draws only the GL commands",
                      md2->result.note[0] ? md2->result.note : "no command list");
    } else {
        md2->command_triangles = command_triangles(md2->model);
        // A difference either way is reported: fewer triangles leave holes in the game, more are
        // drawn beyond the list.
        if (md2->command_triangles != h.num_tris)
            inspect_check_figure(b, INSPECT_WARNING, "gl-commands", Q2_LOADER, md2->command_triangles, h.num_tris,
                                 "the GL commands draw %d triangles, the triangle list has %d",
                                 md2->command_triangles, h.num_tris);
    }
}

// Follows the same order as the MD2 build: parse, stop if refused, then check the header against
// the engine's limits. The frame limit is the exception, as it takes the model's own frame_count
// and not the header's number.
void inspect_mdl_build(const InspectBuild* b, InspectReport* r, const char* path, const uint8_t* data, uint64_t size) {
    InspectMdl* mdl = inspect_start(r, INSPECT_KIND_MDL, size, &r->mdl);
    if (!mdl) return;
    const bool ok = mdl_parse(data, size, &mdl->model, &mdl->result);
    if (!parsed(b, r, ok, mdl->result.no_memory, mdl->result.reason)) return;
    const MdlHeader& h = mdl->model.header;
    check_version(b, Q1_LOADER, h.version, Q1_ALIAS_VERSION);
    check_skin_height(b, "WinQuake/glquake.h", h.skin_height, Q1_MAX_LBM_HEIGHT);
    // The limit recorded with this check is the divisor the width must fit, not an upper bound, so
    // a width below it can still fail.
    if (h.skin_width % Q1_SKIN_WIDTH_MULTIPLE != 0)
        inspect_check_figure(b, INSPECT_ERROR, "skin-width", "WinQuake/model.c", h.skin_width, Q1_SKIN_WIDTH_MULTIPLE,
                             "skin width %d is not a multiple of %d; the loader refuses it", h.skin_width,
                             Q1_SKIN_WIDTH_MULTIPLE);
    check_some(b, "no-vertices", Q1_LOADER, "vertices", h.num_verts);
    check_limit(b, "MAXALIASVERTS", Q1_MODEL_H, "vertices", h.num_verts, Q1_MAXALIASVERTS);
    check_some(b, "no-triangles", Q1_LOADER, "triangles", h.num_tris);
    check_limit(b, "MAXALIASTRIS", Q1_MODEL_H, "triangles", h.num_tris, Q1_MAXALIASTRIS);
    check_some(b, "no-frames", Q1_LOADER, "frames", h.num_frames);
    // Every frame of a group is a pose of its own in poseverts[MAXALIASFRAMES].
    check_limit(b, "MAXALIASFRAMES", Q1_MODEL_H, "frames (each frame of a group counts)", mdl->model.frame_count,
                Q1_MAXALIASFRAMES);
    check_some(b, "no-skins", Q1_LOADER, "skins", h.num_skins);
    check_limit(b, "MAX_SKINS", Q1_MODEL_H, "skins", h.num_skins, Q1_MAX_SKINS);
    // Both the hooks and the single function may be null; the model is then reported without a
    // palette.
    if (b->hooks && b->hooks->palette) {
        char palette[INSPECT_PATH_MAX];
        if (b->hooks->palette(b->hooks->ctx, path, palette, sizeof palette)) {
            // The hook writes into a fixed buffer, so the last byte is forced to zero before the
            // text is copied.
            palette[sizeof palette - 1] = 0;
            mdl->palette = text_dup(palette);
        }
    }
}

// Null is accepted, so a report can be freed without asking which kind it is.
void inspect_md2_free(InspectMd2* md2) {
    if (!md2) return;
    // The skin count lives in the model's header, so the names found must be freed before
    // md2_release lets the model go. The array is null when the file was refused or the allocation
    // failed.
    if (md2->skins)
        for (int32_t i = 0; i < md2->model.header.num_skins; i++) inspect_found_free(&md2->skins[i]);
    mem_free(md2->skins);
    mem_free(md2->groups);
    md2_release(&md2->model);
    mem_free(md2);
}

void inspect_mdl_free(InspectMdl* mdl) {
    if (!mdl) return;
    // The palette path is the inspector's own copy, apart from what mdl_release frees.
    mem_free(mdl->palette);
    mdl_release(&mdl->model);
    mem_free(mdl);
}
