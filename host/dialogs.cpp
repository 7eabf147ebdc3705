// The Open Model, Open Skin and player dialogs, and the file dialogs the MD3 slots borrow
// through the models' hooks.
#include "host/ui.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "formats/image_name.h"
#include "host/host.h"
#include "models/display.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "textures/image_lookup.h"
#include "textures/texture.h"
#include "viewer/viewer_state.h"

static const PlatFileFilter model_filters[] = {
    {"Quake Model (*.mdl;*.md2;*.md3)", "*.mdl;*.md2;*.md3"},
    {"Quake 1 MDL file (*.mdl)", "*.mdl"},
    {"Quake 2 MD2 file (*.md2)", "*.md2"},
    {"Quake 3 MD3 file (*.md3)", "*.md3"},
    {"Quake archives (*.pk3 *.pak *.zip)", "*.pk3;*.pak;*.zip"},
};

const PlatFileFilter host_skin_filters[HOST_SKIN_FILTER_COUNT] = {
    {"Skin File (*.bmp;*.pcx;*.tga;*.jpg;*.png;*.skin)", "*.bmp;*.pcx;*.tga;*.jpg;*.png;*.skin"},
    {"BMP file (*.bmp)", "*.bmp"},
    {"PCX file (*.pcx)", "*.pcx"},
    {"TGA file (*.tga)", "*.tga"},
    {"JPEG file (*.jpg)", "*.jpg"},
    {"PNG file (*.png)", "*.png"},
    {"Q3 Skin file (*.skin)", "*.skin"},
};

// Without a no-change-directory flag: a confirmed file's folder becomes the current directory,
// where the MD2 reader then finds "skin.pcx" and the next dialog starts.
static const uint32_t open_flags = PLAT_OFN_HIDEREADONLY | PLAT_OFN_PATHMUSTEXIST | PLAT_OFN_FILEMUSTEXIST;

// Where the open dialogs start: the folder of the model on display (a player's own folder), or
// the nearest folder above it that lies on disk when it is inside an archive or the game; null,
// the working folder, when nothing is on display or no such folder is found.
static const char* dialog_start_folder() {
    static char folder[PLAT_PATH_MAX];
    if (!model_on_display()) return nullptr;
    const char* path = display.model_path;
    if (display.model_kind == MODEL_MD3 && display.md3_root && display.md3_root->path) path = display.md3_root->path;
    image_name_folder_of(path, folder, sizeof folder);
    char root[PLAT_PATH_MAX];
    while (folder[0] && !(file_is_folder(folder) && !file_game_root(folder, root, sizeof root))) {
        char above[PLAT_PATH_MAX];
        if (!image_name_parent(folder, above, sizeof above)) return nullptr;
        snprintf(folder, sizeof folder, "%s", above);
    }
    return folder[0] ? folder : nullptr;
}

// `file` and `file_title` are PLAT_PATH_MAX characters each; `file` comes back with the full path.
static bool run_open_dialog(const char* title, const PlatFileFilter* filters, int filter_count, char* file,
                            char* file_title) {
    PlatOpenFileName ofn = {};
    ofn.owner = viewer.main_window;
    ofn.filters = filters;
    ofn.filter_count = filter_count;
    ofn.filter_index = 1;
    ofn.file = file;
    ofn.file_title = file_title;
    ofn.initial_dir = dialog_start_folder();
    ofn.title = title;
    ofn.flags = open_flags;
    file[0] = '\0';
    if (!plat_open_file_dialog(&ofn)) return false;
    file[PLAT_PATH_MAX - 1] = '\0';
    return true;
}

bool host_open_file(const char* title, const PlatFileFilter* filters, int filter_count, char* path) {
    static char file_title[PLAT_PATH_MAX];
    return run_open_dialog(title, filters, filter_count, path, file_title);
}

