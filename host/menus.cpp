// The dynamic popups of the menu bar, "&Texture" at position 3, "Ta&gs" at 4, "A&nimation" at 5
// and "&Skins" at 6, which the model loaders fill with one entry per skin, surface, tag,
// animation or skin set.
#include "host/menus.h"

#include "viewer/viewer_state.h"

enum {
    TEXTURE_MENU_POSITION = 3, // on the menu bar
    TAGS_MENU_POSITION = 4,
    ANIMATION_MENU_POSITION = 5,
    SKIN_SET_MENU_POSITION = 6,
};

// One popup slot of the bar: where it sits, its label, and the ViewerState fields behind it.
struct DynamicMenu {
    int position;
    const char* label;
    int32_t first_id;
    PlatMenu** menu;  // null while the bar shows the plain item
    int32_t* next_id; // command id of the next entry
};

static DynamicMenu texture_popup = {TEXTURE_MENU_POSITION, "&Texture", TEXTURE_MENU_FIRST_ID, &viewer.texture_menu,
                                    &viewer.texture_menu_next_id};
static DynamicMenu tags_popup = {TAGS_MENU_POSITION, "Ta&gs", TAGS_MENU_FIRST_ID, &viewer.tags_menu,
                                 &viewer.tags_menu_next_id};

// A popup still standing from an earlier create is destroyed first, so none is left orphaned.
// Once the window is gone (main_menu null) only the popup itself is made and counted.
static void dynamic_menu_create(DynamicMenu* m) {
    plat_menu_destroy(*m->menu);
    PlatMenu* popup = plat_menu_create_popup();
    if (viewer.main_menu) plat_menu_modify_by_position(viewer.main_menu, m->position, popup, 0, m->label);
    *m->menu = popup;
    *m->next_id = m->first_id;
}

// The bar gets back a plain item with id 0; the id counter keeps its value, only a create
// starts it again. Destroying twice, or without a create, finds no popup and is harmless.
static void dynamic_menu_destroy(DynamicMenu* m) {
    plat_menu_destroy(*m->menu);
    *m->menu = nullptr;
    if (viewer.main_menu) plat_menu_modify_by_position(viewer.main_menu, m->position, nullptr, 0, m->label);
}

static int32_t dynamic_menu_add(DynamicMenu* m, const char* label) {
    int32_t id = *m->next_id;
    if (*m->menu) plat_menu_append(*m->menu, static_cast<uint16_t>(id), label);
    *m->next_id = id + 1;
    return id;
}

// Past the popup's last id an entry is not added; the caller gets the id all the same and never
// sees it picked.
static int32_t dynamic_menu_add_upto(DynamicMenu* m, int32_t last_id, const char* label) {
    if (*m->next_id > last_id) return *m->next_id;
    return dynamic_menu_add(m, label);
}
static void dynamic_menu_check(DynamicMenu* m, int32_t id, bool checked) {
    if (*m->menu) plat_menu_check(*m->menu, static_cast<uint16_t>(id), checked);
}
// Only a popup that is shown gives its place back; without one the bar is left as it is.
static void dynamic_menu_destroy_shown(DynamicMenu* m) {
    if (*m->menu) dynamic_menu_destroy(m);
}

// The Animation and Skins popups are the models' own business: their handles and counters stay here.
static PlatMenu* animation_menu;
static int32_t animation_menu_next_id;
static DynamicMenu animation_popup = {ANIMATION_MENU_POSITION, "A&nimation", ANIM_MENU_FIRST_ID, &animation_menu,
                                      &animation_menu_next_id};
static PlatMenu* skin_set_menu;
static int32_t skin_set_menu_next_id;
static DynamicMenu skin_set_popup = {SKIN_SET_MENU_POSITION, "&Skins", SKIN_SET_MENU_FIRST_ID, &skin_set_menu,
                                     &skin_set_menu_next_id};

void animation_menu_create() {
    dynamic_menu_create(&animation_popup);
    if (animation_menu) plat_menu_append(animation_menu, static_cast<uint16_t>(ANIM_MENU_PLAY_ID), "&Play");
}
void animation_menu_destroy() { dynamic_menu_destroy_shown(&animation_popup); }
int32_t animation_menu_add(const char* label) {
    return dynamic_menu_add_upto(&animation_popup, ANIM_MENU_LAST_ID, label);
}
void animation_menu_check(int32_t id, bool checked) { dynamic_menu_check(&animation_popup, id, checked); }

void skin_set_menu_create() { dynamic_menu_create(&skin_set_popup); }
void skin_set_menu_destroy() { dynamic_menu_destroy_shown(&skin_set_popup); }
int32_t skin_set_menu_add(const char* label) {
    return dynamic_menu_add_upto(&skin_set_popup, SKIN_SET_MENU_LAST_ID, label);
}
void skin_set_menu_check(int32_t id, bool checked) { dynamic_menu_check(&skin_set_popup, id, checked); }

void texture_menu_create() { dynamic_menu_create(&texture_popup); }
void texture_menu_destroy() { dynamic_menu_destroy(&texture_popup); }
int32_t texture_menu_add(const char* label) { return dynamic_menu_add(&texture_popup, label); }
void tags_menu_create() { dynamic_menu_create(&tags_popup); }
void tags_menu_destroy() { dynamic_menu_destroy(&tags_popup); }
int32_t tags_menu_add(const char* label) { return dynamic_menu_add(&tags_popup, label); }
