// The table of what the models ask of the program that shows them, and its null-safe calls.
#include "models/model_hooks.h"

// Forwards each popup or dialog request from the model code to a function pointer in one global
// table, tested at every call, so the host can fill or clear entries at any time between calls.
// Empty initialisation makes every pointer null, so calls made before the host fills the table do
// nothing.
ModelHooks model_hooks = {};

void hook_texture_menu_create() {
    if (model_hooks.texture_menu_create) model_hooks.texture_menu_create();
}
void hook_texture_menu_destroy() {
    if (model_hooks.texture_menu_destroy) model_hooks.texture_menu_destroy();
}
void hook_texture_menu_add(const char* label) {
    if (model_hooks.texture_menu_add) model_hooks.texture_menu_add(label);
}
void hook_tags_menu_create() {
    if (model_hooks.tags_menu_create) model_hooks.tags_menu_create();
}
void hook_tags_menu_destroy() {
    if (model_hooks.tags_menu_destroy) model_hooks.tags_menu_destroy();
}
void hook_tags_menu_add(const char* label) {
    if (model_hooks.tags_menu_add) model_hooks.tags_menu_add(label);
}
void hook_animation_menu_create() {
    if (model_hooks.animation_menu_create) model_hooks.animation_menu_create();
}
void hook_animation_menu_destroy() {
    if (model_hooks.animation_menu_destroy) model_hooks.animation_menu_destroy();
}
void hook_animation_menu_add(const char* label) {
    if (model_hooks.animation_menu_add) model_hooks.animation_menu_add(label);
}
// The id goes through unchecked, so the caller keeps it in step with the order of additions: the
// third animation is 50000 + 2 = 50002.
void hook_animation_menu_check(int32_t id, bool checked) {
    if (model_hooks.animation_menu_check) model_hooks.animation_menu_check(id, checked);
}
void hook_skin_set_menu_create() {
    if (model_hooks.skin_set_menu_create) model_hooks.skin_set_menu_create();
}
void hook_skin_set_menu_destroy() {
    if (model_hooks.skin_set_menu_destroy) model_hooks.skin_set_menu_destroy();
}
void hook_skin_set_menu_add(const char* label) {
    if (model_hooks.skin_set_menu_add) model_hooks.skin_set_menu_add(label);
}
// Takes the popup's id, not a set's index: the second set is 60001.
void hook_skin_set_menu_check(int32_t id, bool checked) {
    if (model_hooks.skin_set_menu_check) model_hooks.skin_set_menu_check(id, checked);
}
// The && stops at a null hook, giving false with path left untouched; a caller should read path
// only after true.
bool hook_choose_image(char* path) { return model_hooks.choose_image && model_hooks.choose_image(path); }
bool hook_choose_md3(char* path) { return model_hooks.choose_md3 && model_hooks.choose_md3(path); }
