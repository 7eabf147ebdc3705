// What every fuzz target shares: the size band it leaves out for speed, and checks that make a
// decoder's claims about its own output fail loudly under the sanitizers.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "base/mem.h"

// Images of more than this many pixels that would still be allocated are left out: decoding them
// is correct but takes long enough to starve the search of executions. Images above the
// allocation limit still go through, so the refusal path stays fuzzed; the regression tests load
// the large sizes in between.
enum : uint64_t { FUZZ_MAX_PIXELS = 1ull << 20 };

inline bool fuzz_skip_image(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    uint64_t pixels = width * height; // both are below 2^32 in every format fuzzed here
    return pixels > FUZZ_MAX_PIXELS && pixels <= MEM_MAX_ALLOCATION / bytes_per_pixel;
}

// A broken invariant: abort, which libFuzzer reports as a crash with this input.
inline void fuzz_check(bool ok) {
    if (!ok) std::abort();
}

// Reads the first and the last byte of a buffer the decoder says holds `bytes` bytes, so that
// AddressSanitizer reports a buffer shorter than its claim.
inline void fuzz_touch(const void* buffer, uint64_t bytes) {
    if (bytes == 0) return;
    const volatile uint8_t* p = static_cast<const volatile uint8_t*>(buffer);
    fuzz_check(p != nullptr);
    (void)p[0];
    (void)p[bytes - 1];
}

// What an image decoder promises of its result: no pixels when it failed; on success sides from 1
// to max_side and width * height * bytes_per_pixel bytes of pixels, which are then freed.
inline void fuzz_check_image(bool ok, uint8_t* pixels, int64_t width, int64_t height, int64_t max_side,
                             uint64_t bytes_per_pixel) {
    if (!ok) {
        fuzz_check(pixels == nullptr);
        return;
    }
    fuzz_check(width >= 1 && width <= max_side && height >= 1 && height <= max_side);
    fuzz_touch(pixels, static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytes_per_pixel);
    mem_free(pixels);
}
