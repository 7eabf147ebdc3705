// PNG decoding from memory: libpng reads through a bounded memory source, expands every colour
// type to RGBA, and writes the rows straight into the caller's buffer.
#include "formats/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "base/mem.h"

namespace {

enum { PNG_SIGNATURE_SIZE = 8 };

// The bytes libpng reads from; a read past `size` is an error, never a read outside the buffer.
struct PngSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos; // next byte handed out, pos <= size
};

// Where a longjmp came from, and what was allocated before it, for the caller to free.
struct PngWork {
    bool header_read; // png_read_info returned: a failure from now on is in the pixel data
    uint8_t* rgba;    // the pixel buffer, width * height * 4 bytes, or null
    png_bytep* rows;  // height pointers into rgba, or null
};

void source_read(png_structp png, png_bytep out, png_size_t length) {
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) png_error(png, "the file ends inside a chunk");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// Errors leave through longjmp into decode_run; warnings are not ours to print.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Everything libpng may leave by longjmp runs here. The frame holds nothing with a destructor, and
// no local of it is read after a longjmp; what it allocates is kept in `work`, which the caller
// frees on every path.
PngDecodeStatus decode_run(png_structp png, png_infop info, PngSource* src, PngWork* work, PngImage* image) {
    if (setjmp(png_jmpbuf(png))) return work->header_read ? PNG_DECODE_BAD_DATA : PNG_DECODE_BAD_HEADER;
    png_set_read_fn(png, src, source_read);
    png_set_sig_bytes(png, PNG_SIGNATURE_SIZE);
    png_read_info(png, info);
    work->header_read = true;

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    // libpng refuses a side of 0 or above its limit in the header chunk; both sides fit an int32.
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    uint64_t pixels = 0, bytes = 0;
    if (!mem_mul(width, height, &pixels) || !mem_mul(pixels, 4, &bytes) || bytes > MEM_MAX_ALLOCATION)
        return PNG_DECODE_NO_MEMORY;

    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bit_depth == 16) png_set_scale_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Applied only to rows that have no alpha after the steps above.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows must be what the buffer is sized for, whatever the file said.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4 || png_get_channels(png, info) != 4 ||
        png_get_bit_depth(png, info) != 8)
        return PNG_DECODE_BAD_DATA;

    work->rgba = static_cast<uint8_t*>(mem_alloc(bytes));
    uint64_t row_table = 0;
    if (mem_mul(height, sizeof(png_bytep), &row_table)) work->rows = static_cast<png_bytep*>(mem_alloc(row_table));
    if (!work->rgba || !work->rows) return PNG_DECODE_NO_MEMORY;
    for (png_uint_32 y = 0; y < height; y++) work->rows[y] = work->rgba + static_cast<uint64_t>(y) * width * 4;
    png_read_image(png, work->rows);
    return PNG_DECODE_OK;
}

} // namespace

PngDecodeStatus png_decode_rgba(const uint8_t* data, uint64_t size, PngImage* image) {
    image->width = 0;
    image->height = 0;
    image->rgba = nullptr;
    if (!data || size < PNG_SIGNATURE_SIZE || png_sig_cmp(data, 0, PNG_SIGNATURE_SIZE) != 0)
        return PNG_DECODE_BAD_HEADER;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return PNG_DECODE_INIT_FAILED;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PNG_DECODE_INIT_FAILED;
    }
    PngSource src = {data, size, PNG_SIGNATURE_SIZE};
    PngWork work = {false, nullptr, nullptr};
    const PngDecodeStatus status = decode_run(png, info, &src, &work, image);
    png_destroy_read_struct(&png, &info, nullptr);
    mem_free(work.rows);
    if (status == PNG_DECODE_OK) {
        image->rgba = work.rgba;
    } else {
        mem_free(work.rgba);
    }
    return status;
}
