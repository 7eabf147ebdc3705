// Starting and ending a set of MD3 models: a Quake 3 player directory (legs, torso and head joined
// at "tag_torso" and "tag_head"), a single MD3 file, and freeing every loaded MD3 model.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "formats/image_name.h"
#include "models/anim.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_hooks.h"
#include "models/model_open.h"
#include "models/skin_sets.h"
#include "textures/image_cache.h"
#include "textures/image_lookup.h"

namespace {

// Room for a full folder path, the separator and the longest file name joined to it.
enum { PLAYER_PATH_MAX = 2 * DISPLAY_PATH_MAX };

void player_file(char* out, const char* dir, const char* name) {
    std::snprintf(out, PLAYER_PATH_MAX, "%s/%s", dir, name);
}

// The first tag of frame 0 named exactly `name`, or -1.
int32_t find_tag(const Md3Model* model, const char* name) {
    for (int32_t i = 0; i < model->num_tags; i++)
        if (std::strcmp(model->tags[i].name, name) == 0) return i;
    return -1;
}

// Attaches the model of `dir`/`file_name` at the tag `tag_name` of `parent`; the child, or null.
Md3Node* attach_part(Md3Node* parent, const char* tag_name, const char* dir, const char* file_name) {
    const int32_t tag = find_tag(parent->file, tag_name);
    if (tag < 0) return nullptr;
    char path[PLAYER_PATH_MAX];
    player_file(path, dir, file_name);
    parent->children[tag] = md3_load(path);
    return parent->children[tag];
}

// A fresh set of MD3 models: popups and slots made anew, the pose and frame count at 0.
void md3_start() {
    md3_slots_start();
    display_pose_reset(&display.pose);
    display_pose_reset(&display.torso_pose);
    display.frame_count = 0;
}

} // namespace

static void player_open_folder_now(const char* display_name, const char* dir) {
    log_error_reset();
    display.open_count++;
    log_printf("\nloading player directory %s %s ....\n", display_name, dir);

    free_model_on_display();
    md3_start();

    char path[PLAYER_PATH_MAX];
    player_file(path, dir, "lower.md3");
    Md3Node* legs = md3_load(path);
    display.md3_root = legs;
    if (!legs) return;
    display.model_kind = MODEL_MD3;
    if (std::strlen(dir) < sizeof display.player_dir) // never cut short: that would name another folder
        std::snprintf(display.player_dir, sizeof display.player_dir, "%s", dir);

    Md3Node* torso = attach_part(legs, "tag_torso", dir, "upper.md3");
    if (torso) attach_part(torso, "tag_head", dir, "head.md3");
    anim_player_load(dir, legs, torso);

    // The folder's skin set "default", else its first by name; a folder without any still reads
    // the default files, whose open errors then say they are missing.
    if (skin_sets_open(dir, SKIN_PARTS_ALL)) return;
    static const char* const skins[3] = {"lower_default.skin", "upper_default.skin", "head_default.skin"};
    for (const char* skin : skins) {
        player_file(path, dir, skin);
        skin_file_load(path, dir);
    }
}

void md3_open_single(const char* path) {
    md3_start();
    display.md3_root = md3_load(path);
    if (!display.md3_root) return;
    // A player's part opened alone takes the skin and the standing pose its folder gives it, when
    // the folder has them; any other model is left as its file has it.
    const char* slash = std::strrchr(path, '/');
    const char* file = slash ? slash + 1 : path;
    static const char* const part_files[SKIN_PARTS] = {"lower.md3", "upper.md3", "head.md3"};
    int32_t part = -1;
    for (int32_t p = 0; p < SKIN_PARTS; p++)
        if (strcasecmp(file, part_files[p]) == 0) part = p;
    if (part < 0) return;
    char dir[DISPLAY_PATH_MAX];
    image_name_folder_of(path, dir, sizeof dir);
    if (!dir[0]) return;
    char cfg[PLAYER_PATH_MAX];
    player_file(cfg, dir, "animation.cfg");
    if (part != SKIN_PART_HEAD && file_is_regular(cfg))
        anim_player_load(dir, part == SKIN_PART_LOWER ? display.md3_root : nullptr,
                         part == SKIN_PART_UPPER ? display.md3_root : nullptr);
    skin_sets_open(dir, 1u << part);
}

void md3_free_all() {
    anim_reset(); // it points at the models freed below
    log_printf("\nfree model(s) ....\n");
    // Each loaded model has exactly one model entry among the tag slots, attached ones included,
    // so this frees every model once.
    const int32_t in_use = md3_tag_slots_in_use();
    for (int32_t i = 0; i < in_use; i++)
        if (md3_tag_slots[i].tag_number == 0 && md3_tag_slots[i].owner) md3_free(md3_tag_slots[i].owner);
    // No slot may keep a reference to a freed model.
    for (int32_t i = 0; i < MD3_SLOT_COUNT; i++) {
        md3_tag_slots[i].owner = nullptr;
        md3_surface_slots[i].owner = nullptr;
        md3_shader_free(&md3_surface_slots[i].shader);
    }
    display.player_dir[0] = '\0';
    display.md3_root = nullptr;
    skin_sets_reset();
    image_cache_clear(); // also when called alone, not through free_model_kind
    md3_draw_release();
    hook_texture_menu_destroy();
    hook_tags_menu_destroy();
}

void player_open_folder(const char* display_name, const char* dir) {
    // An open reads its files in one go: each folder it looks in for names is listed once.
    const bool was = image_lookup_remembering();
    image_lookup_remember_listings(true);
    player_open_folder_now(display_name, dir);
    if (!was) image_lookup_remember_listings(false);
}
