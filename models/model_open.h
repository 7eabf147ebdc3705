// Opening a model file by path and freeing the model on display: what Open Model does once a
// file is chosen.
#pragma once

#include <cstdint>

// Frees whatever model is on display (by its kind), its animations first, and leaves the kind none.
void free_model_on_display();
// The model alone, by its kind (at shutdown, when the popups are gone).
void free_model_kind();

// Frees the model on display, records path as the model path (the skin path becomes "none") and
// reads it with the reader its first bytes pick ("IDPO" MDL, "IDP2" MD2, "IDP3" MD3), whatever
// its name. A file that begins otherwise is refused with an error line saying what it holds, and
// nothing on display. A file that cannot be read goes to the reader its name picks: ".mdl",
// ".md2", ".md3", searched in that order in the whole path, which logs the failure; with none of
// them the error line is this function's own.
void open_model_file(const char* path);

// True when the model on display has something to draw: its reader succeeded (an MD3 root, or
// an MD2/MDL model with frames). The kind alone names the reader even when it failed.
bool model_on_display();

// A click in "&Texture" or "Ta&gs" (display.slot_request), for the kind on display.
void model_menu_pick();
// A and Z: one frame on (+1) or back (-1), pausing playback; a player's legs and torso step their
// own frames. Never past either end.
void model_step(int32_t delta, double now);
