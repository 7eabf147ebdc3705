// Opening a model by path, as the Open Model dialog does once a file is chosen, and freeing the
// model on display. The reader is chosen by the file's first bytes, else by case-sensitive
// substrings of the whole path.
#include "models/model_open.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "models/anim.h"
#include "models/md2.h"
#include "models/md3.h"
#include "models/mdl.h"
#include "base/log.h"
#include "viewer/viewer_state.h"

void free_model_on_display() {
    anim_reset();
    switch (viewer.model_kind) {
    case MODEL_MDL:
        mdl_free();
        break;
    case MODEL_MD2:
        md2_free();
        break;
    case MODEL_MD3:
        md3_free_all();
        break;
    default:
        break;
    }
    // The freed model must never be drawn again, whatever the next reader makes of its file.
    viewer.model_kind = MODEL_NONE;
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

void open_model_file(const char* path) {
    log_error_reset();
    free_model_on_display();
    snprintf(viewer.model_path, sizeof viewer.model_path, "%s", path);
    snprintf(viewer.skin_path, sizeof viewer.skin_path, "%s", "none");

    // The content picks the reader when it names one of the three formats, whatever the name.
    FileData file;
    const FileReadResult read = file_read_all(viewer.model_path, &file);
    if (read != FILE_READ_OK && read != FILE_READ_CANNOT_OPEN) {
        log_error("model %s %s", viewer.model_path, file_read_reason(read));
        viewer.frame_count = 0;
        viewer.curframe = 0;
        return;
    }
    if (read == FILE_READ_OK) {
        char magic[4] = {0, 0, 0, 0};
        if (file.size >= 4) memcpy(magic, file.data, 4);
        ModelKind kind = MODEL_NONE;
        if (memcmp(magic, "IDPO", 4) == 0) kind = MODEL_MDL;
        else if (memcmp(magic, "IDP2", 4) == 0) kind = MODEL_MD2;
        else if (memcmp(magic, "IDP3", 4) == 0) kind = MODEL_MD3;
        const bool named_as_model =
            strstr(viewer.model_path, ".mdl") || strstr(viewer.model_path, ".md2") || strstr(viewer.model_path, ".md3");
        if (kind == MODEL_NONE && named_as_model) {
            // A file named as a model that is none of them is refused, not shown as an empty model.
            char what[96];
            describe_content(file, what, sizeof what);
            file_data_free(&file);
            log_error("model %s holds %s, not a Quake model", viewer.model_path, what);
            viewer.frame_count = 0;
            viewer.curframe = 0;
            return;
        }
        file_data_free(&file);
        if (kind == MODEL_MDL) mdl_load();
        else if (kind == MODEL_MD2) md2_load();
        else if (kind == MODEL_MD3) md3_open_single();
        if (kind != MODEL_NONE) {
            viewer.model_kind = kind;
            anim_model_opened();
            return;
        }
    }

    // A file that cannot be opened goes to the reader its name picks, which says so.
    // The whole path is searched, folders included, and ".mdl" first: "a.mdl/b.md2" is read as MDL.
    // The kind names the extension even when its reader fails; that reader leaves nothing to draw.
    if (strstr(viewer.model_path, ".mdl")) {
        mdl_load();
        viewer.model_kind = MODEL_MDL;
    } else if (strstr(viewer.model_path, ".md2")) {
        md2_load();
        viewer.model_kind = MODEL_MD2;
    } else if (strstr(viewer.model_path, ".md3")) {
        md3_open_single();
        viewer.model_kind = MODEL_MD3;
    }
    anim_model_opened();
}

bool model_on_display() {
    switch (viewer.model_kind) {
    case MODEL_MD3: return viewer.md3_root != nullptr;
    case MODEL_MD2:
    case MODEL_MDL: return viewer.frame_count > 0;
    default: return false;
    }
}
