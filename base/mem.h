// The one allocation function that readers and loaders share. It refuses sizes above the
// per-allocation limit and can be told to fail the Nth call, so tests can walk every
// "cannot be allocated" path.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint64_t { MEM_MAX_ALLOCATION = 256ull * 1024 * 1024 }; // bytes, per allocation

void* mem_alloc(uint64_t size);         // null on failure or above the limit; size 0 gives a block
void* mem_calloc(uint64_t count, uint64_t size); // zero-filled; null on overflow or failure
void mem_free(void* p);                 // null is ignored

// Overflow-checked size products: false when the product does not fit in 64 bits.
bool mem_mul(uint64_t a, uint64_t b, uint64_t* out);

// Test hook: the nth allocation from now (1 = the next one) fails; 0 disables. Counts every
// mem_alloc / mem_calloc call.
void mem_fail_nth(uint64_t n);
uint64_t mem_alloc_count(); // calls since start, for tests
uint64_t mem_live_blocks(); // blocks handed out and not yet given back to mem_free, for tests
