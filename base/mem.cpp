// Shared allocation with a size limit and failure injection for tests.
#include "base/mem.h"

#include <cstdlib>
#include <cstring>

static uint64_t mem_calls;   // allocation calls since start
static uint64_t mem_fail_at; // call number that fails, 0 = none
static uint64_t mem_live;    // blocks handed out and not yet freed

void mem_fail_nth(uint64_t n) { mem_fail_at = n ? mem_calls + n : 0; }
uint64_t mem_alloc_count() { return mem_calls; }
uint64_t mem_live_blocks() { return mem_live; }

bool mem_mul(uint64_t a, uint64_t b, uint64_t* out) {
    if (a != 0 && b > UINT64_MAX / a) return false;
    *out = a * b;
    return true;
}

void* mem_alloc(uint64_t size) {
    mem_calls++;
    if (mem_fail_at != 0 && mem_calls == mem_fail_at) {
        mem_fail_at = 0;
        return nullptr;
    }
    if (size > MEM_MAX_ALLOCATION) return nullptr;
    // malloc(0) may return null; give every successful call a distinct block.
    void* p = std::malloc(size ? static_cast<size_t>(size) : 1);
    if (p) mem_live++;
    return p;
}

void* mem_calloc(uint64_t count, uint64_t size) {
    uint64_t total;
    if (!mem_mul(count, size, &total)) {
        mem_calls++;
        return nullptr;
    }
    void* p = mem_alloc(total);
    if (p) std::memset(p, 0, total ? static_cast<size_t>(total) : 1);
    return p;
}

void mem_free(void* p) {
    if (!p) return;
    mem_live--;
    std::free(p);
}
