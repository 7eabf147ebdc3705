// Quake 3 MD3 models: loading, drawing as a tag tree, the menu slots, skin files and players.
#pragma once

#include "models/display.h"

struct Md3Node;

Md3Node* md3_load(const char* path);
void md3_free(Md3Node* node);
void md3_render(const DrawStyle* style);
// True while the last frame drew a surface whose shader's effects change with time (a wave, a
// scroll, animMap, a deform), so that frames must keep coming to show them; false with the
// effects off and once the models are freed.
bool md3_effects_move();
void md3_menu_pick(); // the click in display.slot_request
// The MD3 file as the whole scene. A player's part (lower.md3, upper.md3, head.md3) takes its
// skin set and, legs or torso, its standing pose from animation.cfg when its folder has them.
void md3_open_single(const char* path);
void md3_free_all();
// Opens the Quake 3 player in folder dir (lower.md3, upper.md3, head.md3, its animation.cfg and
// its skin set "default", else its first by name) in place of the model on display; display_name
// is the folder's name for the log.
void player_open_folder(const char* display_name, const char* dir);
void skin_file_load(const char* path, const char* base_dir); // base_dir null: none
