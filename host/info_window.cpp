// "Model &Info" and I: the inspector's report of the model or player on display, the very text
// `sorva --info` prints for it, in a window of its own beside the view.
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "host/host_internal.h"
#include "host/info_command.h"
#include "models/display.h"
#include "models/model_open.h"
#include "textures/image_lookup.h"
#include "viewer/viewer_state.h"

static bool info_requested = false; // asked for since the loop last served it

static const char info_title[] = "Model Info";
static const char info_nothing[] =
    "Nothing is on display.\n\nOpen a model (M), a Quake 3 player (D) or an archive, then ask again (I).\n";

void host_request_info() { info_requested = true; }

// The folder of the player on display as `sorva --info` names it: without the separators it
// ends with. False for a model opened alone.
static bool info_player_folder(char* out, size_t size) {
    if (display.model_kind != MODEL_MD3 || !display.player_dir[0]) return false;
    size_t end = std::strlen(display.player_dir);
    while (end > 1 && display.player_dir[end - 1] == '/') end--;
    if (end >= size) return false;
    std::memcpy(out, display.player_dir, end);
    out[end] = '\0';
    return true;
}

void host_serve_info() {
    if (!info_requested) return;
    info_requested = false;
    if (!model_on_display()) {
        plat_show_text(viewer.main_window, info_title, info_nothing);
        return;
    }
    char folder[DISPLAY_PATH_MAX];
    const bool player = info_player_folder(folder, sizeof folder);
    const InspectHooks hooks = info_default_hooks();
    InspectReport report;
    // As for `sorva --info`: the files do not change while the report is built.
    image_lookup_remember_listings(true);
    if (player)
        inspect_player_folder(folder, &hooks, &report);
    else
        inspect_model_file(display.model_path, &hooks, &report);
    image_lookup_remember_listings(false);
    InspectText text{};
    inspect_write_text(&report, &text);
    inspect_report_free(&report);
    if (text.failed) log_error("model info of %s is cut short: out of memory", player ? folder : display.model_path);
    plat_show_text(viewer.main_window, info_title, text.data ? text.data : "");
    inspect_text_free(&text);
}
