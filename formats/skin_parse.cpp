// Words, tokens and entries of Quake 3 .skin files.
#include "formats/skin_parse.h"

#include <strings.h>

#include <cstring>

namespace {

// Signed on purpose: codes 128 to 255 are negative as signed 8-bit numbers and count as blanks.
bool is_blank(char c) { return static_cast<signed char>(c) <= 32; }

// A double quote is not in this list, so one in the middle of a run stays part of that token; it
// opens a quoted string only where a token begins.
bool is_separator(char c) {
    switch (c) {
    case '{': case '}': case '(': case ')': case '\'': case ':': case ',': case '/':
        return true;
    default:
        return false;
    }
}

// White space as a text stream's word reading sees it (the C locale's isspace).
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The end of the text is its end pointer or its first zero character.
bool at_end(const char* p, const char* end) { return p >= end || *p == 0; }

} // namespace

SkinToken skin_next_token(const char* text, const char* end) {
    if (!text) return SkinToken{};
    const char* p = text;
    for (;;) {
        while (!at_end(p, end) && is_blank(*p)) p++;
        if (at_end(p, end)) return SkinToken{};
        // The end test on p + 1 keeps p[1] from being read past the text. A lone slash falls
        // through and becomes a separator token.
        if (*p == '/' && !at_end(p + 1, end) && p[1] == '/') {
            while (!at_end(p, end) && *p != '\n') p++;
            // p rests on the line feed, itself a blank, or on the end; the next pass handles both,
            // and any further comment lines.
            continue;
        }
        break;
    }
    if (*p == '"') {
        const char* start = ++p;
        while (!at_end(p, end) && *p != '"') p++;
        // An unclosed string runs to the end of the text. An empty pair of quotes gives length 0
        // but a non-null next, so only next tells whether a token was found.
        return SkinToken{SkinText{start, static_cast<uint64_t>(p - start)}, at_end(p, end) ? p : p + 1};
    }
    if (is_separator(*p)) return SkinToken{SkinText{p, 1}, p + 1};
    const char* start = p;
    while (!at_end(p, end) && !is_blank(*p) && !is_separator(*p)) p++;
    return SkinToken{SkinText{start, static_cast<uint64_t>(p - start)}, p};
}

bool skin_text_contains(SkinText text, const char* needle) {
    const uint64_t n = std::strlen(needle);
    if (n == 0) return true;
    if (!text.start || text.length < n) return false;
    for (uint64_t i = 0; i + n <= text.length; i++)
        if (text.start[i] == needle[0] && std::memcmp(text.start + i, needle, n) == 0) return true;
    return false;
}

bool skin_text_equals(SkinText text, const char* other) {
    const uint64_t n = std::strlen(other);
    // The n == 0 test keeps memcmp away from the null start of an empty text.
    return text.length == n && (n == 0 || std::memcmp(text.start, other, n) == 0);
}

bool skin_parse_entry(const char* word, const char* word_end, SkinEntry* entry) {
    *entry = SkinEntry{};
    if (!word) return false;
    SkinToken token = skin_next_token(word, word_end);
    // Skips the tag lines, and with them any mesh whose name holds these three letters.
    if (skin_text_contains(token.text, "tag")) return false;
    const SkinText mesh = token.text;
    for (;;) {
        // Tokens between the mesh name and the comma are dropped: "a:b,c" gives mesh "a" and image
        // "c".
        if (!token.next) return false;
        token = skin_next_token(token.next, word_end);
        if (skin_text_equals(token.text, ",")) break;
    }
    const char* p = token.next;
    // The image: the rest of the word after the comma, quoted or not, up to a comment.
    const char* end = word_end;
    if (p && p < word_end) {
        // A zero character ends the text here too, as it does in skin_next_token.
        const void* zero = std::memchr(p, 0, static_cast<size_t>(word_end - p));
        if (zero) end = static_cast<const char*>(zero);
    } else {
        end = p;
    }
    while (p < end && static_cast<unsigned char>(*p) <= 32) p++;
    // Blanks around the image are tested unsigned, so codes 128 to 255 stay in the path, although
    // the tokenizer skips them.
    const char* stop;
    if (p < end && *p == '"') {
        stop = ++p;
        while (stop < end && *stop != '"') stop++;
    } else {
        stop = p;
        // Single slashes belong to the path; only a double one ends it. In "models/a.tga//x" the
        // slash at 6 is passed over and the search stops at 12, leaving "models/a.tga".
        for (;;) {
            const void* slash = stop < end ? std::memchr(stop, '/', static_cast<size_t>(end - stop)) : nullptr;
            stop = slash ? static_cast<const char*>(slash) : end;
            if (stop == end || (stop + 1 < end && stop[1] == '/')) break;
            stop++;
        }
    }
    while (stop > p && static_cast<unsigned char>(stop[-1]) <= 32) stop--;
    // The entry is filled only past this point, so after a false return it is still empty.
    if (stop == p) return false;
    entry->mesh_name = mesh;
    entry->image_name = SkinText{p, static_cast<uint64_t>(stop - p)};
    return true;
}

bool skin_next_word(const char** pos, const char* end, SkinWord* word) {
    const char* p = *pos;
    while (p < end && is_space(*p)) p++;
    if (p >= end) {
        *pos = p;
        return false;
    }
    const char* start = p;
    while (p < end && !is_space(*p)) p++;
    *word = SkinWord{start, p, p < end};
    *pos = p;
    return true;
}

SkinText skin_image_file_name(SkinText image_name) {
    if (!image_name.start) return image_name;
    // Index just past the last slash seen: "models/a/b.tga" ends with 9, leaving the 5 characters
    // "b.tga". Without a slash it stays 0 and the whole name is returned.
    uint64_t cut = 0;
    for (uint64_t i = 0; i < image_name.length; i++)
        if (image_name.start[i] == '/') cut = i + 1;
    return SkinText{image_name.start + cut, image_name.length - cut};
}

// The order must match SkinSetPart, since the index found here is returned as the part.
const char* const skin_set_part_prefixes[SKIN_PARTS] = {"lower_", "upper_", "head_"};

bool skin_set_file_name(const char* file, int32_t* part, SkinText* name) {
    static const char suffix[] = ".skin";
    const size_t n = std::strlen(file), suffix_n = sizeof suffix - 1;
    // The length test comes first so that file + n - suffix_n cannot point before the start of the
    // name.
    if (n <= suffix_n || strcasecmp(file + n - suffix_n, suffix) != 0) return false;
    for (int32_t p = 0; p < SKIN_PARTS; p++) {
        const size_t prefix = std::strlen(skin_set_part_prefixes[p]);
        // Strictly greater, so the set name has at least one character: "lower_.skin" has 11,
        // exactly 6 + 5, and fails. The name yielded points into file and lives only as long as
        // it.
        if (n > prefix + suffix_n && strncasecmp(file, skin_set_part_prefixes[p], prefix) == 0) {
            *part = p;
            *name = SkinText{file + prefix, n - prefix - suffix_n};
            return true;
        }
    }
    return false;
}
