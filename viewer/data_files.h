// Where the viewer finds the files it reads by fixed name (its palette and font atlas) and where
// its debug log goes when the current directory will not take it.
#pragma once

#include <cstddef>

// The first of these that is a regular file we may read (asked without opening it): `name` in
// the current directory, in the installed data folder (the one compiled in, then ../share/sorva
// beside the executable), then in the build tree's sample folder beside the executable. Returns
// `name` itself when it is in the current directory or nowhere (so that log lines keep naming
// it), else `out` filled with the path.
const char* data_file_path(const char* name, char* out, size_t size);

// The user's state folder for the log: $XDG_STATE_HOME/sorva, or ~/.local/state/sorva when that
// is unset or relative. Created when missing. False when there is none to be had.
bool data_state_folder(char* out, size_t size);
