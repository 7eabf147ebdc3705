// libFuzzer target: shader scripts through the reader the image lookup uses. Every name and image
// lies inside the script, each shader read moves on, and an image is never an engine image.
#include <cstddef>
#include <cstdint>

#include "formats/shader_parse.h"
#include "fuzz/fuzz_support.h"

static bool fuzz_inside(ShaderText text, const char* start, const char* end) {
    if (!text.start) return text.length == 0;
    return text.start >= start && text.start <= end && text.length <= static_cast<uint64_t>(end - text.start);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    const char* pos = text;
    ShaderEntry entry;
    while (shader_next(&pos, end, &entry)) {
        fuzz_check(pos > text && pos <= end);
        fuzz_check(fuzz_inside(entry.name, text, end) && fuzz_inside(entry.image, text, end));
        fuzz_check(entry.name.start != nullptr);
        if (entry.image.length) fuzz_check(entry.image.start[0] != '$');
        fuzz_touch(entry.name.start, entry.name.length);
        fuzz_touch(entry.image.start, entry.image.length);
    }
    fuzz_check(pos == nullptr || pos <= end);
    return 0;
}
