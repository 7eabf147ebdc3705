// The shader scripts of each game root, read once and kept.
#include "textures/shader_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/image_name.h"
#include "textures/image_lookup.h"

namespace {

enum {
    SHADER_GAMES_KEPT = 8,       // game roots whose scripts are kept at once
    SCRIPT_NAME_MAX = 256,       // bytes of a script's file name, terminator included
};

struct ShaderGame {
    bool used;                 // the slot holds a game
    char root[IMAGE_PATH_MAX]; // the game root; "" is the game folder set for the run
    ShaderSet set;             // every shader of its scripts, the first of each name winning
    char** scripts;            // the path of each part of the set (text_dup'ed), in its order
    int32_t script_count;      // entries of scripts, set.part_count when every path could be kept
    uint64_t last_use;         // lookup counter at the last use, for dropping the oldest
};

ShaderGame shader_games[SHADER_GAMES_KEPT]; // kept games
uint64_t shader_lookups = 0;                // lookups so far

struct ScriptNames {
    char (*names)[SCRIPT_NAME_MAX];
    int32_t count, capacity;
};

void script_entry(void* ctx, const char* name, bool is_folder) {
    ScriptNames* list = static_cast<ScriptNames*>(ctx);
    if (is_folder || !image_name_ends_nocase(name, ".shader") || std::strlen(name) >= SCRIPT_NAME_MAX) return;
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity ? 2 * list->capacity : 16;
        auto grown = static_cast<char (*)[SCRIPT_NAME_MAX]>(mem_alloc(static_cast<uint64_t>(capacity) * SCRIPT_NAME_MAX));
        if (!grown) return;
        if (list->count) std::memcpy(grown, list->names, static_cast<uint64_t>(list->count) * SCRIPT_NAME_MAX);
        mem_free(list->names);
        list->names = grown;
        list->capacity = capacity;
    }
    std::snprintf(list->names[list->count++], SCRIPT_NAME_MAX, "%s", name);
}

int compare_script_names(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

// The root's scripts folder, whatever its letter case.
bool scripts_folder(const char* root, char* out, uint64_t out_size) {
    return image_lookup_entry_nocase(root, "scripts", true, out, out_size);
}

// Reads every script of the root into the set, in byte order of their names; a script that
// cannot be read is passed over.
void read_scripts(const char* root, ShaderGame* game) {
    ShaderSet* set = &game->set;
    char folder[IMAGE_PATH_MAX];
    if (!scripts_folder(root, folder, sizeof folder)) return;
    ScriptNames list{};
    file_list_folder(folder, script_entry, &list);
    if (list.count > 1) std::qsort(list.names, static_cast<size_t>(list.count), SCRIPT_NAME_MAX, compare_script_names);
    for (int32_t i = 0; i < list.count; i++) {
        char path[IMAGE_PATH_MAX];
        FileData file;
        if (!image_name_join(folder, list.names[i], path, sizeof path) || file_read_all(path, &file) != FILE_READ_OK)
            continue;
        // The set keeps the file's text and reads each shader from it when it is first looked up.
        ShaderSetAdd added;
        const int32_t parts = set->part_count;
        if (!shader_set_add_owned(set, file.data, file.size, &added))
            log_error("shader script %s cannot be read whole", path);
        // A script that added a part is named for it (one without a shader adds none).
        if (set->part_count > parts && game->script_count == parts) {
            char** grown = static_cast<char**>(mem_alloc(static_cast<uint64_t>(parts + 1) * sizeof(char*)));
            char* copy = text_dup(path);
            if (grown && copy) {
                if (parts) std::memcpy(grown, game->scripts, static_cast<size_t>(parts) * sizeof(char*));
                grown[parts] = copy;
                mem_free(game->scripts);
                game->scripts = grown;
                game->script_count = parts + 1;
            } else {
                mem_free(grown);
                mem_free(copy);
            }
        }
    }
    mem_free(list.names);
}

void game_free(ShaderGame* g) {
    shader_set_free(&g->set);
    for (int32_t i = 0; i < g->script_count; i++) mem_free(g->scripts[i]);
    mem_free(g->scripts);
    *g = ShaderGame{};
}

// The kept game of that root, read now when it is not kept yet (in place of the oldest).
ShaderGame* game_of(const char* root) {
    ShaderGame* oldest = &shader_games[0];
    for (ShaderGame& g : shader_games) {
        if (g.used && std::strcmp(g.root, root) == 0) return &g;
        if (!g.used || (oldest->used && g.last_use < oldest->last_use)) oldest = &g;
    }
    game_free(oldest);
    oldest->used = true;
    std::snprintf(oldest->root, sizeof oldest->root, "%s", root);
    read_scripts(root, oldest);
    return oldest;
}

} // namespace

bool shader_lookup_game_root(const char* folder, char* root, uint64_t root_size) {
    return image_lookup_game_root(folder, root, root_size);
}

const Shader* shader_lookup(const char* folder, const char* name, uint64_t length) {
    // One search for the drawing, the image lookup and the reports alike.
    return image_lookup_shader(folder, name, length, nullptr, 0);
}

const Shader* shader_lookup_at_root(const char* root, const char* name, uint64_t length) {
    if (!root || !name || length == 0 || std::strlen(root) >= IMAGE_PATH_MAX) return nullptr;
    ShaderGame* game = game_of(root);
    game->last_use = ++shader_lookups;
    return shader_set_find(&game->set, name, length);
}

bool shader_lookup_script(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size) {
    if (!out || out_size == 0) return false;
    out[0] = 0;
    char root[IMAGE_PATH_MAX];
    const Shader* shader = image_lookup_shader(folder, name, length, root, sizeof root);
    if (!shader) return false;
    ShaderGame* game = game_of(root);
    game->last_use = ++shader_lookups;
    const int32_t part = shader_set_part_of(&game->set, shader);
    if (part < 0 || part >= game->script_count) return false;
    const int n = std::snprintf(out, out_size, "%s", game->scripts[part]);
    if (n < 0 || static_cast<uint64_t>(n) >= out_size) {
        out[0] = 0;
        return false;
    }
    return true;
}

void shader_lookup_forget() {
    for (ShaderGame& g : shader_games) game_free(&g);
}