// A player folder typed as an archive opens that archive's chooser instead.
bool host_browse_folder(const char* title, char* display_name, char* path) {
    if (!plat_browse_folder(viewer.main_window, title, display_name, path, dialog_start_folder())) return false;
    if (!file_is_archive(path)) return true;
    host_choose_in_archive(path);
    return false;
}

void open_model_dialog() {
    static char file[PLAT_PATH_MAX];
    static char file_title[PLAT_PATH_MAX];
    if (!run_open_dialog("Open Model", model_filters, static_cast<int>(sizeof model_filters / sizeof model_filters[0]),
                         file, file_title))
        return;

    // An archive opens its chooser; a model inside one opens through it. A file named as an
    // archive that is none is refused, and the model on display stays.
    log_error_reset();
    if (file_is_archive(file)) {
        host_choose_in_archive(file);
        return;
    }
    if (host_archive_name(file)) {
        log_error("%s cannot be read as an archive", file);
        return;
    }
    open_model_file(file);
}

void open_skin_dialog() {
    static char file[PLAT_PATH_MAX];
    static char file_title[PLAT_PATH_MAX];
    if (!run_open_dialog("Open Skin", host_skin_filters, HOST_SKIN_FILTER_COUNT, file, file_title)) return;
    log_error_reset();

    snprintf(display.skin_path, sizeof display.skin_path, "%s", file);
    const char* path = display.skin_path;
    // By the file's own extension, whatever its letter case: "SKIN.TGA" is a Targa image.
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(slash ? slash : path, '.');
    if (dot && image_name_equal_nocase(dot, ".skin"))
        skin_file_load(path, nullptr);
    else
        image_load_file(&display.main_texture, path);
}

void open_player_dialog() {
    char display_name[PLAT_PATH_MAX] = "";
    char dir[PLAT_PATH_MAX] = "";
    if (!host_browse_folder("Select a directory to q3_player:", display_name, dir)) return;
    player_open_folder(display_name, dir);
}

void host_run_pending_open() {
    switch (viewer.pending_open) {
    case OPEN_MODEL:
        viewer.pending_open = OPEN_NONE;
        open_model_dialog();
        break;
    case OPEN_SKIN:
        viewer.pending_open = OPEN_NONE;
        open_skin_dialog();
        break;
    case OPEN_PLAYER:
        viewer.pending_open = OPEN_NONE;
        open_player_dialog();
        break;
    default: break;
    }
}

static const PlatFileFilter md3_model_filters[1] = {
    {"Quake 3 MD3 file (*.md3)", "*.md3"},
};

static bool choose_image(char* path) {
    return host_open_file("Open Skin", host_skin_filters, HOST_SKIN_FILTER_COUNT, path);
}
static bool choose_md3(char* path) { return host_open_file("Open Model", md3_model_filters, 1, path); }

void host_install_model_hooks() {
    model_hooks.texture_menu_create = texture_menu_create;
    model_hooks.texture_menu_destroy = texture_menu_destroy;
    model_hooks.texture_menu_add = [](const char* label) { texture_menu_add(label); };
    model_hooks.tags_menu_create = tags_menu_create;
    model_hooks.tags_menu_destroy = tags_menu_destroy;
    model_hooks.tags_menu_add = [](const char* label) { tags_menu_add(label); };
    model_hooks.animation_menu_create = animation_menu_create;
    model_hooks.animation_menu_destroy = animation_menu_destroy;
    model_hooks.animation_menu_add = [](const char* label) { animation_menu_add(label); };
    model_hooks.animation_menu_check = animation_menu_check;
    model_hooks.skin_set_menu_create = skin_set_menu_create;
    model_hooks.skin_set_menu_destroy = skin_set_menu_destroy;
    model_hooks.skin_set_menu_add = [](const char* label) { skin_set_menu_add(label); };
    model_hooks.skin_set_menu_check = skin_set_menu_check;
    model_hooks.choose_image = choose_image;
    model_hooks.choose_md3 = choose_md3;
}
