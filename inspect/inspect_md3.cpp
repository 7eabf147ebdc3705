// MD3 models in the report: frames, tags, surfaces and the names they hold, and the checks of the
// Quake 3 renderer's loader and of the format's bounds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/file.h"
#include "base/mem.h"
#include "inspect/engine_limits.h"
#include "inspect/inspect_internal.h"

namespace {

// Fills the MD3 record of a report and checks it against the limits of the format and of the Quake
// 3 renderer. inspect_md3_build runs the steps in order: record, header, whole model, counts, game
// path, surfaces, tags, shader names and, on request, the files for lower levels of detail.
// Findings go to the report named by the build, which for a player's part is not the one holding
// the model. A file that cannot be parsed leaves a record with a null model, so users of the
// record test for that. The two strings here are the sources the findings cite.
const char* const QFILES = "ioquake3 code/qcommon/qfiles.h";
const char* const TR_MODEL = "ioquake3 code/renderergl1/tr_model.c";

// A name that fills its whole field has no terminator in the file.
void check_name(const InspectBuild* b, const char* what, const char* name) {
    // strlen needs the name terminated in memory even where the file's field is not. With a limit
    // of 64, a name of 63 bytes passes and one of 64 is reported against a limit of 63.
    const size_t n = std::strlen(name);
    if (n >= Q3_MAX_QPATH)
        inspect_check_figure(b, INSPECT_ERROR, "MAX_QPATH", QFILES, static_cast<double>(n), Q3_MAX_QPATH - 1,
                             "%s %.*s... is %zu bytes; names must stay under %d", what, 40, name, n, Q3_MAX_QPATH);
}

void check_counts(const InspectBuild* b, const Md3Model* m) {
    const Md3Header& h = m->header;
    // The tests are independent of one another, so one model can collect several of these
    // findings.
    if (h.version != Q3_MD3_VERSION)
        inspect_check_figure(b, INSPECT_ERROR, "MD3_VERSION", TR_MODEL, h.version, Q3_MD3_VERSION,
                             "version %d; the renderer reads version %d only", h.version, Q3_MD3_VERSION);
    if (m->num_frames < 1)
        inspect_check(b, INSPECT_ERROR, "no-frames", TR_MODEL, "has no frames; the renderer refuses it");
    if (m->num_frames > Q3_MD3_MAX_FRAMES)
        inspect_check_figure(b, INSPECT_ERROR, "MD3_MAX_FRAMES", QFILES, m->num_frames, Q3_MD3_MAX_FRAMES,
                             "%d frames; the limit is %d", m->num_frames, Q3_MD3_MAX_FRAMES);
    if (m->num_tags > Q3_MD3_MAX_TAGS)
        inspect_check_figure(b, INSPECT_ERROR, "MD3_MAX_TAGS", QFILES, m->num_tags, Q3_MD3_MAX_TAGS,
                             "%d tags per frame; the limit is %d", m->num_tags, Q3_MD3_MAX_TAGS);
    if (m->num_surfaces > Q3_MD3_MAX_SURFACES)
        inspect_check_figure(b, INSPECT_ERROR, "MD3_MAX_SURFACES", QFILES, m->num_surfaces, Q3_MD3_MAX_SURFACES,
                             "%d surfaces; the limit is %d", m->num_surfaces, Q3_MD3_MAX_SURFACES);
}

void check_surface(const InspectBuild* b, const Md3Model* m, const Md3Surface& s) {
    const Md3SurfaceHeader& h = s.header;
    const char* name = h.name;
    check_name(b, "surface name", name);
    if (h.num_verts > Q3_MD3_MAX_VERTS)
        inspect_check_figure(b, INSPECT_ERROR, "MD3_MAX_VERTS", QFILES, h.num_verts, Q3_MD3_MAX_VERTS,
                             "surface %s has %d vertices; the limit is %d", name, h.num_verts, Q3_MD3_MAX_VERTS);
    if (h.num_tris > Q3_MD3_MAX_TRIANGLES)
        inspect_check_figure(b, INSPECT_ERROR, "MD3_MAX_TRIANGLES", QFILES, h.num_tris, Q3_MD3_MAX_TRIANGLES,
                             "surface %s has %d triangles; the limit is %d", name, h.num_tris, Q3_MD3_MAX_TRIANGLES);
    if (h.num_shaders > Q3_MD3_MAX_SHADERS)
        inspect_check_figure(b, INSPECT_ERROR, "MD3_MAX_SHADERS", QFILES, h.num_shaders, Q3_MD3_MAX_SHADERS,
                             "surface %s has %d shaders; the limit is %d", name, h.num_shaders, Q3_MD3_MAX_SHADERS);
    // R_LoadMD3 refuses the whole model at numVerts >= SHADER_MAX_VERTEXES and at
    // numTriangles * 3 >= SHADER_MAX_INDEXES.
    const int32_t max_verts = Q3_SHADER_MAX_VERTEXES - 1, max_tris = Q3_SHADER_MAX_INDEXES / 3 - 1;
    // The same count was held against the format's limit above. The renderer's limit is a separate
    // one, so a surface that exceeds both gets two findings.
    if (h.num_verts > max_verts)
        inspect_check_figure(b, INSPECT_ERROR, "SHADER_MAX_VERTEXES", QFILES, h.num_verts, max_verts,
                             "surface %s has %d vertices; the renderer refuses the model above %d", name, h.num_verts,
                             max_verts);
    // max_tris is the largest count the strict comparison lets through: with 6000 indexes it is
    // 1999, since 1999 * 3 is 5997 while 2000 * 3 reaches the limit.
    if (h.num_tris > max_tris)
        inspect_check_figure(b, INSPECT_ERROR, "SHADER_MAX_INDEXES", QFILES, h.num_tris, max_tris,
                             "surface %s has %d triangles; the renderer refuses the model above %d", name, h.num_tris,
                             max_tris);
    if (h.num_frames != m->num_frames)
        inspect_check_figure(b, INSPECT_WARNING, "surface-frames", QFILES, h.num_frames, m->num_frames,
                             "surface %s has a frame count of %d, the model %d; every surface should have the model's", name,
                             h.num_frames, m->num_frames);
}

// Each tag slot by its name in frame 0: the frames that call it so, and its longest or shortest axis.
void check_tags(const InspectBuild* b, const Md3Model* m) {
    for (int32_t i = 0; i < m->num_tags; i++) {
        const char* name = m->tags[i].name;
        check_name(b, "tag name", name);
        // One worst axis is kept over all frames, so a slot gives at most one axis finding however
        // many frames are off.
        int32_t worst_frame = 0, worst_axis = 0;
        float worst_length = 1.0f, worst_off = 0.0f;
        for (int32_t f = 0; f < m->num_frames; f++) {
            // Tags lie frame after frame: with 16 tags to a frame, slot 3 of frame 2 is at 35. The
            // product is taken in 64 bits so that large counts cannot overflow it.
            const Md3Tag& t = m->tags[static_cast<int64_t>(f) * m->num_tags + i];
            for (int k = 0; k < 3; k++) {
                const float* a = t.axis[k];
                const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
                // Too long and too short count alike: lengths of 1.5 and 0.5 are both off by 0.5.
                const float off = std::fabs(length - 1.0f);
                // NaN counts as the worst there is.
                if (off > worst_off || (std::isnan(off) && !std::isnan(worst_off))) {
                    // Once a NaN is stored it stays, so the first one found is reported: no
                    // comparison with it is true, and the other clause asks for a worst_off that
                    // is still a number.
                    worst_off = off;
                    worst_length = length;
                    worst_frame = f;
                    worst_axis = k;
                }
            }
        }
        const int32_t named = inspect_tag_frames(m, i);
        if (named != m->num_frames)
            inspect_check_figure(b, INSPECT_WARNING, "tag-frames", QFILES, named, m->num_frames,
                                 "tag %s is named so in %d of %d frames; the game finds a tag by its name", name, named,
                                 m->num_frames);
        // Written as a negated <= so that NaN is reported too; a plain > would be false for it.
        if (!(worst_off <= INSPECT_TAG_AXIS_TOLERANCE))
            inspect_check_figure(b, INSPECT_WARNING, "tag-axes", QFILES, worst_length, 1.0,
                                 "tag %s axis %d is %g long in frame %d; the axes should be of unit length", name,
                                 worst_axis, static_cast<double>(worst_length), worst_frame);
    }
}

void find_shaders(const InspectBuild* b, const char* path, InspectMd3* md3) {
    const Md3Model* m = md3->model;
    // One row per surface, zero-filled, so a surface without shaders, or one whose row could not
    // be allocated, stays null. The JSON writer and inspect_md3_free both test for that.
    md3->shaders = static_cast<InspectFound**>(mem_calloc(static_cast<uint64_t>(m->num_surfaces), sizeof(InspectFound*)));
    // A null result for a model without surfaces is no shortage of memory, and the loop below then
    // does nothing.
    if (!md3->shaders && m->num_surfaces) {
        b->checks_to->no_memory = true;
        return;
    }
    for (int32_t s = 0; s < m->num_surfaces; s++) {
        const Md3Surface& surface = m->surfaces[s];
        const int32_t n = surface.header.num_shaders;
        if (n <= 0) continue;
        md3->shaders[s] = static_cast<InspectFound*>(mem_calloc(static_cast<uint64_t>(n), sizeof(InspectFound)));
        if (!md3->shaders[s]) {
            b->checks_to->no_memory = true;
            // The other surfaces are still looked up; no_memory marks the report as incomplete.
            continue;
        }
        for (int32_t k = 0; k < n; k++) {
            const char* name = surface.shaders[k].name;
            check_name(b, "shader name", name);
            // An empty name asks for no image: the game gives such a surface its default shader.
            if (!name[0]) continue;
            inspect_find(b->hooks, path, name, std::strlen(name), &md3->shaders[s][k]);
            // For a part covered by a skin set the result of the lookup is kept all the same; just
            // the warning is left out.
            if (md3->shaders[s][k].kind == INSPECT_MISSING && !b->skinned)
                inspect_check(b, INSPECT_WARNING, "missing-image", nullptr, "surface %s shader %s finds nothing",
                              surface.header.name, name);
        }
    }
}

// Levels of detail as R_RegisterMD3 reads them: name_1.md3 up to name_<MD3_MAX_LODS - 1>.md3.
void find_lods(const InspectBuild* b, const char* path, InspectMd3* md3) {
    const size_t n = std::strlen(path);
    // The spare 8 bytes hold the "_1" put into the name and the terminator, so a level's path is
    // never cut short.
    if (n < 4 || strcasecmp(path + n - 4, ".md3") != 0 || n + 8 > INSPECT_PATH_MAX) return;
    char lod[INSPECT_PATH_MAX];
    // Runs one past the last level the renderer reads. With a maximum of 3, _1 and _2 are counted,
    // and a _3 is reported as making 4 levels, the model itself being the first.
    for (int32_t level = 1; level <= Q3_MD3_MAX_LODS; level++) {
        // The level goes between the stem and the extension as it was spelled: "Head.MD3" gives
        // "Head_1.MD3".
        std::snprintf(lod, sizeof lod, "%.*s_%d%s", static_cast<int>(n - 4), path, level, path + n - 4);
        // A gap does not end the search: _2 is counted even when _1 is absent.
        if (!file_is_regular(lod)) continue;
        if (level < Q3_MD3_MAX_LODS) {
            md3->lods++;
        } else {
            inspect_check_figure(b, INSPECT_ERROR, "MD3_MAX_LODS", TR_MODEL, level + 1, Q3_MD3_MAX_LODS,
                                 "%s makes %d levels of detail; the renderer reads %d and never this one",
                                 inspect_base_name(lod), level + 1, Q3_MD3_MAX_LODS);
        }
    }
}

} // namespace

