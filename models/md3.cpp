// Placeholder until the MD3 loader lands.
#include "models/md3.h"

Md3Model* md3_load(const char*) { return nullptr; }
void md3_free(Md3Model*) {}
void md3_render() {}
void md3_menu_pick() {}
void md3_open_single() {}
void md3_free_all() {}
void player_open() {}
void skin_file_load(const char*, const char*) {}
