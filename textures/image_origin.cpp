// The origin of a path as the log names it, and the readers' loading line.
#include "textures/image_origin.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"

namespace {

uint64_t reads = 0; // texture_log_loading calls since start

} // namespace

// The archive or game folder that supplied the path (pak1 over pak0, a mod over its base), or the
// path itself.
bool image_origin(const char* path, char* out, uint64_t out_size) {
    if (!out || out_size == 0) return false;
    out[0] = 0;
    if (!path || !file_origin(path, out, static_cast<size_t>(out_size))) {
        out[0] = 0;
        return false;
    }
    return true;
}

void texture_log_loading(const char* kind, const char* path) {
    reads++;
    log_printf("loading %s texture %s ....\n", kind, path);
    char origin[4096];
    if (image_origin(path, origin, sizeof origin) && std::strcmp(origin, path) != 0) log_printf("  from %s\n", origin);
}

uint64_t texture_reads() { return reads; }
