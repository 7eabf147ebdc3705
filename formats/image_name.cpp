// Cleaning image names read from files before any folder is joined with them.
#include "formats/image_name.h"

#include <cstring>

namespace {

// Folds ASCII letters only; other bytes come back unchanged, whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

void clear(ImageName* out) {
    out->path[0] = 0;
    out->file[0] = 0;
    out->beside_model = false;
}

// Needs room for n bytes and the terminator. On failure out is left untouched, so a caller that
// wants "" must set it itself.
bool copy_text(char* out, uint64_t out_size, const char* text, uint64_t n) {
    if (n + 1 > out_size) return false;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
    return true;
}

} // namespace

bool image_name_parse(const char* name, uint64_t length, ImageName* out) {
    clear(out);
    if (!name) return false;
    uint64_t n = 0;
    while (n < length && name[n] != 0) n++;
    // Below IMAGE_NAME_MAX, a copy of the whole name and its terminator fits either field, so the
    // copies below need no length handling.
    if (n == 0 || n >= IMAGE_NAME_MAX) return false;

    bool control = false;
    // The cast keeps bytes of 128 and up from turning negative where char is signed, which would
    // count them as control characters.
    for (uint64_t i = 0; i < n; i++)
        if (static_cast<unsigned char>(name[i]) < 32 || name[i] == 127) control = true;

    // The last part, as a file beside the model would be named.
    uint64_t last = n;
    while (last > 0 && !is_separator(name[last - 1])) last--;
    const char* file = name + last;
    const uint64_t file_n = n - last;
    const bool dotted = file_n == 1 && file[0] == '.';
    const bool dotdot = file_n == 2 && file[0] == '.' && file[1] == '.';
    if (!control && file_n > 0 && !dotted && !dotdot) copy_text(out->file, sizeof out->file, file, file_n);

    // ".needler": the rest of the name, beside the model.
    if (!control && last == 0 && n > 1 && name[0] == '.' && name[1] != '.') {
        // Replaces the ".needler" stored just above with "needler"; path is still "" from clear.
        copy_text(out->file, sizeof out->file, name + 1, n - 1);
        out->beside_model = true;
        return true;
    }

    // The game path: refused whole when absolute, holding "..", or holding a control character.
    bool safe = !control && !is_separator(name[0]);
    uint64_t w = 0;
    // Copies part by part, so "a//./b\c" becomes "a/b/c". A refusal ends the loop through safe.
    for (uint64_t i = 0; safe && i < n;) {
        while (i < n && is_separator(name[i])) i++;
        uint64_t j = i;
        while (j < n && !is_separator(name[j])) j++;
        const uint64_t part = j - i;
        if (part == 2 && name[i] == '.' && name[i + 1] == '.') safe = false;
        else if (part > 0 && !(part == 1 && name[i] == '.')) {
            // "c:/..." and "c:name" name a drive, also after "./".
            if (w == 0 && std::memchr(name + i, ':', part)) safe = false;
            // Each '/' written stands for at least one separator already passed in name, so w
            // never exceeds n and path cannot overflow.
            if (w) out->path[w++] = '/';
            std::memcpy(out->path + w, name + i, part);
            w += part;
        }
        i = j;
    }
    // A refusal may come after some parts were written; ending the text at 0 drops them.
    out->path[safe ? w : 0] = 0;
    // A refused path can still succeed through file: "../x.tga" gives path "" and file "x.tga".
    return out->path[0] != 0 || out->file[0] != 0;
}

uint64_t image_name_extension_at(const char* path) {
    const uint64_t n = std::strlen(path);
    uint64_t start = n;
    while (start > 0 && path[start - 1] != '/') start--;
    // Stopping at start + 1 leaves out a leading '.': "a/.b" has no extension and gives 4, its
    // length.
    for (uint64_t i = n; i > start + 1; i--)
        if (path[i - 1] == '.') return i - 1;
    return n;
}

int image_name_extensions(const char* path, const char* out[IMAGE_NAME_EXTENSIONS]) {
    static const char* const fixed[IMAGE_NAME_EXTENSIONS - 1] = {".tga", ".jpg", ".jpeg", ".png", ".pcx", ".bmp"};
    int count = 0;
    const uint64_t at = image_name_extension_at(path);
    // Without an extension, at is the terminator's offset, so this read is in bounds and the test
    // fails.
    if (path[at] == '.') out[count++] = path + at;
    // Only out[0] can repeat a fixed entry. With ".JPG" written, ".jpg" is skipped and six are
    // returned.
    for (const char* ext : fixed)
        if (count == 0 || !image_name_equal_nocase(out[0], ext)) out[count++] = ext;
    return count;
}

bool image_name_equal_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b)) return false;
    // The loop ends when either text does; they are equal only if both ended together.
    return *a == *b;
}

// a needs no terminator within n; b running out early, or having text left over, is a mismatch.
bool image_name_equal_nocase_n(const char* a, uint64_t n, const char* b) {
    for (uint64_t i = 0; i < n; i++, b++)
        if (!*b || lower(a[i]) != lower(*b)) return false;
    return *b == 0;
}

bool image_name_ends_nocase(const char* name, const char* suffix) {
    const uint64_t n = std::strlen(name), m = std::strlen(suffix);
    return n >= m && image_name_equal_nocase(name + n - m, suffix);
}

bool image_name_join(const char* dir, const char* rel, char* out, uint64_t out_size) {
    const uint64_t d = std::strlen(dir), r = std::strlen(rel);
    const bool slash = d > 0 && r > 0 && dir[d - 1] != '/';
    const uint64_t total = d + (slash ? 1 : 0) + r;
    // Checked before the length test, whose failure branch writes out[0].
    if (out_size == 0) return false;
    if (total + 1 > out_size) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, dir, d);
    if (slash) out[d] = '/';
    std::memcpy(out + d + (slash ? 1 : 0), rel, r);
    out[total] = 0;
    return true;
}

bool image_name_parent(const char* dir, char* out, uint64_t out_size) {
    if (out_size) out[0] = 0;
    uint64_t n = std::strlen(dir);
    while (n > 1 && dir[n - 1] == '/') n--;
    // Trailing slashes are gone by now, so "//" is refused here as "/".
    if (n == 0 || (n == 1 && (dir[0] == '/' || dir[0] == '.'))) return false;
    uint64_t cut = n;
    while (cut > 0 && dir[cut - 1] != '/') cut--;
    // The last part itself: "." or ".." cannot be stepped out of by its text.
    const uint64_t part = n - cut;
    if ((part == 1 && dir[cut] == '.') || (part == 2 && dir[cut] == '.' && dir[cut + 1] == '.')) return false;
    if (cut == 0) return copy_text(out, out_size, ".", 1);
    // Drops the slashes before the last part but keeps a root one: "a//b" gives "a", "/a" gives
    // "/".
    uint64_t keep = cut;
    while (keep > 1 && dir[keep - 1] == '/') keep--;
    return copy_text(out, out_size, dir, keep);
}

void image_name_folder_of(const char* file_path, char* out, uint64_t out_size) {
    if (out_size == 0) return;
    const uint64_t n = std::strlen(file_path);
    uint64_t cut = n;
    while (cut > 0 && file_path[cut - 1] != '/') cut--;
    if (cut == 0) {
        copy_text(out, out_size, ".", 1);
        return;
    }
    uint64_t keep = cut;
    while (keep > 1 && file_path[keep - 1] == '/') keep--;
    // copy_text writes nothing when the folder does not fit, so out is emptied here.
    if (!copy_text(out, out_size, file_path, keep)) out[0] = 0;
}
