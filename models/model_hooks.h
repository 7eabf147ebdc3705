// What the models need of whoever shows them: the dynamic popups ("&Texture", "Ta&gs",
// "A&nimation", "&Skins") and the file dialogs of the surface and tag slots. The host fills the table at
// start-up; a program without menus (the thumbnailer) or a test leaves entries null or hands in
// recording ones. A null entry does nothing: a popup that is not there, a dialog cancelled.
#pragma once

#include <cstdint>

// The "A&nimation" popup: "&Play" (ANIM_MENU_PLAY_ID) first, then the model's animations with
// ids from ANIM_MENU_FIRST_ID in order of addition.
enum : int32_t { ANIM_MENU_PLAY_ID = 10017, ANIM_MENU_FIRST_ID = 50000, ANIM_MENU_LAST_ID = 59999 };
// The "&Skins" popup: a player's skin sets by name, ids from SKIN_SET_MENU_FIRST_ID in order of
// addition, one for each of at most SKIN_SET_MAX sets (models/skin_sets.h).
enum : int32_t { SKIN_SET_MENU_FIRST_ID = 60000, SKIN_SET_MENU_LAST_ID = 60063 };

struct ModelHooks {
    // "&Texture" (entry ids from TEXTURE_MENU_FIRST_ID) and "Ta&gs" (from TAGS_MENU_FIRST_ID):
    // a create starts the entries again; an entry's id is the popup's first id plus the number
    // of entries added before it since the create.
    void (*texture_menu_create)();
    void (*texture_menu_destroy)();
    void (*texture_menu_add)(const char* label);
    void (*tags_menu_create)();
    void (*tags_menu_destroy)();
    void (*tags_menu_add)(const char* label);
    void (*animation_menu_create)();
    void (*animation_menu_destroy)();
    void (*animation_menu_add)(const char* label);
    void (*animation_menu_check)(int32_t id, bool checked);
    void (*skin_set_menu_create)();
    void (*skin_set_menu_destroy)();
    void (*skin_set_menu_add)(const char* label);
    void (*skin_set_menu_check)(int32_t id, bool checked);
    // The file dialogs: an image or .skin file for a surface ("Open Skin"), an MD3 model for a
    // tag ("Open Model"). True when a file was chosen; path (DISPLAY_PATH_MAX characters) then
    // holds its full path.
    bool (*choose_image)(char* path);
    bool (*choose_md3)(char* path);
};

extern ModelHooks model_hooks; // all null until the host fills it

// The calls the models make, each a no-op (or a cancelled dialog) while its hook is null.
void hook_texture_menu_create();
void hook_texture_menu_destroy();
void hook_texture_menu_add(const char* label);
void hook_tags_menu_create();
void hook_tags_menu_destroy();
void hook_tags_menu_add(const char* label);
void hook_animation_menu_create();
void hook_animation_menu_destroy();
void hook_animation_menu_add(const char* label);
void hook_animation_menu_check(int32_t id, bool checked);
void hook_skin_set_menu_create();
void hook_skin_set_menu_destroy();
void hook_skin_set_menu_add(const char* label);
void hook_skin_set_menu_check(int32_t id, bool checked);
bool hook_choose_image(char* path);
bool hook_choose_md3(char* path);
