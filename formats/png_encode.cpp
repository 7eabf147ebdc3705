/*
 * Turns rows of RGBA pixels into a finished PNG held in one growing memory buffer. The encoder
 * hands libpng one row at a time, and libpng calls back into the sink, which appends the bytes to
 * the caller's buffer. A failed allocation in the sink is only recorded there, and the row loop
 * turns it into a jump. Errors meet at the setjmp, which frees the structures, the row and the
 * partial output.
 */
#include "formats/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "base/mem.h"

namespace {

// Bytes in use are out->size and bytes allocated are capacity, with size <= capacity; once failed
// is set, later writes are dropped.
struct PngSink {
    PngBuffer* out;
    uint64_t capacity;
    bool failed;
};

void sink_write(png_structp png, png_bytep bytes, png_size_t length) {
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->failed) return;
    PngBuffer* out = sink->out;
    if (out->size + length > sink->capacity) {
        // Doubling from 4096: a first write of 10000 bytes allocates 16384.
        uint64_t capacity = sink->capacity ? sink->capacity : 4096;
        while (capacity < out->size + length) capacity *= 2;
        uint8_t* grown = static_cast<uint8_t*>(mem_alloc(capacity));
        if (!grown) {
            sink->failed = true;
            return;
        }
        if (out->size) std::memcpy(grown, out->data, out->size);
        mem_free(out->data);
        out->data = grown;
        sink->capacity = capacity;
    }
    std::memcpy(out->data + out->size, bytes, length);
    out->size += length;
}

void sink_flush(png_structp) {}

// Errors leave through longjmp into png_encode_rgba; warnings are not ours to print.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

} // namespace

bool png_encode_rgba(const uint8_t* rgba, int32_t width, int32_t height, int32_t stride, bool keep_alpha,
                     PngBuffer* out, PngEffort effort) {
    *out = {nullptr, 0};
    // The side limit also keeps width * 4 inside an int32: 65535 * 4 is 262140.
    if (!rgba || width <= 0 || height <= 0 || width > 65535 || height > 65535 || stride < width * 4) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Everything setjmp may come back to is volatile or set before it.
    PngSink sink = {out, 0, false};
    uint8_t* volatile row = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        mem_free(row);
        mem_free(out->data);
        *out = {nullptr, 0};
        return false;
    }
    png_set_write_fn(png, &sink, sink_write, sink_flush);
    if (effort == PNG_EFFORT_FAST) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 keep_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!keep_alpha) row = static_cast<uint8_t*>(mem_alloc(static_cast<uint64_t>(width) * 3));
    if (!keep_alpha && !row) png_longjmp(png, 1);
    for (int32_t y = 0; y < height; y++) {
        // The offset is 64-bit because 65534 rows of 262140 bytes pass the int32 range.
        const uint8_t* src = rgba + static_cast<int64_t>(y) * stride;
        if (keep_alpha) {
            png_write_row(png, const_cast<png_bytep>(src));
        } else {
            for (int32_t x = 0; x < width; x++) std::memcpy(row + x * 3, src + x * 4, 3);
            png_write_row(png, row);
        }
        if (sink.failed) png_longjmp(png, 1);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    mem_free(row);
    // png_write_end can still write through the sink after the loop's last check. The libpng
    // structures are gone by now, so this path cleans up without a jump.
    if (sink.failed) {
        mem_free(out->data);
        *out = {nullptr, 0};
        return false;
    }
    return true;
}
