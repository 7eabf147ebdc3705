// PCX decoding: run-length indices through the trailing 256-colour palette into RGB rows.
#include "formats/pcx_decode.h"

#include <cstring>

#include "base/bin.h"
#include "base/file.h"
#include "base/mem.h"

PcxStatus pcx_decode(const uint8_t* data, uint64_t size, PcxImage* image) {
    image->width = 0;
    image->height = 0;
    image->rgb = nullptr;
    if (!data || size < PCX_HEADER_SIZE) return PCX_TOO_SHORT;

    BinReader r = bin_reader(data, size, PCX_EOF_BYTE);
    if (bin_u8(&r) != PCX_MANUFACTURER) return PCX_NOT_PCX;
    bin_seek(&r, 8);
    uint32_t width = static_cast<uint32_t>(bin_u16le(&r)) + 1;
    uint32_t height = static_cast<uint32_t>(bin_u16le(&r)) + 1;
    bin_seek(&r, 66);
    uint32_t bytes_per_line = bin_u16le(&r);
    if (size < PCX_PALETTE_SIZE + 1 || data[size - PCX_PALETTE_SIZE - 1] != PCX_PALETTE_MARKER) return PCX_NO_PALETTE;
    const uint8_t* palette = data + size - PCX_PALETTE_SIZE;

    uint64_t pixels = static_cast<uint64_t>(width) * height; // at most 2^32, cannot overflow
    uint64_t rgb_size;
    if (!mem_mul(pixels, 3, &rgb_size)) return PCX_NO_MEMORY;
    // One spare byte lets every pixel be stored as a 4-byte word.
    uint8_t* rgb = static_cast<uint8_t*>(mem_alloc(rgb_size + 1));
    if (!rgb) return PCX_NO_MEMORY;

    // Palette entries as little-endian words (red in the low byte) for the 4-byte stores.
    uint32_t colors[256];
    for (int i = 0; i < 256; i++) {
        colors[i] = static_cast<uint32_t>(palette[3 * i]) | (static_cast<uint32_t>(palette[3 * i + 1]) << 8) |
                    (static_cast<uint32_t>(palette[3 * i + 2]) << 16);
    }

    // Rows padded past the width decode their padding too, so the next row starts where the file
    // starts it; the padding values are dropped.
    uint32_t row_length = bytes_per_line > width ? bytes_per_line : width;
    bin_seek(&r, PCX_HEADER_SIZE);
    uint32_t run_left = 0; // pixels still to come from the current run, 0..256
    uint8_t value = 0;     // index the current run repeats

    // Stores n pixels of colour c at columns [x, x + n) of the current row, dropping those in the
    // padding past the width.
    uint8_t* out = rgb;
    auto emit = [&](uint32_t x, uint32_t n, uint32_t c) {
        uint32_t end = x + n < width ? x + n : width;
        for (uint32_t i = x; i < end; i++) {
            std::memcpy(out, &c, 4);
            out += 3;
        }
    };
    // Past the end of the file every byte reads as 255, a run of 63 pixels of index 255, so the
    // rest of the image is that colour. It is filled at once: walked run by run through whatever
    // padding the header claims, it would cost up to 2^32 / 63 steps for a file of a few bytes.
    bool exhausted = false;
    for (uint32_t y = 0; y < height && !exhausted; y++) {
        uint32_t x = 0;
        if (run_left != 0) {
            // A run carried on from the row above.
            uint32_t n = run_left < row_length ? run_left : row_length;
            emit(0, n, colors[value]);
            run_left -= n;
            x = n;
        }
        while (x < row_length) {
            if (bin_remaining(&r) == 0) {
                exhausted = true;
                break;
            }
            uint32_t count;
            if (const uint8_t* p = bin_peek(&r, 2)) {
                // Both bytes a packet can take are there, so neither needs the end-of-file rule.
                uint8_t b = p[0], after = p[1];
                bool run = b >= 192;
                count = run ? ((b & 63) ? (b & 63) : 256u) : 1u;
                value = run ? after : b;
                r.pos += run ? 2 : 1;
            } else {
                uint8_t b = bin_u8(&r);
                count = b >= 192 ? ((b & 63) ? (b & 63) : 256u) : 1u;
                value = b >= 192 ? bin_u8(&r) : b;
            }
            uint32_t c = colors[value];
            if (count == 1) {
                if (x < width) {
                    std::memcpy(out, &c, 4);
                    out += 3;
                }
                x++;
                continue;
            }
            uint32_t n = count < row_length - x ? count : row_length - x;
            emit(x, n, c);
            run_left = count - n;
            x += n;
        }
    }

    if (exhausted) {
        const uint32_t c = colors[PCX_EOF_BYTE];
        for (const uint8_t* end = rgb + rgb_size; out < end; out += 3) std::memcpy(out, &c, 4);
    }

    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->rgb = rgb;
    return PCX_OK;
}

int pcx_read(const char* path, PcxImage* image) {
    image->width = 0;
    image->height = 0;
    image->rgb = nullptr;
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) return 0;
    PcxStatus status = pcx_decode(file.data, file.size, image);
    file_data_free(&file);
    return status == PCX_OK ? 1 : 0;
}