void inspect_md3_build(const InspectBuild* b, InspectReport* r, const char* path, const uint8_t* data, uint64_t size,
                       bool look_for_lods) {
    InspectMd3* md3 = inspect_start(r, INSPECT_KIND_MD3, size, &r->md3);
    if (!md3) return;
    // The header is read on its own so that the version can still be reported when the full parse
    // below fails.
    md3->header_read = md3_parse_header(data, size, &md3->header);
    Md3ParseStatus status;
    md3->model = md3_parse(data, size, &status);
    if (!md3->model) {
        inspect_check(b, INSPECT_ERROR, "read", nullptr, "cannot be read: %s", status.reason);
        // The record stays in the report with a null model, which the JSON writer turns into null.
        return;
    }
    const Md3Model* m = md3->model;
    check_counts(b, m);
    if (b->hooks && b->hooks->game_path) {
        char game[INSPECT_PATH_MAX];
        // When the hook gives no game path, the length check is skipped.
        if (b->hooks->game_path(b->hooks->ctx, path, game, sizeof game)) {
            // Ends the string at the buffer's last byte even if the hook filled it completely,
            // since strlen follows.
            game[sizeof game - 1] = 0;
            const size_t n = std::strlen(game);
            if (n >= Q3_MAX_QPATH)
                inspect_check_figure(b, INSPECT_ERROR, "MAX_QPATH", TR_MODEL, static_cast<double>(n), Q3_MAX_QPATH - 1,
                                     "game path %s is %zu bytes; the game refuses model names of %d or more", game, n,
                                     Q3_MAX_QPATH);
        }
    }
    for (int32_t s = 0; s < m->num_surfaces; s++) check_surface(b, m, m->surfaces[s]);
    check_tags(b, m);
    find_shaders(b, path, md3);
    // The search tests for files on disk, so the caller decides whether path is one that has
    // neighbours there.
    if (look_for_lods) find_lods(b, path, md3);
}

void inspect_md3_free(InspectMd3* md3) {
    if (!md3) return;
    if (md3->shaders) {
        // The model can be used without a test here: find_shaders, which fills shaders, runs only
        // after a successful parse. The rows' lengths come from the model's counts, so it has to
        // be destroyed after them.
        for (int32_t s = 0; s < md3->model->num_surfaces; s++) {
            if (!md3->shaders[s]) continue;
            // Entries of empty names were never looked up and pass through here still zeroed.
            for (int32_t k = 0; k < md3->model->surfaces[s].header.num_shaders; k++) inspect_found_free(&md3->shaders[s][k]);
            mem_free(md3->shaders[s]);
        }
        mem_free(md3->shaders);
    }
    md3_model_destroy(md3->model);
    mem_free(md3);
}
