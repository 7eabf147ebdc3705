// The image lookup: a name tried in the model's folder, then as a game path in the folders above
// it, with the usual extensions and without regard to letter case, then through the shader
// scripts of the game. Every query goes through base/file.h, so folders inside archives answer
// as plain ones do.
#include "textures/image_lookup.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/image_name.h"
#include "formats/shader_parse.h"

namespace {

enum { NAME_MAX_BYTES = 256 }; // an entry name of a folder, terminator included

// The entry of a folder whose name matches, without regard to case, one of up to five wanted
// names; for each wanted name the first such entry in byte order, so the answer does not depend
// on the order the folder lists its entries in.
struct CaseMatch {
    const char* wanted[5];
    int count;
    bool want_folder;
    char found[5][NAME_MAX_BYTES];
};

// Each wanted name found by the file layer in one step (an index probe inside archives and the
// game); an entry not found is left empty. True, so that callers read `found` alone.
bool case_match(const char* dir, CaseMatch* m) {
    for (int k = 0; k < m->count; k++)
        if (!file_find_nocase(dir[0] ? dir : ".", m->wanted[k], m->want_folder, m->found[k], NAME_MAX_BYTES))
            m->found[k][0] = 0;
    return true;
}

// The query functions take "" as the current folder only through ".".
const char* as_folder(const char* dir) { return dir[0] ? dir : "."; }

// rel (a cleaned name, '/' between parts) under dir: its folders matched exactly or else without
// regard to case, its file with each extension in turn. The path found is written to out.
bool find_under(const char* dir, const char* rel, char* out, uint64_t out_size) {
    char cur[IMAGE_PATH_MAX], next[IMAGE_PATH_MAX];
    if (!image_name_join("", as_folder(dir), cur, sizeof cur)) return false;
    const char* part = rel;
    for (const char* slash; (slash = std::strchr(part, '/')) != nullptr; part = slash + 1) {
        char folder[NAME_MAX_BYTES];
        const uint64_t n = static_cast<uint64_t>(slash - part);
        if (n >= sizeof folder) return false;
        std::memcpy(folder, part, n);
        folder[n] = 0;
        if (!image_name_join(cur, folder, next, sizeof next)) return false;
        if (!file_is_folder(next)) {
            CaseMatch m{};
            m.wanted[0] = folder;
            m.count = 1;
            m.want_folder = true;
            if (!case_match(cur, &m) || !m.found[0][0]) return false;
            if (!image_name_join(cur, m.found[0], next, sizeof next)) return false;
        }
        std::memcpy(cur, next, sizeof cur);
    }

    // The file: the extension as written, then the usual ones.
    const char* exts[5];
    const int count = image_name_extensions(part, exts);
    const uint64_t stem = image_name_extension_at(part);
    char names[5][NAME_MAX_BYTES];
    CaseMatch m{};
    m.count = count;
    for (int k = 0; k < count; k++) {
        if (stem + std::strlen(exts[k]) >= NAME_MAX_BYTES) return false;
        std::memcpy(names[k], part, stem);
        std::snprintf(names[k] + stem, NAME_MAX_BYTES - stem, "%s", exts[k]);
        m.wanted[k] = names[k];
    }
    bool listed = false;
    for (int k = 0; k < count; k++) {
        if (image_name_join(cur, names[k], out, out_size) && file_is_regular(out)) return true;
        if (!listed) {
            listed = true;
            if (!case_match(cur, &m)) break;
        }
        if (m.found[k][0] && image_name_join(cur, m.found[k], out, out_size) && file_is_regular(out)) return true;
    }
    out[0] = 0;
    return false;
}

// A folder holding models/, textures/ or scripts/ (in any letter case) is a game's root.
bool is_game_root(const char* dir) {
    CaseMatch m{};
    m.wanted[0] = "models";
    m.wanted[1] = "textures";
    m.wanted[2] = "scripts";
    m.count = 3;
    m.want_folder = true;
    return case_match(dir, &m) && (m.found[0][0] || m.found[1][0] || m.found[2][0]);
}

// The nearest of folder and the folders above it that is a game root; false when none is.
bool find_game_root(const char* folder, char* root, uint64_t root_size) {
    char dir[IMAGE_PATH_MAX], up[IMAGE_PATH_MAX];
    if (!image_name_join("", as_folder(folder), dir, sizeof dir)) return false;
    for (;;) {
        if (is_game_root(dir)) return image_name_join("", dir, root, root_size);
        if (!image_name_parent(dir, up, sizeof up)) return false;
        std::memcpy(dir, up, sizeof dir);
    }
}

// Steps 1 and 2 for a cleaned name: the file beside the model, then the game path in the folder
// and each folder above it up to the root (only the folder itself when there is no root).
bool find_file(const char* folder, const ImageName& name, const char* root, char* out, uint64_t out_size) {
    if (name.file[0] && find_under(folder, name.file, out, out_size)) return true;
    if (name.beside_model || !name.path[0]) return false;
    char dir[IMAGE_PATH_MAX], up[IMAGE_PATH_MAX];
    if (!image_name_join("", as_folder(folder), dir, sizeof dir)) return false;
    for (;;) {
        if (find_under(dir, name.path, out, out_size)) return true;
        if (!root || std::strcmp(dir, root) == 0) return false;
        if (!image_name_parent(dir, up, sizeof up)) return false;
        std::memcpy(dir, up, sizeof dir);
    }
}

// The shader scripts of a root, in byte order of their names.
struct ScriptList {
    char (*names)[NAME_MAX_BYTES];
    int32_t count, capacity;
};

void script_entry(void* ctx, const char* name, bool is_folder) {
    ScriptList* list = static_cast<ScriptList*>(ctx);
    if (is_folder || !image_name_ends_nocase(name, ".shader") || std::strlen(name) >= NAME_MAX_BYTES) return;
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity ? 2 * list->capacity : 16;
        auto grown = static_cast<char (*)[NAME_MAX_BYTES]>(mem_alloc(static_cast<uint64_t>(capacity) * NAME_MAX_BYTES));
        if (!grown) return;
        if (list->count) std::memcpy(grown, list->names, static_cast<uint64_t>(list->count) * NAME_MAX_BYTES);
        mem_free(list->names);
        list->names = grown;
        list->capacity = capacity;
    }
    std::snprintf(list->names[list->count++], NAME_MAX_BYTES, "%s", name);
}

