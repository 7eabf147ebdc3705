// The image lookup, in the engine's order first: the name as a shader of the game, then as an
// image file of the game with the usual extensions; only then the viewer's wider rules (the file
// beside the model, game paths from the folders nearer than the root, letter case). Every query
// goes through base/file.h, so folders inside archives and the game folder answer as plain ones do.
#include "textures/image_lookup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "formats/image_name.h"
#include "formats/shader_parse.h"
#include "textures/image_cache.h"
#include "textures/shader_lookup.h"

namespace {

enum { NAME_MAX_BYTES = 256 }; // an entry name of a folder, terminator included

// ---- names whatever their letter case -----------------------------------------------------------

// The entries of a folder whose names match, without regard to case, one of up to
// IMAGE_NAME_EXTENSIONS wanted names; for each wanted name the first such entry in byte order, so
// the answer does not depend on the order the folder lists its entries in.
struct CaseMatch {
    const char* wanted[IMAGE_NAME_EXTENSIONS];
    int count;       // wanted names, 0..IMAGE_NAME_EXTENSIONS
    bool want_folder;
    char found[IMAGE_NAME_EXTENSIONS][NAME_MAX_BYTES]; // "" where none matched
};

void case_match_entry(void* ctx, const char* name, bool is_folder) {
    CaseMatch* m = static_cast<CaseMatch*>(ctx);
    if (is_folder != m->want_folder || std::strlen(name) >= NAME_MAX_BYTES) return;
    for (int k = 0; k < m->count; k++) {
        if (!image_name_equal_nocase(name, m->wanted[k])) continue;
        if (!m->found[k][0] || std::strcmp(name, m->found[k]) < 0) std::snprintf(m->found[k], NAME_MAX_BYTES, "%s", name);
    }
}

// Folder listings kept while image_lookup_remember_listings is on: a batch over files that do not
// change lists the same folders for every name it looks up.
struct Listing {
    bool listed; // the folder could be listed
    std::vector<std::pair<std::string, bool>> entries; // name, is_folder
};
bool remember_listings = false;
std::unordered_map<std::string, Listing> listings;

void listing_entry(void* ctx, const char* name, bool is_folder) {
    static_cast<Listing*>(ctx)->entries.emplace_back(name, is_folder);
}

// The one place that asks the file layer for names whatever their case: each wanted name found
// in one step (an index probe inside archives and the game), or, while remember_listings is on,
// from a plain folder's kept listing. An entry not found is left empty. False when the folder cannot
// be listed.
bool case_match(const char* dir, CaseMatch* m) {
    for (int k = 0; k < m->count; k++) m->found[k][0] = 0;
    const char* folder = dir[0] ? dir : ".";
    // Inside an archive or the game an index answers each name at once: nothing to keep.
    char root[IMAGE_PATH_MAX];
    if (file_game_root(folder, root, sizeof root)) {
        for (int k = 0; k < m->count; k++)
            if (!file_find_nocase(folder, m->wanted[k], m->want_folder, m->found[k], NAME_MAX_BYTES)) m->found[k][0] = 0;
        return true;
    }
    // A plain folder is read once for all the names wanted of it.
    if (!remember_listings) return file_list_folder(folder, case_match_entry, m);
    auto [at, added] = listings.try_emplace(folder);
    if (added) at->second.listed = file_list_folder(folder, listing_entry, &at->second);
    for (const auto& [name, is_folder] : at->second.entries) case_match_entry(m, name.c_str(), is_folder);
    return at->second.listed;
}

// The query functions take "" as the current folder only through ".".
const char* as_folder(const char* dir) { return dir[0] ? dir : "."; }

// "" and "." both name the current folder (and, with a game set, the game's root).
bool same_folder(const char* a, const char* b) {
    return std::strcmp(as_folder(a), as_folder(b)) == 0;
}

// True while a game folder is set: a relative path then counts as one of the game's.
bool game_is_set() {
    char root[8];
    return file_game_root(".", root, sizeof root) && root[0] == 0;
}

// The names a file is looked for by: its stem with each extension in turn.
struct Candidates {
    char names[IMAGE_NAME_EXTENSIONS][NAME_MAX_BYTES];
    int count;
};

bool candidates_of(const char* file, Candidates* c) {
    const char* exts[IMAGE_NAME_EXTENSIONS];
    c->count = image_name_extensions(file, exts);
    const uint64_t stem = image_name_extension_at(file);
    for (int k = 0; k < c->count; k++) {
        if (stem + std::strlen(exts[k]) >= NAME_MAX_BYTES) return false;
        std::memcpy(c->names[k], file, stem);
        std::snprintf(c->names[k] + stem, NAME_MAX_BYTES - stem, "%s", exts[k]);
    }
    return true;
}

// ---- the engine's rule: a game path at the root, exactly as written ---------------------------

// rel (a cleaned name) under dir, with each extension in turn, letter case as written.
bool find_exact(const char* dir, const char* rel, char* out, uint64_t out_size) {
    const char* slash = std::strrchr(rel, '/');
    const uint64_t folder_length = slash ? static_cast<uint64_t>(slash - rel) : 0;
    Candidates c;
    if (!candidates_of(slash ? slash + 1 : rel, &c)) return false;
    char base[IMAGE_PATH_MAX], folder[IMAGE_PATH_MAX];
    if (folder_length >= sizeof folder) return false;
    std::memcpy(folder, rel, folder_length);
    folder[folder_length] = 0;
    if (!image_name_join(dir, folder, base, sizeof base)) return false;
    for (int k = 0; k < c.count; k++)
        if (image_name_join(base, c.names[k], out, out_size) && file_is_regular(out)) return true;
    out[0] = 0;
    return false;
}

// ---- the viewer's wider rules -----------------------------------------------------------------

// rel (a cleaned name, '/' between parts) under dir: its folders matched exactly or else without
// regard to case, its file with each extension in turn, exactly or else without regard to case.
bool find_any_case(const char* dir, const char* rel, char* out, uint64_t out_size) {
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

    Candidates c;
    if (!candidates_of(part, &c)) return false;
    CaseMatch m{};
    m.count = c.count;
    for (int k = 0; k < c.count; k++) m.wanted[k] = c.names[k];
    bool listed = false;
    for (int k = 0; k < c.count; k++) {
        if (image_name_join(cur, c.names[k], out, out_size) && file_is_regular(out)) return true;
        if (!listed) {
            listed = true;
            if (!case_match(cur, &m)) break;
        }
        if (m.found[k][0] && image_name_join(cur, m.found[k], out, out_size) && file_is_regular(out)) return true;
    }
    out[0] = 0;
    return false;
}

// ---- the game's root ----------------------------------------------------------------------------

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

// The nearest of folder and the folders above it that is a game root; false when none is. A
// folder of the game folder set for the run is a game path: its root is the game's, "" for a
// relative folder (game paths resolve from there) or the game folder itself for an absolute one.
bool find_game_root(const char* folder, char* root, uint64_t root_size) {
    char dir[IMAGE_PATH_MAX], up[IMAGE_PATH_MAX], game[IMAGE_PATH_MAX];
    const bool in_game = file_game_root(folder, game, sizeof game) && game[0] == 0;
    if (in_game && folder[0] != '/') {
        if (root_size == 0) return false;
        root[0] = 0;
        return true;
    }
    if (!image_name_join("", as_folder(folder), dir, sizeof dir)) return false;
    for (;;) {
        if (is_game_root(dir)) return image_name_join("", dir, root, root_size);
        // Above the game folder's own files: the game folder is the root.
        if (in_game && !(file_game_root(dir, game, sizeof game) && game[0] == 0))
            return image_name_join("", dir, root, root_size);
        if (!image_name_parent(dir, up, sizeof up)) return false;
        std::memcpy(dir, up, sizeof dir);
    }
}

// The roots a game path is tried in: the model's own game, then the game folder set for the run
// (so a mod's model finds what its base game holds), each when there is one.
struct Roots {
    char own[IMAGE_PATH_MAX]; // the model's game root, when has_own
    bool has_own;
    bool game;                // the game folder set for the run, "" as a root, when it is not own already
};

void roots_of(const char* folder, Roots* r) {
    r->has_own = find_game_root(folder, r->own, sizeof r->own);
    r->game = game_is_set() && !(r->has_own && r->own[0] == 0);
}

// The roots in the order they are tried, "" standing for the game folder; their number.
int root_list(const Roots& r, const char* out[2]) {
    int n = 0;
    if (r.has_own) out[n++] = r.own;
    if (r.game) out[n++] = "";
    return n;
}

// The wider rules for a cleaned name: the file beside the model, then the game path in the
// folder and each folder above it up to the model's root (only the folder itself without one),
// then in the game folder set for the run; letter case disregarded throughout.
bool find_wider(const char* folder, const ImageName& name, const Roots& roots, char* out, uint64_t out_size) {
    if (name.file[0] && find_any_case(folder, name.file, out, out_size)) return true;
    if (name.beside_model || !name.path[0]) return false;
    char dir[IMAGE_PATH_MAX], up[IMAGE_PATH_MAX];
    if (!image_name_join("", as_folder(folder), dir, sizeof dir)) return false;
    for (;;) {
        if (find_any_case(dir, name.path, out, out_size)) return true;
        if (!roots.has_own || same_folder(dir, roots.own)) break;
        if (!image_name_parent(dir, up, sizeof up)) break;
        std::memcpy(dir, up, sizeof dir);
    }
    return roots.game && find_any_case("", name.path, out, out_size);
}

// The shader of that name in the model's game, else in the game folder set for the run; the root
// it was found at goes to `root` when one is given.
const Shader* shader_of(const ImageName& name, const Roots& roots, char* root = nullptr, uint64_t root_size = 0) {
    if (!name.path[0]) return nullptr;
    const char* list[2];
    const int n = root_list(roots, list);
    for (int i = 0; i < n; i++) {
        const Shader* s = shader_lookup_at_root(list[i], name.path, std::strlen(name.path));
        if (!s) continue;
        if (root && root_size) std::snprintf(root, static_cast<size_t>(root_size), "%s", list[i]);
        return s;
    }
    return nullptr;
}

} // namespace

