// libFuzzer target: .skin text through the word reader, the tokenizer and the entry rule that
// skin_file_load uses; every token and name must lie inside the word it came from.
#include <cstddef>
#include <cstdint>

#include "formats/skin_parse.h"
#include "fuzz/fuzz_support.h"

static bool fuzz_inside(SkinText text, const char* start, const char* end) {
    if (!text.start) return text.length == 0;
    return text.start >= start && text.start <= end && text.length <= static_cast<uint64_t>(end - text.start);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;

    // The tokenizer over the whole text: every call advances, and stays inside the text.
    for (const char* p = text; p;) {
        const SkinToken token = skin_next_token(p, end);
        fuzz_check(fuzz_inside(token.text, text, end));
        if (!token.next) break;
        fuzz_check(token.next > p && token.next <= end);
        p = token.next;
    }

    // Words and entries as skin_file_load reads them.
    const char* pos = text;
    SkinWord word;
    while (skin_next_word(&pos, end, &word)) {
        fuzz_check(word.start >= text && word.start < word.end && word.end <= end && pos == word.end);
        SkinEntry entry;
        if (!skin_parse_entry(word.start, word.end, &entry)) continue;
        fuzz_check(fuzz_inside(entry.mesh_name, word.start, word.end));
        fuzz_check(fuzz_inside(entry.image_name, word.start, word.end));
        fuzz_check(entry.image_name.length > 0 && entry.image_name.start[0] != '"');
        fuzz_check(!skin_text_contains(entry.mesh_name, "tag"));
        const SkinText file = skin_image_file_name(entry.image_name);
        fuzz_check(fuzz_inside(file, entry.image_name.start, entry.image_name.start + entry.image_name.length));
        for (uint64_t i = 0; i < file.length; i++) fuzz_check(file.start[i] != '/');
    }
    return 0;
}
