// What an archive, a folder or a game path offers to open: its models and its player folders,
// each once and sorted, for the archive chooser and for whatever walks a collection of models.
#pragma once

#include <cstdint>

#include "base/archive_dir.h"

// Names relative to the path listed. A model (".mdl", ".md2", ".md3", any case) by its own path
// ("progs/player.mdl"); a player folder, one holding a lower.md3 (any case), by its path with a
// trailing '/' ("models/players/sarge/"), beside its lower.md3 listed as a model.
struct ModelCatalog {
    char** items;     // mem_alloc'ed names, sorted by byte value, no two alike
    int32_t count;    // names in items
    int32_t capacity; // slots of items
};

// True for a path whose name ends in .mdl, .md2 or .md3, any case.
bool model_catalog_is_model_name(const char* path);

// The members of the one archive at `path` (not its folder's others), as its directory lists them
// (see archive_dir_list), read from the archive's head, tail and directory alone. False when it
// does not open as an archive, or its directory cannot be found or read.
bool model_catalog_archive_members(const char* path, ArchiveMemberFn fn, void* ctx);

// The catalog of the one archive at `path`; false, with an empty catalog, when
// model_catalog_archive_members is.
bool model_catalog_of_archive(const char* path, ModelCatalog* out);
// The catalog of the folder at `path` and every folder below it: a plain folder, a folder inside
// an archive or a folder of the game. Links to folders are not followed (a link may lead back up
// the tree), though the path itself may be one. False, with an empty catalog, when it is no folder.
bool model_catalog_of_folder(const char* path, ModelCatalog* out);
// An archive's catalog for an archive, a folder's for anything else.
bool model_catalog_of_path(const char* path, ModelCatalog* out);

void model_catalog_free(ModelCatalog* catalog); // leaves it empty
