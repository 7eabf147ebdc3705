// The open dialogs of the viewer: models, skins, and the two dialogs the MD3 slots and the
// player assembly show. Every confirmed file dialog leaves the chosen file's folder as the
// current directory.
#pragma once

#include "platform/platform.h"

void open_model_dialog();
void open_skin_dialog();

// The file-open dialog with the viewer's settings (hide read-only, path and file must exist,
// first filter selected, owner the main window). True when confirmed; `path` then holds the full
// path (PLAT_PATH_MAX characters).
bool host_open_file(const char* title, const PlatFileFilter* filters, int filter_count, char* path);
// The folder browser. True when a folder was chosen.
bool host_browse_folder(const char* title, char* display_name, char* path);

extern const PlatFileFilter host_skin_filters[6]; // the filters of Open Skin, also used by surface slots
