// Opening a model by path, as the Open Model dialog does once a file is chosen, and freeing the
// model on display. The reader is chosen by case-sensitive substrings of the whole path.
#include "models/model_open.h"

#include <cstdio>
#include <cstring>

#include "models/anim.h"
#include "models/md2.h"
#include "models/md3.h"
#include "models/mdl.h"
#include "viewer/log.h"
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

void open_model_file(const char* path) {
    log_error_reset();
    free_model_on_display();
    snprintf(viewer.model_path, sizeof viewer.model_path, "%s", path);
    snprintf(viewer.skin_path, sizeof viewer.skin_path, "%s", "none");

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
