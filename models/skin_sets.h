// A Quake 3 player's skin sets: the *_NAME.skin files of its folder (lower_red.skin,
// upper_red.skin and head_red.skin make the set "red"), listed by name in the "&Skins" popup, and
// the set whose files are bound to the parts on display.
#pragma once

#include <cstdint>

#include "formats/skin_parse.h"

enum {
    SKIN_SET_MAX = 64,       // sets listed; past it the last by name are left out
    SKIN_SET_NAME_MAX = 64,  // characters of a set's name, terminator included
    SKIN_SET_FILE_MAX = 256, // characters of a file name, terminator included
};

// The parts a set has files for (SkinSetPart), in the order they are bound.
enum : uint32_t { SKIN_PARTS_ALL = 7 }; // one bit (1 << SkinSetPart) for each part

struct SkinSet {
    char name[SKIN_SET_NAME_MAX];              // NAME as the first of its files found spells it
    char files[SKIN_PARTS][SKIN_SET_FILE_MAX]; // each part's file name as the folder lists it, "" when none
};

struct SkinSetList {
    int32_t count;              // 0..SKIN_SET_MAX
    SkinSet sets[SKIN_SET_MAX]; // by name, letter case aside; names differing in case alone are one set
};

// The sets of the folder `dir` (a plain folder, or one inside an archive or the game) that have a
// file for at least one of `parts` (bits of SkinSetPart). False, and no sets, when `dir` is no
// folder.
bool skin_sets_list(const char* dir, uint32_t parts, SkinSetList* out);
// The index of the set named `name`, letter case aside; -1 when there is none.
int32_t skin_sets_find(const SkinSetList* list, const char* name);

// The parts just opened from `dir` take their skin set: "default" when the folder has one, else
// the first by name (the log says which). The sets are listed in the popup, the one bound
// checked. False when the folder has no set for these parts: nothing is bound then.
bool skin_sets_open(const char* dir, uint32_t parts);
// A click on entry `index` of the popup: that set's files are bound to the parts on display, each
// through skin_file_load with the folder as base (a part's file the set lacks says so in the log).
void skin_sets_pick(int32_t index);
// The popup removed and the sets forgotten, as the models they skin are freed.
void skin_sets_reset();
// The index of the set bound last, -1 when none.
int32_t skin_sets_in_use();
