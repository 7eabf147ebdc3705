// MD3 loading and freeing: the file read whole, parsed by md3_parse, logged and registered.
#include "models/md3.h"

#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/md3_parse.h"
#include "models/md3_model.h"
#include "models/model_file.h"

namespace {

void node_destroy(Md3Node* node) {
    if (!node) return;
    md3_model_destroy(node->file);
    mem_free(node->path);
    mem_free(node->children);
    mem_free(node);
}

// The node around a parsed file, following the display's pose; null when it cannot be had.
Md3Node* node_create(Md3Model* model, const char* path) {
    Md3Node* node = static_cast<Md3Node*>(mem_calloc(1, sizeof(Md3Node)));
    if (!node) return nullptr;
    node->file = model;
    node->pose = &display.pose;
    node->path = text_dup(path);
    if (model->num_tags > 0)
        node->children = static_cast<Md3Node**>(mem_calloc(static_cast<uint64_t>(model->num_tags), sizeof(Md3Node*)));
    if (!node->path || (model->num_tags > 0 && !node->children)) {
        node->file = nullptr;
        node_destroy(node);
        return nullptr;
    }
    return node;
}

} // namespace

Md3Node* md3_load(const char* path) {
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
    Md3Node* node = node_create(model, path);
    if (!node || !md3_draw_reserve(model)) {
        log_error("model %s cannot be allocated", path);
        if (node) node_destroy(node);
        else md3_model_destroy(model);
        return nullptr;
    }
    // The slot tables are the only list of loaded models (md3_free_all frees through them), so a
    // model whose entries do not all fit is refused rather than registered in part.
    if (!md3_slots_have_room(model)) {
        log_error("model %s needs more menu entries than are free", path);
        node_destroy(node);
        return nullptr;
    }

    if (display.frame_count < model->num_frames) display.frame_count = model->num_frames;
    log_printf("boneframes ....\n");
    log_printf("tags ....\n");
    for (int32_t i = 0; i < model->num_tags; i++) log_printf("%s\n", model->tags[i].name);

    md3_register_slots(node);
    return node;
}

void md3_free(Md3Node* node) {
    if (!node) return;
    log_printf("free model %s....\n", node->path ? node->path : "");
    node_destroy(node);
}
