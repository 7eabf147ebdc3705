// The host's side of what the models ask for: the dynamic popups at bar positions 3
// ("&Texture"), 4 ("Ta&gs"), 5 ("A&nimation") and 6 ("&Skins") that the loaders fill, one entry
// per skin, surface, tag, animation or skin set, and the open dialogs. The models reach them only through the hook
// table (models/model_hooks.h) that host_install_model_hooks fills. Every confirmed file dialog
// leaves the chosen file's folder as the current directory.
#pragma once

#include <cstdint>

#include "models/model_hooks.h"
#include "platform/platform.h"

// Hands the popups and the slots' dialogs below to the models.
void host_install_model_hooks();

void texture_menu_create();
void texture_menu_destroy();
int32_t texture_menu_add(const char* label); // returns the entry's command id
void tags_menu_create();
void tags_menu_destroy();
int32_t tags_menu_add(const char* label);

// The "A&nimation" popup at bar position 5: "&Play" (ANIM_MENU_PLAY_ID) first, then the model's
// animations with ids from ANIM_MENU_FIRST_ID in order of addition. While no model is shown
// the bar holds a plain item there.
void animation_menu_create();
void animation_menu_destroy();
int32_t animation_menu_add(const char* label);
void animation_menu_check(int32_t id, bool checked); // nothing while the popup is not shown

// The "&Skins" popup at bar position 6: a player's skin sets with ids from
// SKIN_SET_MENU_FIRST_ID in order of addition; a plain item while no player shows sets.
void skin_set_menu_create();
void skin_set_menu_destroy();
int32_t skin_set_menu_add(const char* label);
void skin_set_menu_check(int32_t id, bool checked); // nothing while the popup is not shown

void open_model_dialog();
void open_skin_dialog();
void open_player_dialog(); // the folder browser, then the player in the folder chosen
// The open that a key or command left in viewer.pending_open, run before the frame; cleared
// before the dialog opens, so a frame rendered while it is up does not open it again.
void host_run_pending_open();

// The file-open dialog with the viewer's settings (hide read-only, path and file must exist,
// first filter selected, owner the main window). True when confirmed; `path` then holds the full
// path (PLAT_PATH_MAX characters).
bool host_open_file(const char* title, const PlatFileFilter* filters, int filter_count, char* path);
// The folder browser. True when a folder was chosen.
bool host_browse_folder(const char* title, char* display_name, char* path);

enum { HOST_SKIN_FILTER_COUNT = 7 };
extern const PlatFileFilter host_skin_filters[HOST_SKIN_FILTER_COUNT]; // Open Skin's, also used by surface slots
