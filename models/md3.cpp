// MD3 loading and freeing: the file read whole, parsed by md3_parse, logged and registered.
#include "models/md3.h"

#include <cstring>

#include "base/file.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/md3_parse.h"
#include "models/md3_model.h"
#include "models/model_file.h"
#include "base/log.h"
#include "viewer/viewer_state.h"

Md3Model* md3_load(const char* path) {
    FileData file;
    if (!model_file_read(path, &file)) return nullptr;

    Md3Header header;
    if (md3_parse_header(file.data, file.size, &header)) {
        log_printf("id: %c%c%c%c\n", header.id[0], header.id[1], header.id[2], header.id[3]);
        log_printf("version: %d\n", header.version);
        log_printf("filename: %s\n", header.filename);
    }
    Md3ParseStatus status;
    Md3Model* model = md3_parse(file.data, file.size, &status);
    file_data_free(&file);
    if (!model) {
        // A refused file changes nothing: no menu entry, no slot, no frame count.
        log_error("model %s %s", path, status.reason);
        return nullptr;
    }
    model->path = text_dup(path);
    if (!model->path || !md3_draw_reserve(model)) {
        log_error("model %s cannot be allocated", path);
        md3_model_destroy(model);
        return nullptr;
    }
    // The slot tables are the only list of loaded models (md3_free_all frees through them), so a
    // model whose entries do not all fit is refused rather than registered in part.
    if (!md3_slots_have_room(model)) {
        log_error("model %s needs more menu entries than are free", path);
        md3_model_destroy(model);
        return nullptr;
    }

    if (viewer.frame_count < model->num_frames) viewer.frame_count = model->num_frames;
    log_printf("boneframes ....\n");
    log_printf("tags ....\n");
    for (int32_t i = 0; i < model->num_tags; i++) log_printf("%s\n", model->tags[i].name);

    md3_register_slots(model);
    return model;
}

void md3_free(Md3Model* model) {
    if (!model) return;
    log_printf("free model %s....\n", model->path ? model->path : "");
    md3_model_destroy(model);
}
