// The pure side of Quake 3 .skin files: words, the tokenizer and the entry rule (no files, no
// slots, no log). skin_file_load and the fuzz targets call these directly.
//
// A .skin file is text, one entry a line:
//     l_legs,models/players/sample/legs.tga        mesh name, comma, image path or shader name
//     tag_torso,                                    a tag line: skipped
// and // starts a comment.
#pragma once

#include <cstdint>

// A token or a name as a view into the text it was found in: no copy, so a word of any length
// is handled without a buffer of its own.
struct SkinText {
    const char* start; // null for the empty text
    uint64_t length;
};

// A token found by skin_next_token, and where the text goes on after it.
struct SkinToken {
    SkinText text;    // empty when none was found
    const char* next; // the position after the token; null when the text held no more tokens
};

// Finds the next token of the text [text, end) (a zero character also ends the text). Finding
// none (text null included) gives an empty token and a null `next`. Tokens: a "quoted string"
// (without its quotes), one of the separators { } ( ) ' : , /, or a run up to the next blank,
// separator or end. A blank is a character whose code as a signed 8-bit number is 32 or less;
// // starts a comment up to the next line feed.
SkinToken skin_next_token(const char* text, const char* end);

struct SkinEntry {
    SkinText mesh_name;
    // Everything after the comma that follows the mesh name, up to the end of the word or a //
    // comment, without the quotes of a "quoted" name: a game path, with or without extension.
    SkinText image_name;
};

// Parses one word of a .skin file. False (nothing yielded) for a null word, a word whose first
// token contains "tag", and a word with no comma after its mesh name or nothing after the comma.
bool skin_parse_entry(const char* word, const char* word_end, SkinEntry* entry);

// Words of a .skin file as a text stream reads them: white space (space, tab, line feed,
// vertical tab, form feed, carriage return) separates them. `used` tells whether white space
// follows the word; the last word of a file that ends right after it has it false.
struct SkinWord {
    const char* start;
    const char* end;
    bool used;
};

// The next word at or after *pos, advancing *pos past it; false when only white space is left.
bool skin_next_word(const char** pos, const char* end, SkinWord* word);

bool skin_text_contains(SkinText text, const char* needle);
bool skin_text_equals(SkinText text, const char* other); // other: zero-terminated

// The file name part of an image name: what follows its last '/'.
SkinText skin_image_file_name(SkinText image_name);

// A player's skin sets: lower_NAME.skin, upper_NAME.skin and head_NAME.skin make the set NAME.
enum SkinSetPart : int32_t { SKIN_PART_LOWER = 0, SKIN_PART_UPPER = 1, SKIN_PART_HEAD = 2, SKIN_PARTS = 3 };
extern const char* const skin_set_part_prefixes[SKIN_PARTS]; // "lower_", "upper_", "head_"
// The part and the set name of a file named PART_NAME.skin (prefix and extension in any letter
// case, NAME not empty); false for any other name.
bool skin_set_file_name(const char* file, int32_t* part, SkinText* name);
