// Quake 3 MD3 models: loading, drawing as a tag tree, the menu slots, skin files and players.
#pragma once

struct Md3Model;

Md3Model* md3_load(const char* path);
void md3_free(Md3Model* model);
void md3_render();
void md3_menu_pick();
void md3_open_single(); // reads viewer.model_path
void md3_free_all();
void player_open(); // the folder browser, then player_open_folder
// Opens the Quake 3 player in folder dir (lower.md3, upper.md3, head.md3 and their default
// skins) in place of the model on display; display_name is the folder's name for the log.
void player_open_folder(const char* display_name, const char* dir);
void skin_file_load(const char* path, const char* base_dir); // base_dir null: none
