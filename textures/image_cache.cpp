// The open's image cache: a table of paths read, each with its own hold on the texture read.
#include "textures/image_cache.h"

#include <cstring>

#include "base/mem.h"
#include "base/text.h"
#include "textures/image_lookup.h"

namespace {

struct CachedImage {
    char* path;      // the path read, text_dup'ed; null for a free entry
    uint64_t hash;   // of path, alpha and sampling
    bool keep_alpha; // the texture holds the image's alpha
    uint32_t sampling; // the caller's sampling
    Texture* texture; // the cache's own hold on what the reader left, mem_alloc'ed: it stays where
                      // it is when the table grows, as a texture whose upload is held back must
    bool read;       // the reader's answer
};

// An open-addressed table by path; a few dozen images an open, grown by doubling.
CachedImage* images = nullptr; // capacity entries, mem_calloc'ed
uint32_t capacity = 0;         // 0 or a power of two
uint32_t used = 0;             // entries holding a path, at most half of capacity

uint64_t hash_of(const char* path) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; p++) h = (h ^ *p) * 1099511628211ull;
    return h;
}

CachedImage* slot_for(CachedImage* table, uint32_t size, const char* path, uint64_t hash, bool keep_alpha,
                      uint32_t sampling) {
    for (uint32_t i = static_cast<uint32_t>(hash) & (size - 1);; i = (i + 1) & (size - 1))
        if (!table[i].path || (table[i].hash == hash && table[i].keep_alpha == keep_alpha &&
                               table[i].sampling == sampling && std::strcmp(table[i].path, path) == 0))
            return &table[i];
}

// Room for one more path; false when memory ran out.
bool make_room() {
    if (2 * (used + 1) <= capacity) return true;
    const uint32_t bigger = capacity ? 2 * capacity : 32;
    auto table = static_cast<CachedImage*>(mem_calloc(bigger, sizeof(CachedImage)));
    if (!table) return false;
    for (uint32_t i = 0; i < capacity; i++)
        if (images[i].path)
            *slot_for(table, bigger, images[i].path, images[i].hash, images[i].keep_alpha, images[i].sampling) = images[i];
    mem_free(images);
    images = table;
    capacity = bigger;
    return true;
}

} // namespace

bool image_cache_load(Texture* tex, const char* path, uint32_t sampling) {
    if (!path) return false;
    const bool keep_alpha = tex->keep_alpha;
    const uint64_t hash = (hash_of(path) ^ (keep_alpha ? 0x9e3779b97f4a7c15ull : 0)) * 31 + sampling;
    CachedImage* entry = capacity ? slot_for(images, capacity, path, hash, keep_alpha, sampling) : nullptr;
    if (entry && entry->path && texture_share(entry->texture, tex)) return entry->read;
    if (!entry || !entry->path) {
        // Without room the image is read for tex alone.
        char* copy = make_room() ? text_dup(path) : nullptr;
        Texture* held = copy ? static_cast<Texture*>(mem_calloc(1, sizeof(Texture))) : nullptr;
        if (!held) {
            mem_free(copy);
            return image_load_file(tex, path);
        }
        entry = slot_for(images, capacity, path, hash, keep_alpha, sampling);
        *entry = CachedImage{copy, hash, keep_alpha, sampling, held, false};
        entry->texture->keep_alpha = keep_alpha;
        used++;
        entry->read = image_load_file(entry->texture, path);
    }
    // A texture that cannot be shared is read again for tex.
    if (!texture_share(entry->texture, tex)) return image_load_file(tex, path);
    return entry->read;
}

void image_cache_clear() {
    for (uint32_t i = 0; i < capacity; i++) {
        if (!images[i].path) continue;
        texture_release(images[i].texture);
        mem_free(images[i].texture);
        mem_free(images[i].path);
    }
    mem_free(images);
    images = nullptr;
    capacity = 0;
    used = 0;
}

int32_t image_cache_size() { return static_cast<int32_t>(used); }
