// Bitmap decoding: 24-bit rows copied and 32-bit pixels packed to 24 bits, rows put top first.
#include "formats/bmp_decode.h"

#include <cstring>

#include "base/bin.h"
#include "base/file.h"
#include "base/mem.h"

BmpStatus bmp_decode(const uint8_t* data, uint64_t size, BmpImage* image) {
    *image = BmpImage{false, 0, 0, 0, 0, nullptr};
    if (!data || size < BMP_FILE_HEADER_SIZE) return BMP_TOO_SHORT;
    if (data[0] != 'B' || data[1] != 'M') return BMP_NOT_BMP;
    BinReader r = bin_reader(data, size);
    bin_seek(&r, 10);
    uint32_t data_offset = bin_u32le(&r);
    if (data_offset < BMP_MIN_DATA_OFFSET || data_offset > size) return BMP_BAD_HEADER;

    bin_seek(&r, 18);
    int32_t width = bin_s32le(&r);
    int32_t height = bin_s32le(&r);
    bin_u16le(&r); // planes
    uint32_t bit_count = bin_u16le(&r);
    bin_u32le(&r); // compression
    uint64_t image_size = bin_u32le(&r);
    image->size_known = true;
    image->width = width;
    image->height = height;

    uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    uint64_t cols = width > 0 ? static_cast<uint64_t>(width) : 0;
    if (image_size == 0) {
        // As the header's own arithmetic has it; a negative width comes out huge and fails below.
        uint64_t computed_stride = (bit_count * static_cast<uint64_t>(static_cast<uint32_t>(width)) + 31) / 32 * 4;
        if (!mem_mul(rows, computed_stride, &image_size)) return BMP_SHORT_PIXELS;
    }
    if (image_size > size - data_offset) return BMP_SHORT_PIXELS;

    bool wide = bit_count == 32;
    uint64_t file_stride = wide ? cols * 4 : (cols * 3 + 3) / 4 * 4;
    uint64_t out_stride = (cols * 3 + 3) / 4 * 4;
    if (cols == 0 || rows == 0) {
        // Nothing to read, so nothing can be short either.
        return BMP_EMPTY;
    }
    if (file_stride > image_size / rows) return BMP_SHORT_PIXELS; // rows * file_stride > image size

    uint64_t out_size = rows * out_stride; // <= rows * file_stride <= image size: no overflow
    uint8_t* bgr = static_cast<uint8_t*>(mem_alloc(out_size));
    if (!bgr) return BMP_NO_MEMORY;

    const uint8_t* pixels = data + data_offset;
    bool top_first = height < 0;
    for (uint64_t k = 0; k < rows; k++) {
        const uint8_t* src = pixels + k * file_stride;
        uint8_t* dst = bgr + (top_first ? k : rows - 1 - k) * out_stride;
        if (!wide) {
            std::memcpy(dst, src, static_cast<size_t>(out_stride));
            continue;
        }
        // Whole words in and out: each 4-byte store also writes the next pixel's first byte,
        // which that pixel then overwrites; the last pixel of the row is stored byte by byte.
        for (uint64_t x = 0; x + 1 < cols; x++) {
            uint32_t v;
            std::memcpy(&v, src + 4 * x, 4);
            std::memcpy(dst + 3 * x, &v, 4);
        }
        const uint8_t* s = src + 4 * (cols - 1);
        uint8_t* d = dst + 3 * (cols - 1);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        for (uint64_t pad = cols * 3; pad < out_stride; pad++) dst[pad] = 0;
    }
    image->rows = static_cast<uint32_t>(rows);
    image->row_bytes = static_cast<uint32_t>(out_stride);
    image->bgr = bgr;
    return BMP_OK;
}

BmpStatus bmp_read(const char* path, BmpImage* image) {
    *image = BmpImage{false, 0, 0, 0, 0, nullptr};
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) return BMP_CANNOT_OPEN;
    BmpStatus status = bmp_decode(file.data, file.size, image);
    file_data_free(&file);
    return status;
}
