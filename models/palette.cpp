// Choosing an MDL's palette: its game's gfx/palette.lmp by game path from the model's folder up
// to the game's folder (the first that holds archives, progs/, gfx/ or maps/), else the one
// start-up read.
#include "models/palette.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "formats/image_name.h"
#include "models/display.h"
#include "textures/image_lookup.h"

namespace {

uint8_t startup_palette[PALETTE_BYTES]; // start-up's palette, valid while startup_kept
int32_t startup_source = PALETTE_NONE;  // where it came from
bool startup_kept = false;
bool holds_game = false; // display.palette holds a game's palette, not start-up's

const char game_palette[] = "gfx/palette.lmp";

// What a folder's listing tells: its first archive (any one: a path through it reaches all of
// the folder's archives), and whether it looks like a Quake game's folder.
struct FolderLook {
    const char* folder;
    char archive[IMAGE_PATH_MAX]; // "" until one is found
    bool game;                    // it holds an archive, progs/, gfx/ or maps/
};

void look_entry(void* ctx, const char* name, bool is_folder) {
    FolderLook* a = static_cast<FolderLook*>(ctx);
    if (is_folder) {
        if (image_name_equal_nocase(name, "progs") || image_name_equal_nocase(name, "gfx") ||
            image_name_equal_nocase(name, "maps"))
            a->game = true;
        return;
    }
    if (a->archive[0] || (!image_name_ends_nocase(name, ".pak") && !image_name_ends_nocase(name, ".pk3") &&
                          !image_name_ends_nocase(name, ".zip")))
        return;
    char path[IMAGE_PATH_MAX];
    if (image_name_join(a->folder, name, path, sizeof path) && file_is_archive(path)) {
        std::memcpy(a->archive, path, sizeof path);
        a->game = true;
    }
}

// gfx/palette.lmp of dir: loose, else through the archives of dir when dir is a plain folder.
// *game_folder tells whether dir is a plain folder that looks like a game's, where the search ends.
bool palette_in(const char* dir, char* out, uint64_t out_size, bool* game_folder) {
    *game_folder = false;
    if (image_name_join(dir, game_palette, out, out_size) && file_is_regular(out)) return true;
    char root[IMAGE_PATH_MAX];
    // Inside an archive the path above already reached every archive of its folder.
    if (file_game_root(dir, root, sizeof root) && root[0]) return false;
    FolderLook look{dir[0] ? dir : ".", "", false};
    if (!file_list_folder(look.folder, look_entry, &look)) return false;
    *game_folder = look.game;
    return look.archive[0] && image_name_join(look.archive, game_palette, out, out_size) && file_is_regular(out);
}

bool read_palette(const char* path, uint8_t* palette) {
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) return false;
    std::memset(palette, 0, PALETTE_BYTES);
    std::memcpy(palette, file.data, static_cast<size_t>(file.size < PALETTE_BYTES ? file.size : uint64_t{PALETTE_BYTES}));
    file_data_free(&file);
    return true;
}

} // namespace

void palette_keep_startup(const uint8_t* bytes, uint64_t size, int32_t source) {
    std::memset(startup_palette, 0, sizeof startup_palette);
    if (bytes) std::memcpy(startup_palette, bytes, static_cast<size_t>(size < PALETTE_BYTES ? size : uint64_t{PALETTE_BYTES}));
    startup_source = source;
    startup_kept = true;
}

bool palette_find_game(const char* model_path, char* out, uint64_t out_size) {
    if (!out || out_size == 0) return false;
    out[0] = 0;
    if (!model_path) return false;
    char dir[IMAGE_PATH_MAX], up[IMAGE_PATH_MAX];
    image_name_folder_of(model_path, dir, sizeof dir);
    for (;;) {
        bool game_folder = false;
        if (palette_in(dir, out, out_size, &game_folder)) return true;
        // The game's folder ends the search: what lies above it is no part of the game.
        if (game_folder || !image_name_parent(dir, up, sizeof up)) break;
        std::memcpy(dir, up, sizeof dir);
    }
    // The game folder set for the run: a relative path is one of its game paths.
    char root[8];
    if (file_game_root(".", root, sizeof root) && root[0] == 0 && image_name_join("", game_palette, out, out_size) &&
        file_is_regular(out))
        return true;
    out[0] = 0;
    return false;
}

int32_t palette_choose_for(const char* model_path) {
    char path[IMAGE_PATH_MAX];
    if (display.palette && palette_find_game(model_path, path, sizeof path) && read_palette(path, display.palette)) {
        holds_game = true;
        log_printf("palette: %s\n", path);
        return PALETTE_GAME;
    }
    if (!startup_kept || !display.palette) return PALETTE_NONE;
    // Start-up's palette back after another game's.
    if (holds_game) std::memcpy(display.palette, startup_palette, PALETTE_BYTES);
    holds_game = false;
    if (startup_source == PALETTE_WORKING_FOLDER) {
        log_printf("palette: palette.lmp of the working folder\n");
    } else {
        log_notice("The colours are not the game's: no gfx/palette.lmp in its game, %s",
                   startup_source == PALETTE_INSTALLED ? "so the installed palette is used" : "nor any other palette");
    }
    return startup_source;
}