bool image_lookup_game_root(const char* folder, char* root, uint64_t root_size) {
    return find_game_root(folder ? folder : ".", root, root_size);
}

bool image_lookup_entry_nocase(const char* folder, const char* name, bool want_folder, char* out, uint64_t out_size) {
    if (!folder || !name || !out || out_size == 0) return false;
    if (image_name_join(folder, name, out, out_size) && (want_folder ? file_is_folder(out) : file_is_regular(out)))
        return true;
    CaseMatch m{};
    m.wanted[0] = name;
    m.count = 1;
    m.want_folder = want_folder;
    if (case_match(folder, &m) && m.found[0][0] && image_name_join(folder, m.found[0], out, out_size)) return true;
    out[0] = 0;
    return false;
}

const Shader* image_lookup_shader(const char* folder, const char* name, uint64_t length, char* root,
                                  uint64_t root_size) {
    if (root && root_size) root[0] = 0;
    ImageName cleaned;
    if (!name || length == 0 || !image_name_parse(name, length, &cleaned)) return nullptr;
    Roots roots;
    roots_of(folder ? folder : ".", &roots);
    return shader_of(cleaned, roots, root, root_size);
}

bool image_lookup_find(const char* folder, const char* name, uint64_t length, char* out, uint64_t out_size) {
    if (!out || out_size == 0) return false;
    out[0] = 0;
    if (!folder) folder = ".";
    ImageName cleaned;
    if (!image_name_parse(name, length, &cleaned)) return false;
    Roots roots;
    roots_of(folder, &roots);

    // The engine's order: the shader's image, then the name itself, each as a game path.
    ImageName image{};
    bool have_image = false;
    if (const Shader* shader = shader_of(cleaned, roots)) {
        const ShaderText first = shader_first_image(shader);
        have_image = first.length && image_name_parse(first.start, first.length, &image);
    }
    const char* list[2];
    const int n = root_list(roots, list);
    if (have_image && image.path[0])
        for (int i = 0; i < n; i++)
            if (find_exact(list[i], image.path, out, out_size)) return true;
    if (cleaned.path[0])
        for (int i = 0; i < n; i++)
            if (find_exact(list[i], cleaned.path, out, out_size)) return true;

    // The viewer's wider rules, for the shader's image first.
    if (have_image && find_wider(folder, image, roots, out, out_size)) return true;
    if (find_wider(folder, cleaned, roots, out, out_size)) return true;
    out[0] = 0;
    return false;
}

bool image_lookup_remembering() { return remember_listings; }

void image_lookup_remember_listings(bool on) {
    remember_listings = on;
    if (!on) listings.clear();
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
    return image_cache_load(tex, path);
}
