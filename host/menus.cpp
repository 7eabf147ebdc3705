// The two dynamic popups of the menu bar, "&Texture" at position 3 and "Ta&gs" at position 4,
// which the model loaders fill with one entry per skin, surface or tag.
#include "host/menus.h"

#include "viewer/viewer_state.h"

enum {
    TEXTURE_MENU_POSITION = 3, // on the menu bar
    TAGS_MENU_POSITION = 4,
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

void texture_menu_create() { dynamic_menu_create(&texture_popup); }
void texture_menu_destroy() { dynamic_menu_destroy(&texture_popup); }
int32_t texture_menu_add(const char* label) { return dynamic_menu_add(&texture_popup, label); }
void tags_menu_create() { dynamic_menu_create(&tags_popup); }
void tags_menu_destroy() { dynamic_menu_destroy(&tags_popup); }
int32_t tags_menu_add(const char* label) { return dynamic_menu_add(&tags_popup, label); }
