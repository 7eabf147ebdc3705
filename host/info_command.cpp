// The inspector's hooks as the viewer finds things today, and the `sorva --info` entry.
#include "host/info_command.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <strings.h>
#include <sys/stat.h>

#include "base/file.h"
#include "base/mem.h"
#include "formats/image_name.h"
#include "models/palette.h"
#include "textures/image_lookup.h"
#include "textures/shader_lookup.h"
#include "viewer/data_files.h"

namespace {

// The archive a path runs through, "" for one in the game folder; false for a plain path.
bool archive_root(const char* path, char* out, uint64_t size) {
    return file_game_root(path, out, static_cast<size_t>(size));
}

// The archive that supplied a path (the one that wins among its folder's, pak1 over pak0), named
// as the path names its folder; "" for a loose file.
void origin_of(const char* path, char* out, uint64_t size) {
    out[0] = 0;
    char origin[INSPECT_PATH_MAX], root[INSPECT_PATH_MAX];
    const bool through_archive = archive_root(path, root, sizeof root) && root[0];
    if (!file_origin(path, origin, sizeof origin) || !file_is_archive(origin)) {
        // A folder inside an archive has no one archive that supplied it: the one it is named through.
        if (through_archive) std::snprintf(out, static_cast<size_t>(size), "%s", root);
        return;
    }
    const char* origin_name = std::strrchr(origin, '/');
    origin_name = origin_name ? origin_name + 1 : origin;
    if (through_archive) {
        const char* root_name = std::strrchr(root, '/');
        const int folder = root_name ? static_cast<int>(root_name + 1 - root) : 0;
        std::snprintf(out, static_cast<size_t>(size), "%.*s%s", folder, root, origin_name);
        return;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", origin);
}

// As the viewer looks a name up: a shader of the game's scripts first (reported with its script
// and the image it leads to), else an image file.
void resolve(void*, const char* model_path, const char* name, uint64_t length, InspectLookup* out) {
    char folder[INSPECT_PATH_MAX];
    image_name_folder_of(model_path, folder, sizeof folder);
    if (shader_lookup_script(folder, name, length, out->path, sizeof out->path)) {
        out->kind = INSPECT_SHADER;
        origin_of(out->path, out->archive, sizeof out->archive);
        if (image_lookup_find(folder, name, length, out->image, sizeof out->image))
            origin_of(out->image, out->image_archive, sizeof out->image_archive);
        else
            out->image[0] = 0;
        return;
    }
    if (!image_lookup_find(folder, name, length, out->path, sizeof out->path)) return;
    out->kind = INSPECT_IMAGE;
    origin_of(out->path, out->archive, sizeof out->archive);
}

bool archive_of(void*, const char* path, char* out, uint64_t size) {
    origin_of(path, out, size);
    return out[0] != 0;
}

bool game_path(void*, const char* path, char* out, uint64_t size) {
    char root[INSPECT_PATH_MAX];
    const char* inner = nullptr;
    struct stat st;
    if (archive_root(path, root, sizeof root)) {
        // Through an archive: what follows it. In the game folder: the path as it was given,
        // unless it names a file here (the file layer reads those first).
        const size_t n = std::strlen(root);
        inner = path + n;
        while (*inner == '/') inner++;
        if (!root[0] && (path[0] == '/' || lstat(path, &st) == 0)) inner = nullptr;
    }
    if (!inner) {
        // A loose file: from the last folder named models/ (any case) on.
        for (const char* p = path; *p; p++)
            if ((p == path || p[-1] == '/') && strncasecmp(p, "models/", 7) == 0) inner = p;
    }
    if (!inner) return false;
    return std::snprintf(out, static_cast<size_t>(size), "%s", inner) < static_cast<int>(size);
}

// While a run of --info lasts, each model folder's game palette is looked for once: the search
// lists the folders from the model's up to its game's, the same for every MDL of the folder.
bool palette_remember = false;
std::unordered_map<std::string, std::string> palette_of_folder; // model folder -> its game's palette, "" none

bool game_palette(const char* model_path, char* out, uint64_t size) {
    if (!palette_remember) return palette_find_game(model_path, out, size);
    char folder[INSPECT_PATH_MAX];
    image_name_folder_of(model_path ? model_path : "", folder, sizeof folder);
    auto at = palette_of_folder.find(folder);
    if (at == palette_of_folder.end()) {
        const bool found = palette_find_game(model_path, out, size);
        at = palette_of_folder.emplace(folder, found ? out : "").first;
    }
    return !at->second.empty() && std::snprintf(out, static_cast<size_t>(size), "%s", at->second.c_str()) <
                                      static_cast<int>(size);
}

// As the viewer takes it: the model's own game's gfx/palette.lmp (loose, in the game's archives,
// or in the --game folders), else the one start-up reads (the working folder's palette.lmp, else
// the installed one).
bool palette(void*, const char* model_path, char* out, uint64_t size) {
    const size_t n = static_cast<size_t>(size);
    if (game_palette(model_path, out, size)) return true;
    char found[INSPECT_PATH_MAX];
    const char* path = data_file_path("palette.lmp", found, sizeof found);
    // The name itself comes back for the working folder's file, and when there is none at all.
    if (path == found || file_is_regular(path)) return std::snprintf(out, n, "%s", path) < static_cast<int>(n);
    out[0] = 0;
    return false;
}

} // namespace

// Each --game over the ones before it, as the viewer takes them.
static bool add_game(const char* dir) { return file_add_game(dir); }

InspectHooks info_default_hooks() { return InspectHooks{nullptr, resolve, archive_of, game_path, palette}; }

int info_main(int argc, char** argv) {
    // One model after another, each read whole, parsed and freed: memory handed back is kept for
    // the next file rather than returned to the system and faulted in afresh.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(MEM_MAX_ALLOCATION));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(MEM_MAX_ALLOCATION));
    const InspectHooks hooks = info_default_hooks();
    image_lookup_remember_listings(true);
    palette_remember = true;
    file_clear_games();
    const int code = inspect_main(argc, argv, &hooks, add_game, stdout, stderr);
    image_lookup_remember_listings(false);
    palette_remember = false;
    palette_of_folder.clear();
    return code;
}
