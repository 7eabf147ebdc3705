// Targa decoding: uncompressed and run-length true-colour pixels into RGBA rows, top row first.
#include "formats/tga_decode.h"

#include <cstring>

#include "base/bin.h"
#include "base/file.h"
#include "base/mem.h"

// Targa header, 18 bytes, little-endian, read field by field:
//   0   u8   id length: bytes after the header to skip
//   1   u8   colour map type, must be 0
//   2   u8   image type: 2 uncompressed true-colour, 10 run-length true-colour
//   3   u16  colour map first entry (ignored)
//   5   u16  colour map length (ignored)
//   7   u8   colour map entry size (ignored)
//   8   u16  x origin (ignored)
//   10  u16  y origin (ignored)
//   12  u16  width
//   14  u16  height
//   16  u8   pixel size: 24 (B, G, R) or 32 (B, G, R, A)
//   17  u8   image descriptor: bit 5 set means the top row is stored first, else the bottom row
// Run-length packets: a header byte c covers (c & 127) + 1 pixels; with bit 7 set one pixel
// follows and repeats, otherwise that many pixels follow. Packets run on across row ends.
// Bytes past the end of the file read as 255.
enum {
    TGA_HEADER_SIZE = 18,
    TGA_TYPE_RGB = 2,
    TGA_TYPE_RGB_RLE = 10,
    TGA_DESC_TOP_ORIGIN = 0x20,
    TGA_EOF_BYTE = 255,
};

namespace {

struct TgaCursor {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

inline uint8_t tga_byte(TgaCursor* c) { return c->pos < c->size ? c->data[c->pos++] : static_cast<uint8_t>(TGA_EOF_BYTE); }

// One stored pixel as an RGBA word in memory order.
inline uint32_t tga_pixel(TgaCursor* c, uint32_t bytes_per_pixel) {
    uint8_t px[4];
    if (c->size - c->pos >= 4 && c->pos <= c->size) {
        const uint8_t* p = c->data + c->pos;
        px[0] = p[2];
        px[1] = p[1];
        px[2] = p[0];
        px[3] = bytes_per_pixel == 4 ? p[3] : 255;
        c->pos += bytes_per_pixel;
    } else {
        uint8_t b = tga_byte(c), g = tga_byte(c), r = tga_byte(c);
        px[0] = r;
        px[1] = g;
        px[2] = b;
        px[3] = bytes_per_pixel == 4 ? tga_byte(c) : 255;
    }
    uint32_t w;
    std::memcpy(&w, px, 4);
    return w;
}

// Converts n stored pixels to RGBA; the caller has checked that n pixels of bytes remain. Pixels
// are handled as 32-bit little-endian words, B | G << 8 | R << 16 | A << 24 as stored, turned
// into R | G << 8 | B << 16 | A << 24 as written.
inline void tga_convert(const uint8_t* __restrict src, uint8_t* __restrict dst, uint32_t n, uint32_t bytes_per_pixel) {
    if (bytes_per_pixel == 4) {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t v;
            std::memcpy(&v, src + 4 * static_cast<uint64_t>(i), 4);
            v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            std::memcpy(dst + 4 * static_cast<uint64_t>(i), &v, 4);
        }
        return;
    }
    // A 4-byte load of a 3-byte pixel reads one byte of the next, so the last pixel is done apart.
    if (n == 0) return;
    for (uint32_t i = 0; i + 1 < n; i++) {
        uint32_t v;
        std::memcpy(&v, src + 3 * static_cast<uint64_t>(i), 4);
        v = (__builtin_bswap32(v) >> 8) | 0xFF000000u;
        std::memcpy(dst + 4 * static_cast<uint64_t>(i), &v, 4);
    }
    const uint8_t* s = src + 3 * static_cast<uint64_t>(n - 1);
    uint8_t* d = dst + 4 * static_cast<uint64_t>(n - 1);
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
    d[3] = 255;
}

// n pixels from the cursor into dst: straight from the bytes when they are all there, else one at
// a time so the missing ones read as 255.
inline void tga_copy(TgaCursor* c, uint8_t* dst, uint32_t n, uint32_t bytes_per_pixel) {
    uint64_t need = static_cast<uint64_t>(n) * bytes_per_pixel;
    if (c->pos <= c->size && c->size - c->pos >= need) {
        tga_convert(c->data + c->pos, dst, n, bytes_per_pixel);
        c->pos += need;
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t w = tga_pixel(c, bytes_per_pixel);
        std::memcpy(dst + 4 * static_cast<uint64_t>(i), &w, 4);
    }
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
    uint64_t bytes = static_cast<uint64_t>(width) * height * 4; // at most about 17.2e9
    uint8_t* rgba = static_cast<uint8_t*>(mem_alloc(bytes));
    if (!rgba) return TGA_NO_MEMORY;

    bin_skip(&r, id_length);
    TgaCursor c = {data, r.size, r.pos};
    uint32_t bpp = pixel_size / 8;
    bool top_first = (descriptor & TGA_DESC_TOP_ORIGIN) != 0;
    uint64_t row_bytes = static_cast<uint64_t>(width) * 4;
    // Stored row k lands in buffer row k (top origin) or height - 1 - k (bottom origin).
    auto row_start = [&](uint32_t k) {
        uint32_t row = top_first ? k : height - 1 - k;
        return rgba + row * row_bytes;
    };

    if (width != 0 && height != 0) {
        if (image_type == TGA_TYPE_RGB) {
            for (uint32_t k = 0; k < height; k++) tga_copy(&c, row_start(k), width, bpp);
        } else {
            // Decoding is bounded by the buffer: it ends when the last stored row is full, even in
            // the middle of a packet, whose remaining pixels are then not read.
            uint32_t k = 0, x = 0;
            uint8_t* row = row_start(0);
            while (k < height) {
                uint8_t header = tga_byte(&c);
                uint32_t count = (header & 127u) + 1;
                bool run = (header & 128u) != 0;
                uint32_t value = run ? tga_pixel(&c, bpp) : 0;
                while (count > 0 && k < height) {
                    uint32_t n = count < width - x ? count : width - x;
                    uint8_t* dst = row + 4 * static_cast<uint64_t>(x);
                    if (run) {
                        for (uint32_t i = 0; i < n; i++) std::memcpy(dst + 4 * i, &value, 4);
                    } else {
                        tga_copy(&c, dst, n, bpp);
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
    }
    image->rgba = rgba;
    return TGA_OK;
}

uint32_t tga_read(const char* path, TgaImage* image) {
    image->width = 0;
    image->height = 0;
    image->rgba = nullptr;
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) return TGA_CANNOT_OPEN;
    uint32_t status = tga_decode(file.data, file.size, image);
    file_data_free(&file);
    return status;
}