// Whether the shader's name is the name looked for: its cleaned text, with or without the
// extension the looked-for name was written with.
bool shader_name_matches(ShaderText shader, const ImageName& name) {
    ImageName cleaned;
    if (!image_name_parse(shader.start, shader.length, &cleaned) || !cleaned.path[0]) return false;
    if (image_name_equal_nocase(cleaned.path, name.path)) return true;
    const uint64_t stem = image_name_extension_at(name.path);
    return name.path[stem] == '.' && image_name_equal_nocase_n(name.path, stem, cleaned.path);
}

bool find_through_shaders(const char* folder, const ImageName& name, const char* root, char* out, uint64_t out_size) {
    char scripts[IMAGE_PATH_MAX];
    CaseMatch m{};
    m.wanted[0] = "scripts";
    m.count = 1;
    m.want_folder = true;
    if (!case_match(root, &m) || !m.found[0][0] || !image_name_join(root, m.found[0], scripts, sizeof scripts))
        return false;
    ScriptList list{};
    file_list_folder(scripts, script_entry, &list);
    // A few dozen scripts at most: a plain insertion sort.
    for (int32_t i = 1; i < list.count; i++)
        for (int32_t j = i; j > 0 && std::strcmp(list.names[j - 1], list.names[j]) > 0; j--) {
            char swap[NAME_MAX_BYTES];
            std::memcpy(swap, list.names[j], NAME_MAX_BYTES);
            std::memcpy(list.names[j], list.names[j - 1], NAME_MAX_BYTES);
            std::memcpy(list.names[j - 1], swap, NAME_MAX_BYTES);
        }
    bool found = false, matched = false;
    for (int32_t i = 0; i < list.count && !matched; i++) {
        char path[IMAGE_PATH_MAX];
        FileData file;
        if (!image_name_join(scripts, list.names[i], path, sizeof path) || file_read_all(path, &file) != FILE_READ_OK)
            continue;
        const char* pos = reinterpret_cast<const char*>(file.data);
        const char* end = pos + file.size;
        ShaderEntry entry;
        while (pos && shader_next(&pos, end, &entry)) {
            if (!entry.image.length || !shader_name_matches(entry.name, name)) continue;
            // The first shader of the name decides; its image is looked up as a file only.
            matched = true;
            ImageName image;
            found = image_name_parse(entry.image.start, entry.image.length, &image) &&
                    find_file(folder, image, root, out, out_size);
            break;
        }
        file_data_free(&file);
    }
    mem_free(list.names);
    if (!found && out_size) out[0] = 0;
    return found;
}

} // namespace

