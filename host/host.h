// The application host: entry steps, the window procedure, the message loop.
#pragma once

#include <cstdint>

#include "platform/platform.h"

int host_main(const char* command_line); // the entry; returns the exit code
int32_t window_proc(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam);

enum { HOST_GAMES_MAX = 16 }; // --game folders on one command line

// The command line: `sorva [OPTIONS] [PATH]`.
struct HostOptions {
    bool fullscreen;                    // -fullscreen
    const char* games[HOST_GAMES_MAX];  // each --game DIR in the order given, a later one over the earlier
    int32_t game_count;                 // entries of games in use
    const char* path;                   // PATH, null without
    bool no_fit;                        // --no-fit: "Fit on Open" starts off, the camera stays where it starts
};
// Reads argv into `options`. Returns -1 to go on, or the exit code once --help or --version has
// printed (0), a bad option has been reported with the usage on standard error (2), or --info
// has run (see info_main).
int host_parse_args(int argc, char** argv, HostOptions* options);
// The entry with parsed options: the game folders added, the window, start-up, PATH opened (or,
// with a game and no PATH, the game's chooser), the loop.
int host_main_options(const HostOptions* options);
// The options' game folders added, a later one over the earlier; one that cannot be read is told on
// standard error now, and as an ERROR line of the log and the view by host_report_games.
void host_add_games(const HostOptions* options);
void host_report_games();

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
// The chooser of the game: the models and player folders of all its folders together, the pick
// opened as a game path. False, as host_choose_in_archive is, or when there is no game.
bool host_choose_in_game(const char** reason = nullptr);
