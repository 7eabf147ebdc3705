// Shader scripts, read far enough to find a shader's image. A script reads
//     models/players/sample/skin         the shader's name
//     {                                  its body: keywords, then stages in braces
//         surfaceparm nolightmap
//         {
//             map $lightmap              one of the engine's images: passed over
//         }
//         {
//             clampmap models/players/sample/skin.tga
//             blendFunc GL_DST_COLOR GL_ZERO
//         }
//     }
// with // and /* */ comments and "quoted" tokens.
#include "formats/shader_parse.h"

namespace {

bool is_space(char c) { return static_cast<unsigned char>(c) <= 32; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next token of [*pos, end): a quoted string (without its quotes), a brace, or a run of
// characters up to white space or a brace. False at the end of the text.
bool next_token(const char** pos, const char* end, ShaderText* token, bool* brace) {
    const char* p = *pos;
    for (;;) {
        while (p < end && is_space(*p)) p++;
        if (p + 1 < end && p[0] == '/' && p[1] == '/') {
            while (p < end && *p != '\n') p++;
            continue;
        }
        if (p + 1 < end && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) p++;
            p = p + 1 < end ? p + 2 : end;
            continue;
        }
        break;
    }
    *brace = false;
    if (p >= end) {
        *pos = end;
        return false;
    }
    const char* start = p;
    if (*p == '"') {
        start = ++p;
        while (p < end && *p != '"') p++;
        *token = ShaderText{start, static_cast<uint64_t>(p - start)};
        *pos = p < end ? p + 1 : end;
        return true;
    }
    if (*p == '{' || *p == '}') {
        *brace = true;
        *token = ShaderText{p, 1};
        *pos = p + 1;
        return true;
    }
    while (p < end && !is_space(*p) && *p != '{' && *p != '}') p++;
    *token = ShaderText{start, static_cast<uint64_t>(p - start)};
    *pos = p;
    return true;
}

bool is_word(ShaderText t, const char* word) {
    uint64_t i = 0;
    for (; i < t.length && word[i]; i++)
        if (lower(t.start[i]) != word[i]) return false;
    return i == t.length && word[i] == 0;
}

} // namespace

bool shader_next(const char** pos, const char* end, ShaderEntry* entry) {
    *entry = ShaderEntry{};
    if (!*pos || !end || *pos >= end) return false;
    ShaderText token{}, name{};
    bool brace = false, have_name = false;
    // A name, then the body's opening brace.
    for (;;) {
        if (!next_token(pos, end, &token, &brace)) return false;
        if (!brace) {
            name = token;
            have_name = true;
        } else if (token.start[0] == '{' && have_name) {
            break;
        } else {
            have_name = false; // a stray brace
        }
    }
    entry->name = name;
    int depth = 1;
    while (depth > 0 && next_token(pos, end, &token, &brace)) {
        if (brace) {
            depth += token.start[0] == '{' ? 1 : -1;
            continue;
        }
        if (depth < 2 || entry->image.length || !(is_word(token, "map") || is_word(token, "clampmap"))) continue;
        const char* before = *pos;
        ShaderText image{};
        if (!next_token(pos, end, &image, &brace)) break;
        if (brace) {
            *pos = before; // "map" with nothing after it: the brace still counts
            continue;
        }
        if (image.length && image.start[0] != '$') entry->image = image;
    }
    return true;
}