bool image_lookup_find(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size) {
    if (!out || out_size == 0) return false;
    out[0] = 0;
    if (!folder) folder = ".";
    ImageName cleaned;
    if (!image_name_parse(name, length, &cleaned)) return false;
    char root[IMAGE_PATH_MAX];
    const bool have_root = find_game_root(folder, root, sizeof root);
    if (find_file(folder, cleaned, have_root ? root : nullptr, out, out_size)) return true;
    if (have_root && cleaned.path[0] && find_through_shaders(folder, cleaned, root, out, out_size)) return true;
    out[0] = 0;
    return false;
}

namespace {

enum ImageReader { READER_NONE, READER_TGA, READER_JPG, READER_PCX, READER_BMP, READER_PNG };

// The reader the extension of the file's own name (not of a folder above it) names.
ImageReader reader_by_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash + 1 : path, '.');
    if (!dot) return READER_NONE;
    if (image_name_equal_nocase(dot, ".tga")) return READER_TGA;
    if (image_name_equal_nocase(dot, ".jpg") || image_name_equal_nocase(dot, ".jpeg")) return READER_JPG;
    if (image_name_equal_nocase(dot, ".pcx")) return READER_PCX;
    if (image_name_equal_nocase(dot, ".bmp")) return READER_BMP;
    if (image_name_equal_nocase(dot, ".png")) return READER_PNG;
    return READER_NONE;
}

// The reader the first bytes name: PNG's signature, JPEG's start of image, "BM", PCX's
// manufacturer byte with its run-length encoding, or a Targa header of an uncompressed or
// run-length true-colour image.
ImageReader reader_by_content(const char* path) {
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) return READER_NONE;
    const uint8_t* b = file.data;
    ImageReader reader = READER_NONE;
    if (file.size >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) reader = READER_PNG;
    else if (file.size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) reader = READER_JPG;
    else if (file.size >= 2 && b[0] == 'B' && b[1] == 'M') reader = READER_BMP;
    else if (file.size >= 128 && b[0] == 0x0A && b[2] == 1) reader = READER_PCX;
    else if (file.size >= 18 && b[1] == 0 && (b[2] == 2 || b[2] == 10) && (b[16] == 24 || b[16] == 32))
        reader = READER_TGA;
    file_data_free(&file);
    return reader;
}

} // namespace

bool image_load_file(Texture* tex, const char* path) {
    ImageReader reader = reader_by_name(path);
    if (reader == READER_NONE) reader = reader_by_content(path);
    switch (reader) {
    case READER_TGA: return load_tga_texture(tex, path);
    case READER_JPG: return load_jpg_texture(tex, path);
    case READER_PCX: return load_pcx_texture(tex, path);
    case READER_BMP: return load_bmp_texture(tex, path);
    case READER_PNG: return load_png_texture(tex, path);
    default: return false;
    }
}

bool image_lookup_find_logged(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size) {
    if (image_lookup_find(folder, name, length, out, out_size)) return true;
    // The name as it was written, cut at its end or at 200 bytes, for the log line.
    uint64_t n = 0;
    while (name && n < length && n < 200 && name[n]) n++;
    log_printf("image %.*s not found in %s\n", static_cast<int>(n), name ? name : "", folder ? folder : ".");
    return false;
}

bool image_lookup_load(Texture* tex, const char* folder, const char* name, uint64_t length, char* found,
                       uint64_t found_size) {
    char path[IMAGE_PATH_MAX];
    if (found && found_size) found[0] = 0;
    if (!image_lookup_find_logged(folder, name, length, path, sizeof path)) return false;
    if (found && found_size) std::snprintf(found, found_size, "%s", path);
    return image_load_file(tex, path);
}
