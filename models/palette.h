// The Quake 1 palette an MDL's skins are coloured with: gfx/palette.lmp of the model's own game,
// else the palette start-up read (the working folder's palette.lmp, else the installed one).
#pragma once

#include <cstdint>

enum { PALETTE_BYTES = 768 }; // 256 red, green, blue triples

enum PaletteSource : int32_t {
    PALETTE_NONE = 0,           // nothing was found: every colour black
    PALETTE_GAME = 1,           // gfx/palette.lmp of the model's game
    PALETTE_WORKING_FOLDER = 2, // palette.lmp of the folder the viewer started in
    PALETTE_INSTALLED = 3,      // the palette installed with the viewer, no game's
};

// Start-up's palette (its first 768 bytes; what a shorter one lacks is black) and where it came
// from, kept for every MDL whose game has no palette of its own.
void palette_keep_startup(const uint8_t* bytes, uint64_t size, int32_t source);

// The game's palette of the model at model_path: gfx/palette.lmp in the model's folder or a folder
// above it up to the game's folder (the first plain folder holding archives, progs/, gfx/ or
// maps/), loose or in that folder's archives; else in the game folder set for the run. False
// (out "") when there is none.
bool palette_find_game(const char* model_path, char* out, uint64_t out_size);

// Puts the palette for the MDL at model_path in display.palette and says which it is in the log:
// the game's, else start-up's (put back when another game's was there). When that is no game's,
// the notice line says the colours are not the game's. Without a palette kept from start-up, a
// model with no game's leaves display.palette as it is. The PaletteSource used; PALETTE_NONE also
// when there was no start-up palette to use.
int32_t palette_choose_for(const char* model_path);
