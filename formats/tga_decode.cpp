// Targa decoding: uncompressed and run-length true-colour pixels into RGBA rows, top row first.
#include "formats/tga_decode.h"

#include "base/bin.h"
#include "base/file.h"
#include "base/mem.h"

namespace {

// Pixels are handled as words whose little-endian bytes are R, G, B, A: read from the file's
// B, G, R(, A) and written out with bin_put_u32le, so the bytes in memory are the same on any host.

// One stored pixel from the reader; the missing bytes of a pixel cut by the end of the file read
// as 255.
inline uint32_t tga_pixel(BinReader* r, uint32_t bytes_per_pixel) {
    uint32_t b, g, red, a = 255;
    if (const uint8_t* p = bin_take(r, bytes_per_pixel)) {
        b = p[0];
        g = p[1];
        red = p[2];
        if (bytes_per_pixel == 4) a = p[3];
    } else {
        b = bin_u8(r);
        g = bin_u8(r);
        red = bin_u8(r);
        if (bytes_per_pixel == 4) a = bin_u8(r);
    }
    return red | (g << 8) | (b << 16) | (a << 24);
}

// Converts n stored pixels to RGBA; the caller has checked that n pixels of bytes remain. A stored
// word B | G << 8 | R << 16 | A << 24 becomes R | G << 8 | B << 16 | A << 24.
inline void tga_convert(const uint8_t* __restrict src, uint8_t* __restrict dst, uint32_t n, uint32_t bytes_per_pixel) {
    if (bytes_per_pixel == 4) {
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t v = bin_get_u32le(src + 4 * static_cast<uint64_t>(i));
            bin_put_u32le(dst + 4 * static_cast<uint64_t>(i), (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
        }
        return;
    }
    // A 4-byte load of a 3-byte pixel reads one byte of the next, so the last pixel is done apart.
    if (n == 0) return;
    for (uint32_t i = 0; i + 1 < n; i++) {
        const uint32_t v = bin_get_u32le(src + 3 * static_cast<uint64_t>(i));
        bin_put_u32le(dst + 4 * static_cast<uint64_t>(i),
                      ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u);
    }
    const uint8_t* s = src + 3 * static_cast<uint64_t>(n - 1);
    uint8_t* d = dst + 4 * static_cast<uint64_t>(n - 1);
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
    d[3] = 255;
}

// n pixels from the reader into dst: straight from the bytes when they are all there, else one at
// a time so the missing ones read as 255.
inline void tga_copy(BinReader* r, uint8_t* dst, uint32_t n, uint32_t bytes_per_pixel) {
    if (const uint8_t* p = bin_take(r, static_cast<uint64_t>(n) * bytes_per_pixel)) {
        tga_convert(p, dst, n, bytes_per_pixel);
        return;
    }
    for (uint32_t i = 0; i < n; i++) bin_put_u32le(dst + 4 * static_cast<uint64_t>(i), tga_pixel(r, bytes_per_pixel));
}

} // namespace

uint32_t tga_decode(const uint8_t* data, uint64_t size, TgaImage* image) {
    image->width = 0;
    image->height = 0;
    image->rgba = nullptr;

    BinReader r = bin_reader(data, size, TGA_EOF_BYTE);
    uint8_t id_length = bin_u8(&r);
    uint8_t colormap_type = bin_u8(&r);
    uint8_t image_type = bin_u8(&r);
    bin_u16le(&r); // colour map first entry
    bin_u16le(&r); // colour map length
    bin_u8(&r);    // colour map entry size
    bin_u16le(&r); // x origin
    bin_u16le(&r); // y origin
    uint32_t width = bin_u16le(&r);
    uint32_t height = bin_u16le(&r);
    uint8_t pixel_size = bin_u8(&r);
    uint8_t descriptor = bin_u8(&r);

    uint32_t status = TGA_OK;
    if (image_type != TGA_TYPE_RGB && image_type != TGA_TYPE_RGB_RLE) status |= TGA_UNSUPPORTED_TYPE;
    if (colormap_type != 0 || (pixel_size != 32 && pixel_size != 24)) status |= TGA_UNSUPPORTED_DEPTH;
    if (status != TGA_OK) return status;

    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    if (width == 0 || height == 0) return TGA_EMPTY;
    uint64_t bytes = static_cast<uint64_t>(width) * height * 4; // at most about 17.2e9
    uint8_t* rgba = static_cast<uint8_t*>(mem_alloc(bytes));
    if (!rgba) return TGA_NO_MEMORY;

    bin_skip(&r, id_length);
    uint32_t bpp = pixel_size / 8;
    bool top_first = (descriptor & TGA_DESC_TOP_ORIGIN) != 0;
    uint64_t row_bytes = static_cast<uint64_t>(width) * 4;
    // Stored row k lands in buffer row k (top origin) or height - 1 - k (bottom origin).
    auto row_start = [&](uint32_t k) {
        uint32_t row = top_first ? k : height - 1 - k;
        return rgba + row * row_bytes;
    };

    if (image_type == TGA_TYPE_RGB) {
        for (uint32_t k = 0; k < height; k++) tga_copy(&r, row_start(k), width, bpp);
    } else {
        // Decoding is bounded by the buffer: it ends when the last stored row is full, even in the
        // middle of a packet, whose remaining pixels are then not read.
        uint32_t k = 0, x = 0;
        uint8_t* row = row_start(0);
        while (k < height) {
            uint8_t header = bin_u8(&r);
            uint32_t count = (header & 127u) + 1;
            bool run = (header & 128u) != 0;
            uint32_t value = run ? tga_pixel(&r, bpp) : 0;
            while (count > 0 && k < height) {
                uint32_t n = count < width - x ? count : width - x;
                uint8_t* dst = row + 4 * static_cast<uint64_t>(x);
                if (run) {
                    for (uint32_t i = 0; i < n; i++) bin_put_u32le(dst + 4 * static_cast<uint64_t>(i), value);
                } else {
                    tga_copy(&r, dst, n, bpp);
                }
                count -= n;
                x += n;
                if (x == width) {
                    x = 0;
                    k++;
                    if (k < height) row = row_start(k);
                }
            }
        }
    }
    image->rgba = rgba;
    return TGA_OK;
}

uint32_t tga_read(const char* path, TgaImage* image) {
    image->width = 0;
    image->height = 0;
    image->rgba = nullptr;
    FileData file;
    const FileReadResult read = file_read_all(path, &file);
    if (read == FILE_READ_TOO_LARGE) return TGA_CANNOT_OPEN | TGA_TOO_LARGE;
    if (read != FILE_READ_OK) return TGA_CANNOT_OPEN;
    uint32_t status = tga_decode(file.data, file.size, image);
    file_data_free(&file);
    return status;
}
