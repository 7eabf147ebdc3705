// The menu bar of the main window: three popups, the four placeholders of the dynamic popups,
// and the right-justified "&Option" popup and "&About" item.
#include "resources/resources.h"

// Describes the whole menu bar as one flat list in which order alone gives the nesting: a popup
// row opens a menu, the item rows after it belong to it, and an end row closes it. Rows outside
// such a pair sit on the bar itself, so the bar counts Files as 0, Option as 7 and About as 8. A
// popup added before the placeholders would shift their positions. The placeholders share one
// command id, so position, not id, tells them apart.
static const PlatMenuTemplateItem main_menu_items[] = {
    {PLAT_MENU_POPUP, 0, 0, "&Files"},
    {PLAT_MENU_ITEM, 0, CMD_OPEN_MODEL, "Open &Model"},
    {PLAT_MENU_ITEM, 0, CMD_OPEN_SKIN, "Open &Skin"},
    {PLAT_MENU_ITEM, 0, CMD_OPEN_PLAYER, "Open &Q3Player"},
    {PLAT_MENU_ITEM, 0, CMD_SAVE_SCREENSHOT, "Save &Screenshot..."},
    {PLAT_MENU_ITEM, 0, CMD_MODEL_INFO, "Model &Info"},
    {PLAT_MENU_ITEM, 0, CMD_EXIT, "e&Xit"},
    {PLAT_MENU_END, 0, 0, nullptr},

    {PLAT_MENU_POPUP, 0, 0, "&View"},
    {PLAT_MENU_ITEM, 0, CMD_BLEND, "&Bland"},
    {PLAT_MENU_ITEM, 0, CMD_TEXT, "&Text"},
    {PLAT_MENU_ITEM, 0, CMD_CULL_FACE, "&Cull-Face"},
    {PLAT_MENU_ITEM, 0, CMD_WIREFRAME, "&Wire-Frame"},
    {PLAT_MENU_ITEM, 0, CMD_EFFECTS, "Shader &Effects"},
    {PLAT_MENU_ITEM, 0, CMD_FIT, "&Fit"},
    {PLAT_MENU_ITEM, 0, CMD_FIT_ON_OPEN, "Fit on &Open"},
    {PLAT_MENU_END, 0, 0, nullptr},

    {PLAT_MENU_POPUP, 0, 0, "&Control"},
    {PLAT_MENU_ITEM, 0, CMD_RESET_MOTION, "Rest &Movement"},
    {PLAT_MENU_ITEM, 0, CMD_RESET_FRAMES, "&Rest Frames"},
    {PLAT_MENU_ITEM, 0, CMD_NEXT_FRAME, "&Next Frame"},
    {PLAT_MENU_ITEM, 0, CMD_PREV_FRAME, "&Prev Frame"},
    {PLAT_MENU_END, 0, 0, nullptr},

    // Positions 3 to 6: the model loaders put their popups here (host/menus.cpp).
    {PLAT_MENU_ITEM, 0, CMD_PLACEHOLDER, "&Texture"},
    {PLAT_MENU_ITEM, 0, CMD_PLACEHOLDER, "Ta&gs"},
    {PLAT_MENU_ITEM, 0, CMD_PLACEHOLDER, "A&nimation"},
    {PLAT_MENU_ITEM, 0, CMD_PLACEHOLDER, "&Skins"},

    {PLAT_MENU_POPUP, PLAT_MENU_RIGHTJUSTIFY, 0, "&Option"},
    {PLAT_MENU_ITEM, 0, CMD_BACKGROUND_COLOR, "&Background Color"},
    {PLAT_MENU_ITEM, 0, CMD_WIRE_COLOR, "&WireFrame Color"},
    {PLAT_MENU_END, 0, 0, nullptr},

    {PLAT_MENU_ITEM, PLAT_MENU_RIGHTJUSTIFY, CMD_ABOUT, "&About"},
};

// The count takes in end rows too, 32 in all; the list finishes on a plain item, so no end row
// marks its end. The header's extern declaration gives this const external linkage.
const PlatMenuTemplate resource_main_menu = {main_menu_items,
                                             static_cast<int>(sizeof main_menu_items / sizeof main_menu_items[0])};
