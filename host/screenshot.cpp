// "Save &Screenshot..." and F12: once the frame asked for has been read back, the save dialog
// runs between frames (never inside a paint) and the picture is written where the user says.
#include "host/host_internal.h"
#include "viewer/screenshot.h"
#include "viewer/viewer_state.h"

static const PlatFileFilter screenshot_filters[] = {
    {"PNG image (*.png)", "*.png"},
};

void host_serve_screenshot() {
    if (!screenshot_waiting()) return;
    static char file[PLAT_PATH_MAX];
    static char file_title[PLAT_PATH_MAX];
    screenshot_proposed_name(file, sizeof file);
    PlatOpenFileName ofn = {};
    ofn.owner = viewer.main_window;
    ofn.filters = screenshot_filters;
    ofn.filter_count = static_cast<int>(sizeof screenshot_filters / sizeof screenshot_filters[0]);
    ofn.filter_index = 1;
    ofn.file = file;
    ofn.file_title = file_title;
    ofn.initial_dir = nullptr; // the current directory: the folder of the model last opened
    ofn.title = "Save Screenshot";
    ofn.flags = uint32_t{PLAT_OFN_OVERWRITEPROMPT} | uint32_t{PLAT_OFN_PATHMUSTEXIST};
    if (!plat_save_file_dialog(&ofn)) {
        screenshot_drop();
        return;
    }
    file[PLAT_PATH_MAX - 1] = '\0';
    screenshot_save(file);
}
