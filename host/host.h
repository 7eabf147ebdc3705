// The application host: entry steps, the window procedure, the message loop.
#pragma once

#include <cstdint>

#include "platform/platform.h"

int host_main(const char* command_line); // the entry; returns the exit code
int32_t window_proc(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam);

// The command line: `sorva [OPTIONS] [PATH]`.
struct HostOptions {
    bool fullscreen;  // -fullscreen
    const char* game; // --game DIR, null without
    const char* path; // PATH, null without
    bool no_fit;      // --no-fit: "Fit on Open" starts off, the camera stays where it starts
};
// Reads argv into `options`. Returns -1 to go on, or the exit code once --help or --version has
// printed (0), a bad option has been reported with the usage on standard error (2), or --info
// has run (see info_main).
int host_parse_args(int argc, char** argv, HostOptions* options);
// The entry with parsed options: the game mounted, the window, start-up, PATH opened, the loop.
int host_main_options(const HostOptions* options);

// Opens what `path` names as the command line does: a model file, a player folder, an archive
// (its chooser), any of them through an archive or in the game. False with a reason when
// nothing could be opened from it.
bool host_open_path(const char* path, const char** reason);
// The chooser of the archive at `archive`: its models and player folders, the pick opened.
// False when the archive cannot be read, holds no models (the chooser is then not shown), or the
// pick could not be opened; a cancelled chooser is true.
bool host_choose_in_archive(const char* archive, const char** reason = nullptr); // reason: why it is false
// True when the path is named as an archive (.pk3, .pak, .zip, any letter case), whatever it holds.
bool host_archive_name(const char* path);
