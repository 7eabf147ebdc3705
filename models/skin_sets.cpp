// A player's skin sets: listed from the .skin files of its folder, offered in the "&Skins" popup,
// and bound to its parts through the .skin reader.
#include "models/skin_sets.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "models/display.h"
#include "models/md3.h"
#include "models/model_hooks.h"

namespace {

const char skin_suffix[] = ".skin";
const char default_set[] = "default";

// The sets of the parts on display and the folder they were listed in.
struct SkinSetState {
    char dir[DISPLAY_PATH_MAX]; // the parts' folder; "" while no set is listed
    uint32_t parts;             // bits of the SkinSetParts on display
    SkinSetList list;
    int32_t in_use; // index into list of the set bound last, -1 for none
};

SkinSetState skin_sets = {"", 0, {}, -1};

struct ListContext {
    SkinSetList* list;
    uint32_t parts;
};

// Each listed file joins the set of its name, kept in name order; a name or file too long to
// hold is left out rather than cut into another one.
void add_skin_file(void* ctx, const char* file, bool is_folder) {
    ListContext* c = static_cast<ListContext*>(ctx);
    int32_t part = 0;
    SkinText name;
    if (is_folder || !skin_set_file_name(file, &part, &name)) return;
    if (!(c->parts & (1u << part)) || name.length >= SKIN_SET_NAME_MAX || std::strlen(file) >= SKIN_SET_FILE_MAX) return;
    char key[SKIN_SET_NAME_MAX];
    std::memcpy(key, name.start, name.length);
    key[name.length] = '\0';
    SkinSetList* list = c->list;
    int32_t at = 0;
    while (at < list->count && strcasecmp(list->sets[at].name, key) < 0) at++;
    if (at < list->count && strcasecmp(list->sets[at].name, key) == 0) {
        // The first file found for a part is kept when the folder holds it in two letter cases.
        if (!list->sets[at].files[part][0]) std::snprintf(list->sets[at].files[part], SKIN_SET_FILE_MAX, "%s", file);
        return;
    }
    if (at >= SKIN_SET_MAX) return;
    const int32_t kept = list->count < SKIN_SET_MAX ? list->count : SKIN_SET_MAX - 1; // the last drops off when full
    std::memmove(&list->sets[at + 1], &list->sets[at], static_cast<size_t>(kept - at) * sizeof(SkinSet));
    list->count = kept + 1;
    SkinSet* set = &list->sets[at];
    std::memset(set, 0, sizeof *set);
    std::snprintf(set->name, sizeof set->name, "%s", key);
    std::snprintf(set->files[part], SKIN_SET_FILE_MAX, "%s", file);
}

void check_set(int32_t index, bool checked) {
    if (index >= 0) hook_skin_set_menu_check(SKIN_SET_MENU_FIRST_ID + index, checked);
}

// Every part on display takes the set's file for it; a file the set lacks is named all the same,
// so that the reader's open error says which one is missing.
void bind_set(int32_t index) {
    const SkinSet& set = skin_sets.list.sets[index];
    for (int32_t p = 0; p < SKIN_PARTS; p++) {
        if (!(skin_sets.parts & (1u << p))) continue;
        char path[2 * DISPLAY_PATH_MAX];
        if (set.files[p][0]) std::snprintf(path, sizeof path, "%s/%s", skin_sets.dir, set.files[p]);
        else std::snprintf(path, sizeof path, "%s/%s%s%s", skin_sets.dir, skin_set_part_prefixes[p], set.name, skin_suffix);
        skin_file_load(path, skin_sets.dir);
    }
    check_set(skin_sets.in_use, false);
    skin_sets.in_use = index;
    check_set(index, true);
}

} // namespace

bool skin_sets_list(const char* dir, uint32_t parts, SkinSetList* out) {
    out->count = 0;
    ListContext ctx = {out, parts};
    return dir && file_list_folder(dir, add_skin_file, &ctx);
}

int32_t skin_sets_find(const SkinSetList* list, const char* name) {
    for (int32_t i = 0; i < list->count; i++)
        if (strcasecmp(list->sets[i].name, name) == 0) return i;
    return -1;
}

bool skin_sets_open(const char* dir, uint32_t parts) {
    skin_sets_reset();
    if (!dir || std::strlen(dir) >= sizeof skin_sets.dir) return false;
    if (!skin_sets_list(dir, parts, &skin_sets.list) || skin_sets.list.count == 0) return false;
    std::snprintf(skin_sets.dir, sizeof skin_sets.dir, "%s", dir);
    skin_sets.parts = parts;
    hook_skin_set_menu_create();
    for (int32_t i = 0; i < skin_sets.list.count; i++) hook_skin_set_menu_add(skin_sets.list.sets[i].name);
    int32_t chosen = skin_sets_find(&skin_sets.list, default_set);
    if (chosen < 0) {
        chosen = 0;
        log_printf("no %s skin set in %s: skin set %s instead\n", default_set, dir, skin_sets.list.sets[0].name);
    }
    bind_set(chosen);
    return true;
}

void skin_sets_pick(int32_t index) {
    if (index < 0 || index >= skin_sets.list.count || !skin_sets.dir[0]) return;
    log_error_reset(); // the skins of a set are opened: their failures are the view's line
    log_printf("\nskin set %s ....\n", skin_sets.list.sets[index].name);
    bind_set(index);
}

void skin_sets_reset() {
    if (skin_sets.dir[0]) hook_skin_set_menu_destroy();
    skin_sets.dir[0] = '\0';
    skin_sets.parts = 0;
    skin_sets.list.count = 0;
    skin_sets.in_use = -1;
}

int32_t skin_sets_in_use() { return skin_sets.in_use; }
