// Quake 3 MD3 models: loading, drawing as a tag tree, the menu slots, skin files and players.
#pragma once

#include "models/display.h"
#include "models/model_points.h"

struct Md3Node;

Md3Node* md3_load(const char* path);
void md3_free(Md3Node* node);
void md3_render(const DrawStyle* style);
// The vertices md3_render uses, once for each surface drawn, placed at the tags of the tree.
void md3_drawn_points(ModelPoints* out);
void md3_menu_pick(); // the click in display.slot_request
void md3_open_single(const char* path);
void md3_free_all();
// Opens the Quake 3 player in folder dir (lower.md3, upper.md3, head.md3 and their default
// skins) in place of the model on display; display_name is the folder's name for the log.
void player_open_folder(const char* display_name, const char* dir);
void skin_file_load(const char* path, const char* base_dir); // base_dir null: none
