// Opening a model by path, as the Open Model dialog does once a file is chosen, and freeing the
// model on display. The reader is chosen by the file's first bytes, else by case-sensitive
// substrings of the whole path (see the kinds' table).
#include "models/model_open.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "models/anim.h"
#include "models/display.h"
#include "models/model_kind.h"
#include "textures/image_cache.h"
#include "textures/image_lookup.h"

void free_model_on_display() {
    anim_reset();
    free_model_kind();
}

void free_model_kind() {
    const ModelKindOps* kind = model_kind_ops(display.model_kind);
    if (kind) kind->free();
    // The next open reads its images afresh; surfaces that still share one keep it until reloaded.
    image_cache_clear();
    // The freed model must never be drawn again, whatever the next reader makes of its file; nor
    // may its frame count make a reader that fails early look as if it had read something.
    display.model_kind = MODEL_NONE;
    display.frame_count = 0;
}

namespace {

// What a file that is none of the three formats holds, by its first bytes, for the log line.
void describe_content(const FileData& file, char* out, size_t out_size) {
    struct Known {
        const char* magic;
        const char* what;
    };
    static const Known known[] = {
        {"IDST", "a Half-Life model (IDST)"},     {"IDSQ", "Half-Life sequences (IDSQ)"},
        {"IDSP", "a sprite (IDSP)"},              {"IDS2", "a Quake 2 sprite (IDS2)"},
        {"IBSP", "a map (IBSP)"},                 {"VBSP", "a map (VBSP)"},
        {"PACK", "a pak archive (PACK)"},         {"PK\x03\x04", "a zip archive"},
        {"RAPO", "a model of another game (RAPO)"}, {"MDLX", "a model of another game (MDLX)"},
    };
    if (file.size < 4) {
        snprintf(out, out_size, "%u bytes only", static_cast<unsigned>(file.size));
        return;
    }
    // 3D GameStudio names its models .mdl as well: "MDL" and a version digit.
    if (memcmp(file.data, "MDL", 3) == 0 && file.data[3] >= '0' && file.data[3] <= '9') {
        snprintf(out, out_size, "a 3D GameStudio model (MDL%c)", file.data[3]);
        return;
    }
    for (const Known& k : known) {
        if (memcmp(file.data, k.magic, 4) == 0) {
            snprintf(out, out_size, "%s", k.what);
            return;
        }
    }
    char shown[4];
    for (int i = 0; i < 4; i++) shown[i] = file.data[i] >= 32 && file.data[i] < 127 ? static_cast<char>(file.data[i]) : '.';
    snprintf(out, out_size, "unknown data (%.4s, %02x %02x %02x %02x)", shown, file.data[0], file.data[1], file.data[2],
             file.data[3]);
}

} // namespace

// Nothing on display and no frame to step to.
static void open_refused() {
    display.frame_count = 0;
    display.pose.frame = 0;
}

static void open_model_file_now(const char* path) {
    log_error_reset();
    display.open_count++;
    free_model_on_display();
    snprintf(display.model_path, sizeof display.model_path, "%s", path);
    snprintf(display.skin_path, sizeof display.skin_path, "%s", "none");

    // The content picks the reader when it names one of the kinds, whatever the name.
    FileData file;
    const FileReadResult read = file_read_all(display.model_path, &file);
    if (read != FILE_READ_OK && read != FILE_READ_CANNOT_OPEN) {
        log_error("model %s %s", display.model_path, file_read_reason(read));
        open_refused();
        return;
    }
    if (read == FILE_READ_OK) {
        const ModelKindOps* kind = model_kind_by_magic(file.data, file.size);
        if (!kind) {
            // A file that is none of them, whatever its name, is refused with a line saying what it
            // holds, not shown as an empty model.
            char what[96];
            describe_content(file, what, sizeof what);
            file_data_free(&file);
            log_error("model %s holds %s, not a Quake model", display.model_path, what);
            open_refused();
            return;
        }
        file_data_free(&file);
        if (kind) {
            kind->load(display.model_path);
            display.model_kind = kind->kind;
            anim_model_opened();
            return;
        }
    }

    // A file that cannot be opened goes to the reader its name picks, which says so.
    // The whole path is searched, folders included, and ".mdl" first: "a.mdl/b.md2" is read as MDL.
    // The kind names the extension even when its reader fails; that reader leaves nothing to draw.
    const ModelKindOps* kind = model_kind_by_path(display.model_path);
    if (!kind) {
        log_error("model %s open faild", display.model_path);
        open_refused();
        return;
    }
    kind->load(display.model_path);
    display.model_kind = kind->kind;
    anim_model_opened();
}

bool model_on_display() {
    const ModelKindOps* kind = model_kind_ops(display.model_kind);
    return kind && kind->shown();
}

void model_menu_pick() {
    const ModelKindOps* kind = model_kind_ops(display.model_kind);
    if (kind) kind->menu_pick();
}

void model_step(int32_t delta, double now) {
    if (delta == 0 || anim_step(delta, now)) return; // a player's parts step their own frames
    if (delta == 1 && display.pose.frame + 1 < display.frame_count) display.pose.frame += 1;
    else if (delta == -1 && display.pose.frame > 0) display.pose.frame -= 1;
}

void open_model_file(const char* path) {
    // An open reads its files in one go: each folder it looks in for names is listed once.
    const bool was = image_lookup_remembering();
    image_lookup_remember_listings(true);
    open_model_file_now(path);
    if (!was) image_lookup_remember_listings(false);
}
