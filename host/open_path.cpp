// Opening whatever a path names, as the command line and a drop on the window do: a model file,
// a player folder, an archive (its chooser), or any of those inside an archive or a game folder.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/file.h"
#include "base/log.h"
#include "host/host.h"
#include "host/ui.h"
#include "models/md3.h"
#include "models/model_catalog.h"
#include "models/model_open.h"
#include "viewer/viewer_state.h"

namespace {

// Sorts a path by kind and hands it to the matching opener: archives first, then folders, then
// regular files. host_open_path and host_choose_in_archive call each other, since the item picked
// in an archive is joined to the archive's path and goes back through host_open_path. A null
// reason means success there, and for models and players that rests on model_on_display() once the
// loader has run.
enum { OPEN_PATH_MAX = 4096 };

bool has_extension(const char* path, const char* ext) {
    const size_t n = std::strlen(path), e = std::strlen(ext);
    // The length test comes first because path + n - e would otherwise point before the string.
    // For "a.pk3" and ".pk3", n is 5 and e is 4, so the comparison starts at index 1.
    return n >= e && strcasecmp(path + n - e, ext) == 0;
}

bool is_player_folder(const char* dir) {
    char path[OPEN_PATH_MAX];
    std::snprintf(path, sizeof path, "%s/lower.md3", dir);
    return file_is_regular(path);
}

} // namespace

bool host_archive_name(const char* path) {
    return has_extension(path, ".pk3") || has_extension(path, ".pak") || has_extension(path, ".zip");
}

bool host_choose_in_archive(const char* archive, const char** reason) {
    // Cleared up front so that a cancelled chooser leaves it null, which host_open_path takes as
    // success.
    if (reason) *reason = nullptr;
    ModelCatalog list;
    if (!model_catalog_of_archive(archive, &list)) {
        log_error("%s cannot be read as an archive", archive);
        if (reason) *reason = "not an archive it can read";
        return false;
    }
    int chosen = -1;
    const char* title = std::strrchr(archive, '/');
    title = title ? title + 1 : archive;
    // True when the pick opened; a cancelled chooser is no failure of the archive's.
    bool opened = false;
    if (list.count == 0) {
        log_error("%s holds no models", archive);
        if (reason) *reason = "the archive holds no models";
    } else if (plat_choose_item(viewer.main_window, title, list.items, list.count, &chosen) && chosen >= 0 &&
               chosen < list.count) {
        char path[OPEN_PATH_MAX];
        const int n = std::snprintf(path, sizeof path, "%s/%s", archive, list.items[chosen]);
        // A path cut short would name another file: such a pick opens nothing.
        if (n > 0 && n < static_cast<int>(sizeof path)) {
            // A picked "dir/" is passed on as "a.pk3/dir", without its closing slash.
            if (path[n - 1] == '/') path[n - 1] = '\0';
            const char* why = nullptr;
            opened = host_open_path(path, &why);
            if (!opened) log_error("%s cannot be opened: %s", path, why ? why : "");
            if (!opened && reason) *reason = "the model picked in it cannot be opened";
        } else {
            log_error("%s holds a name too long to open", archive);
            if (reason) *reason = "the path picked in it is too long";
        }
    } else {
        opened = true;
    }
    model_catalog_free(&list);
    return opened;
}

bool host_open_path(const char* path, const char** reason) {
    const char* why = nullptr;
    if (!path || !path[0]) {
        why = "no path";
    } else if (std::strlen(path) >= OPEN_PATH_MAX - 64) {
        why = "the path is too long";
    } else if (file_is_archive(path)) {
        // The result can be ignored because each failing branch sets why.
        host_choose_in_archive(path, &why);
    } else if (file_is_folder(path)) {
        if (is_player_folder(path)) {
            char dir[OPEN_PATH_MAX];
            std::snprintf(dir, sizeof dir, "%s", path);
            // Closing slashes must go before the search for the last one: "players/sarge//" then
            // gives the name "sarge", not an empty one. The n > 1 test keeps a bare "/" whole.
            size_t n = std::strlen(dir);
            while (n > 1 && dir[n - 1] == '/') dir[--n] = '\0';
            const char* name = std::strrchr(dir, '/');
            player_open_folder(name ? name + 1 : dir, dir);
            if (!model_on_display()) why = "its lower.md3 cannot be read";
        } else {
            why = "not a player folder (no lower.md3)";
        }
    } else if (file_is_regular(path)) {
        // file_is_archive has already said no, so the extension only selects a more fitting
        // reason.
        if (host_archive_name(path)) {
            why = "not an archive it can read";
        } else if (!model_catalog_is_model_name(path)) {
            why = "not a model (.mdl, .md2, .md3), player folder or archive";
        } else if (!file_can_open(path)) {
            why = "cannot be read";
        } else {
            open_model_file(path);
            if (!model_on_display()) why = "not a model it can read";
        }
    } else {
        why = "no such file or folder";
    }
    if (reason) *reason = why;
    return why == nullptr;
}
