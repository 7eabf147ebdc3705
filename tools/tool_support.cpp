// File writers for the sample-folder generators.
#include "tools/tool_support.h"

#include <cstdio>

bool tool_write_file(const std::string& path, const void* data, size_t size) {
    // Replaces an existing file; the folder must already exist.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so the file is closed even after a short write, and a failed final flush
    // counts too.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool tool_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    return tool_write_file(path, bytes.data(), bytes.size());
}

// Writes size() bytes, so no terminating null reaches the file.
bool tool_write_text(const std::string& path, const std::string& text) {
    return tool_write_file(path, text.data(), text.size());
}
