// libFuzzer target: image names as files write them (.skin entries, MD2 skin names, MD3 and
// shader names) through the cleaning the image lookup does before it joins a name to a folder.
// A cleaned path never starts at the root, never holds "..", an empty part or a backslash; the
// file part never holds a separator; the folder steps always end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/image_name.h"
#include "fuzz/fuzz_support.h"

static void fuzz_check_path(const char* path) {
    const size_t n = std::strlen(path);
    fuzz_check(n < IMAGE_NAME_MAX);
    if (n == 0) return;
    fuzz_check(path[0] != '/' && path[n - 1] != '/');
    for (size_t i = 0; i < n; i++) {
        fuzz_check(path[i] != '\\' && static_cast<unsigned char>(path[i]) >= 32 && path[i] != 127);
        fuzz_check(!(path[i] == '/' && path[i + 1] == '/'));
    }
    // Every part: neither "." nor "..".
    for (const char* part = path; *part;) {
        const char* end = std::strchr(part, '/');
        const size_t len = end ? static_cast<size_t>(end - part) : std::strlen(part);
        fuzz_check(len > 0);
        fuzz_check(!(len == 1 && part[0] == '.') && !(len == 2 && part[0] == '.' && part[1] == '.'));
        part += len + (end ? 1 : 0);
    }
    // No drive letter in the first part.
    const char* first_end = std::strchr(path, '/');
    for (const char* p = path; p < (first_end ? first_end : path + n); p++) fuzz_check(*p != ':');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ImageName name;
    const bool ok = image_name_parse(text, size, &name);
    fuzz_check(ok == (name.path[0] != 0 || name.file[0] != 0));
    fuzz_check_path(name.path);
    fuzz_check(std::strlen(name.file) < IMAGE_NAME_MAX);
    fuzz_check(!std::strchr(name.file, '/') && !std::strchr(name.file, '\\'));
    fuzz_check(std::strcmp(name.file, "..") != 0 && std::strcmp(name.file, ".") != 0);
    if (name.beside_model) fuzz_check(name.path[0] == 0);

    // The extensions tried: six or seven, each starting with '.'.
    if (name.path[0]) {
        const char* exts[IMAGE_NAME_EXTENSIONS];
        const int count = image_name_extensions(name.path, exts);
        fuzz_check(count == IMAGE_NAME_EXTENSIONS - 1 || count == IMAGE_NAME_EXTENSIONS);
        for (int k = 0; k < count; k++) fuzz_check(exts[k][0] == '.');
        const uint64_t at = image_name_extension_at(name.path);
        fuzz_check(at <= std::strlen(name.path));
    }

    // The input as a folder: each step up is shorter, so the walk to the top ends.
    if (size < 4096) {
        char dir[4096], up[4096];
        std::memcpy(dir, text, size);
        dir[size] = 0;
        for (int steps = 0; image_name_parent(dir, up, sizeof up); steps++) {
            fuzz_check(std::strlen(up) < std::strlen(dir) || (std::strcmp(up, ".") == 0 && std::strlen(dir) == 1 && dir[0] != '.'));
            fuzz_check(steps < 4096);
            std::memcpy(dir, up, sizeof dir);
        }
        char joined[64];
        if (image_name_join(dir, name.path, joined, sizeof joined))
            fuzz_check(std::strlen(joined) < sizeof joined);
        else
            fuzz_check(joined[0] == 0);
    }
    return 0;
}
