// The headless menus: an in-memory model of menu bars and popups that tests read back.
#include <memory>
#include <vector>

#include "platform/headless/headless.h"

struct PlatMenu {
    std::vector<HeadlessMenuItem> items; // position 0 first
    bool alive;                          // false once destroyed; the record itself lives on
};

// Every menu ever made, so a destroyed menu's pointer stays safe to pass back in.
static std::vector<std::unique_ptr<PlatMenu>> hl_menus;

static PlatMenu* hl_menu_new() {
    auto menu = std::make_unique<PlatMenu>();
    menu->alive = true;
    PlatMenu* m = menu.get();
    hl_menus.push_back(std::move(menu));
    return m;
}

static bool hl_menu_live(PlatMenu* menu) { return menu && menu->alive; }

PlatMenu* plat_menu_load(const PlatMenuTemplate* tmpl) {
    if (!tmpl || !tmpl->items || tmpl->count < 0) return nullptr;
    PlatMenu* bar = hl_menu_new();
    std::vector<PlatMenu*> open = {bar}; // innermost popup last
    for (int i = 0; i < tmpl->count; i++) {
        const PlatMenuTemplateItem& row = tmpl->items[i];
        PlatMenu* into = open.back();
        if (row.kind == PLAT_MENU_END) {
            if (open.size() > 1) open.pop_back(); // a stray END at the top level closes nothing
        } else if (row.kind == PLAT_MENU_POPUP) {
            PlatMenu* popup = hl_menu_new();
            into->items.push_back({row.label ? row.label : "", 0, false, popup, row.flags});
            open.push_back(popup);
        } else {
            into->items.push_back({row.label ? row.label : "", row.id, false, nullptr, row.flags});
        }
    }
    return bar;
}

PlatMenu* plat_menu_create_popup() { return hl_menu_new(); }

// Destroying a menu destroys the popups it holds, as the desktop does.
void plat_menu_destroy(PlatMenu* menu) {
    if (!hl_menu_live(menu)) return;
    menu->alive = false;
    for (HeadlessMenuItem& item : menu->items) plat_menu_destroy(item.popup);
}

bool plat_menu_modify_by_position(PlatMenu* menu, int position, PlatMenu* popup, uint16_t id, const char* label) {
    if (!hl_menu_live(menu) || position < 0 || position >= static_cast<int>(menu->items.size())) return false;
    HeadlessMenuItem& item = menu->items[position];
    // Replacing an entry that opens a popup frees that popup, as on the desktop.
    if (item.popup && item.popup != popup) plat_menu_destroy(item.popup);
    item.label = label ? label : "";
    item.popup = popup;
    item.id = popup ? 0 : id;
    item.checked = false;
    return true; // flags (the right-justified place) stay with the position
}

bool plat_menu_append(PlatMenu* menu, uint16_t id, const char* label) {
    if (!hl_menu_live(menu)) return false;
    menu->items.push_back({label ? label : "", id, false, nullptr, 0});
    return true;
}

static HeadlessMenuItem* hl_menu_find(PlatMenu* menu, uint16_t id) {
    if (!hl_menu_live(menu)) return nullptr;
    for (HeadlessMenuItem& item : menu->items) {
        if (item.popup) {
            if (HeadlessMenuItem* found = hl_menu_find(item.popup, id)) return found;
        } else if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

bool plat_menu_check(PlatMenu* menu, uint16_t id, bool checked) {
    HeadlessMenuItem* item = hl_menu_find(menu, id);
    if (!item) return false;
    item->checked = checked;
    return true;
}

int headless_menu_count(PlatMenu* menu) { return menu ? static_cast<int>(menu->items.size()) : 0; }

HeadlessMenuItem headless_menu_item(PlatMenu* menu, int position) {
    if (!menu || position < 0 || position >= static_cast<int>(menu->items.size())) return {"", 0, false, nullptr, 0};
    return menu->items[position];
}

bool headless_menu_is_checked(PlatMenu* menu, uint16_t id) {
    HeadlessMenuItem* item = hl_menu_find(menu, id);
    return item && item->checked;
}

bool headless_menu_alive(PlatMenu* menu) { return hl_menu_live(menu); }

int headless_menus_alive() {
    int n = 0;
    for (auto& m : hl_menus) n += m->alive ? 1 : 0;
    return n;
}
