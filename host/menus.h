// The menu bar's command handling and the two dynamic popups at bar positions 3 ("&Texture")
// and 4 ("Ta&gs") that the model loaders fill, one entry per skin, surface or tag.
#pragma once

#include <cstdint>

#include "platform/platform.h"

void handle_command(PlatWindow* window, uint32_t wparam);

void texture_menu_create();
void texture_menu_destroy();
int32_t texture_menu_add(const char* label); // returns the entry's command id
void tags_menu_create();
void tags_menu_destroy();
int32_t tags_menu_add(const char* label);

void choose_color(int32_t* red, int32_t* green, int32_t* blue);
