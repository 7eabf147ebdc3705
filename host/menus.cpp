// The two dynamic popups of the menu bar, "&Texture" at position 3 and "Ta&gs" at position 4,
// which the model loaders fill with one entry per skin, surface or tag.
#include "host/menus.h"

#include "viewer/viewer_state.h"

enum {
    TEXTURE_MENU_POSITION = 3, // on the menu bar
    TAGS_MENU_POSITION = 4,
    ANIMATION_MENU_POSITION = 5,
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

// The Animation popup is the model's own business, so its handle and counter stay here.
static PlatMenu* animation_menu;
static int32_t animation_menu_next_id;
static DynamicMenu animation_popup = {ANIMATION_MENU_POSITION, "A&nimation", ANIM_MENU_FIRST_ID, &animation_menu,
                                      &animation_menu_next_id};

void animation_menu_create() {
    dynamic_menu_create(&animation_popup);
    if (animation_menu) plat_menu_append(animation_menu, static_cast<uint16_t>(ANIM_MENU_PLAY_ID), "&Play");
}
void animation_menu_destroy() {
    if (animation_menu) dynamic_menu_destroy(&animation_popup);
}
// Past the last id an entry is not added; the caller gets the id all the same and never sees it picked.
int32_t animation_menu_add(const char* label) {
    if (animation_menu_next_id > ANIM_MENU_LAST_ID) return animation_menu_next_id;
    return dynamic_menu_add(&animation_popup, label);
}
void animation_menu_check(int32_t id, bool checked) {
    if (animation_menu) plat_menu_check(animation_menu, static_cast<uint16_t>(id), checked);
}

void texture_menu_create() { dynamic_menu_create(&texture_popup); }
void texture_menu_destroy() { dynamic_menu_destroy(&texture_popup); }
int32_t texture_menu_add(const char* label) { return dynamic_menu_add(&texture_popup, label); }
void tags_menu_create() { dynamic_menu_create(&tags_popup); }
void tags_menu_destroy() { dynamic_menu_destroy(&tags_popup); }
int32_t tags_menu_add(const char* label) { return dynamic_menu_add(&tags_popup, label); }
