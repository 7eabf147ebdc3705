// The image writers behind every generated picture: the sample folder's, the tests' and the
// benchmarks'.
#include "tools/fixture_images.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include "tools/fixture_bytes.h"

// Turns pixels held in memory into complete PCX, TGA, BMP, JPEG and PNG files, returned as byte
// vectors. The first three are assembled by hand, header first and then the rows, with the
// little-endian appenders; libjpeg and libpng do the other two. For PNG, fixture_encode_png packs
// the samples to the bit depth, then write_packed_rows drives libpng, whose output comes back
// through the sink callbacks. The last two functions patch a finished PNG in place, using
// big-endian helpers because PNG stores its numbers that way. Nothing is kept between calls.
std::vector<uint8_t> fixture_encode_pcx(const uint8_t* indices, int width, int height, const uint8_t* palette) {
    std::vector<uint8_t> o;
    int bytes_per_line = width + (width & 1); // even, as PCX writers pad
    o.push_back(10); // manufacturer
    o.push_back(5);  // version
    o.push_back(1);  // run-length encoding
    o.push_back(8);  // bits per pixel
    fixture_put16(o, 0);
    fixture_put16(o, 0);
    // The window's last column and row, not its size: a picture 320 wide stores 319.
    fixture_put16(o, static_cast<uint32_t>(width - 1));
    fixture_put16(o, static_cast<uint32_t>(height - 1));
    fixture_put16(o, 72);
    fixture_put16(o, 72);
    o.resize(o.size() + 48, 0); // 16-colour header palette
    o.push_back(0);             // reserved
    o.push_back(1);             // planes
    fixture_put16(o, static_cast<uint32_t>(bytes_per_line));
    fixture_put16(o, 1); // palette info: colour
    o.resize(128, 0);
    // One byte longer than an odd width; the copy below never reaches that byte, so the padding
    // stays 0.
    std::vector<uint8_t> row(static_cast<size_t>(bytes_per_line), 0);
    for (int y = 0; y < height; y++) {
        std::memcpy(row.data(), indices + static_cast<size_t>(y) * width, static_cast<size_t>(width));
        for (int x = 0; x < bytes_per_line;) {
            uint8_t v = row[static_cast<size_t>(x)];
            // A count has six bits, hence 63 at most. Runs end with the row, though they may take
            // in its padding byte.
            int run = 1;
            while (x + run < bytes_per_line && run < 63 && row[static_cast<size_t>(x + run)] == v) run++;
            // A byte with both top bits set reads as a count, so a lone value of 192 or more needs
            // a count of 1: 200 becomes 193, 200, while a lone 7 stays 7 and five 7s become 197,
            // 7.
            if (run > 1 || v >= 192) o.push_back(static_cast<uint8_t>(192 | run));
            o.push_back(v);
            x += run;
        }
    }
    o.push_back(12);
    o.insert(o.end(), palette, palette + 768);
    return o;
}

// The input has 4 bytes per pixel even for 24-bit output, which leaves the alpha out. Packets
// never cross a row, since x starts again at 0 for each.
std::vector<uint8_t> fixture_encode_tga(const uint8_t* rgba, int width, int height, int bits, bool rle,
                                        bool top_left_origin) {
    std::vector<uint8_t> o;
    o.push_back(0);              // id length
    o.push_back(0);              // colour map type
    o.push_back(rle ? 10 : 2);   // image type
    o.resize(o.size() + 5, 0);   // colour map description
    fixture_put16(o, 0);
    fixture_put16(o, 0);
    fixture_put16(o, static_cast<uint32_t>(width));
    fixture_put16(o, static_cast<uint32_t>(height));
    o.push_back(static_cast<uint8_t>(bits));
    // The low four bits count the alpha bits and 0x20 marks a top-left origin: 32 bits from the
    // top gives 0x28.
    o.push_back(static_cast<uint8_t>((bits == 32 ? 8 : 0) | (top_left_origin ? 0x20 : 0)));
    int bpp = bits / 8;
    // Takes y in file order, flips it for a bottom-left origin and reorders RGBA to BGRA. It
    // writes four bytes whatever the depth, so out needs room for four; callers use the first bpp.
    auto pixel = [&](int x, int y, uint8_t* out) {
        int row = top_left_origin ? y : height - 1 - y;
        const uint8_t* p = rgba + (static_cast<size_t>(row) * width + x) * 4;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = p[3];
    };
    for (int y = 0; y < height; y++) {
        int x = 0;
        while (x < width) {
            uint8_t px[4];
            pixel(x, y, px);
            if (!rle) {
                o.insert(o.end(), px, px + bpp);
                x++;
                continue;
            }
            int run = 1;
            uint8_t next[4];
            while (x + run < width && run < 128) {
                pixel(x + run, y, next);
                if (std::memcmp(next, px, static_cast<size_t>(bpp)) != 0) break;
                run++;
            }
            if (run > 1) {
                // The low seven bits hold the length less one, which is why runs stop at 128: five
                // equal pixels give 0x84 and one pixel.
                o.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                o.insert(o.end(), px, px + bpp);
                x += run;
            } else {
                // raw packet up to the next repeat
                int n = 1;
                // Pixel x is known to differ from the next one. The packet stops before a pixel
                // that equals its successor, leaving that pair to a run packet: A B C C becomes a
                // raw packet of two, then a run of two.
                while (x + n < width && n < 128) {
                    uint8_t a[4], b[4];
                    pixel(x + n, y, a);
                    if (x + n + 1 < width) {
                        pixel(x + n + 1, y, b);
                        if (std::memcmp(a, b, static_cast<size_t>(bpp)) == 0) break;
                    }
                    n++;
                }
                o.push_back(static_cast<uint8_t>(n - 1));
                for (int i = 0; i < n; i++) {
                    pixel(x + i, y, px);
                    o.insert(o.end(), px, px + bpp);
                }
                x += n;
            }
        }
    }
    return o;
}

std::vector<uint8_t> fixture_encode_bmp(const uint8_t* rgba, int width, int height, int bits, bool top_down) {
    int bpp = bits / 8;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes, stored as 12.
    int stride = (width * bpp + 3) & ~3;
    uint32_t image_size = static_cast<uint32_t>(stride * height);
    std::vector<uint8_t> o;
    o.push_back('B');
    o.push_back('M');
    fixture_put32(o, 54 + image_size);
    fixture_put32(o, 0);
    // The pixels start right after the 14-byte file header and the 40-byte info header.
    fixture_put32(o, 54);
    fixture_put32(o, 40);
    fixture_put32(o, static_cast<uint32_t>(width));
    fixture_put32(o, static_cast<uint32_t>(top_down ? -height : height));
    fixture_put16(o, 1);
    fixture_put16(o, static_cast<uint32_t>(bits));
    fixture_put32(o, 0); // BI_RGB
    fixture_put32(o, image_size);
    fixture_put32(o, 2835);
    fixture_put32(o, 2835);
    fixture_put32(o, 0);
    fixture_put32(o, 0);
    for (int r = 0; r < height; r++) {
        int y = top_down ? r : height - 1 - r;
        size_t start = o.size();
        for (int x = 0; x < width; x++) {
            const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            o.push_back(p[2]);
            o.push_back(p[1]);
            o.push_back(p[0]);
            if (bpp == 4) o.push_back(p[3]);
        }
        o.resize(start + static_cast<size_t>(stride), 0);
    }
    return o;
}

// There is no failure result: the standard libjpeg error handler set here ends the process on a
// fatal error.
std::vector<uint8_t> fixture_encode_jpeg(const uint8_t* pixels, int width, int height, const FixtureJpeg& options) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // A null buffer of size 0 makes libjpeg allocate and grow its own, which this function then
    // has to free.
    unsigned char* mem = nullptr;
    unsigned long mem_size = 0;
    jpeg_mem_dest(&cinfo, &mem, &mem_size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = options.components;
    cinfo.in_color_space = options.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; they also overwrite
    // quality and sampling, so those come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // The default for colour samples brightness 2 x 2 against 1 x 1 for chroma; bringing
    // brightness down to 1 x 1 puts all components at the same resolution.
    if (options.full_chroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(options.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const size_t row = options.one_row ? 0 : cinfo.next_scanline;
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(pixels + row * stride)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The pointer and size are final only once compression has finished. Destroying the compressor
    // does not release this buffer, hence the separate free after the copy.
    std::vector<uint8_t> o(mem, mem + mem_size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return o;
}

namespace {

void sink_write(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing is buffered here, but without a flush function libpng would use its own, which treats
// the io pointer as a FILE.
void sink_flush(png_structp) {}
// An error function must not return to libpng; this one drops the message and jumps to the setjmp
// in write_packed_rows.
void sink_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The libpng calls, where an error leaves by longjmp: nothing in this frame has a destructor.
bool write_packed_rows(std::vector<uint8_t>* out, const uint8_t* rows, size_t stride, int width, int height,
                      const FixturePng& options) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, sink_fail, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Later libpng errors land here as well. png and info are not changed after setjmp, so both
    // still hold their values after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, sink_write, sink_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), options.bit_depth,
                 options.color_type, options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const bool palette = options.color_type == PNG_COLOR_TYPE_PALETTE;
    if (palette) {
        png_color colours[256];
        int count = 0;
        // Takes whole triples only, 256 at most: 7 palette bytes give 2 colours.
        for (; count < 256 && static_cast<size_t>(count) * 3 + 2 < options.palette.size(); count++) {
            colours[count].red = options.palette[count * 3];
            colours[count].green = options.palette[count * 3 + 1];
            colours[count].blue = options.palette[count * 3 + 2];
        }
        png_set_PLTE(png, info, colours, count);
    }
    if (!options.transparent.empty()) {
        if (palette) {
            png_byte alphas[256];
            int count = 0;
            for (; count < 256 && static_cast<size_t>(count) < options.transparent.size(); count++)
                alphas[count] = static_cast<png_byte>(options.transparent[count]);
            png_set_tRNS(png, info, alphas, count, nullptr);
        } else {
            png_color_16 value = {};
            value.gray = options.transparent[0];
            if (options.transparent.size() >= 3) {
                value.red = options.transparent[0];
                value.green = options.transparent[1];
                value.blue = options.transparent[2];
            }
            png_set_tRNS(png, info, nullptr, 0, &value);
        }
    }
    // Writes the chunks that precede the image data, so palette and transparency have to be set by
    // now.
    png_write_info(png, info);
    // Seven passes with Adam7, else one. Each pass is given all the full rows, and libpng picks
    // out the pixels it needs.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; pass++)
        for (int y = 0; y < height; y++) png_write_row(png, rows + static_cast<size_t>(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t get_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

} // namespace

// Returns an empty vector when libpng reports an error, dropping what was already written. The
// colour type indexes the table directly, so it must lie in 0 to 6; 1 and 5 are no PNG types.
std::vector<uint8_t> fixture_encode_png(const uint16_t* samples, int width, int height, const FixturePng& options) {
    static const int channels_of_type[7] = {1, 0, 3, 1, 2, 0, 4};
    const int channels = channels_of_type[options.color_type];
    const int depth = options.bit_depth;
    const size_t values = static_cast<size_t>(width) * channels;
    // Rounded up to whole bytes, as each row starts on a new one: 9 samples of 1 bit take 2 bytes.
    const size_t stride = (values * depth + 7) / 8;
    std::vector<uint8_t> rows(stride * height, 0);
    for (int y = 0; y < height; y++) {
        uint8_t* row = &rows[static_cast<size_t>(y) * stride];
        const uint16_t* in = samples + static_cast<size_t>(y) * values;
        for (size_t i = 0; i < values; i++) {
            if (depth == 16) {
                row[2 * i] = static_cast<uint8_t>(in[i] >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(in[i]);
            } else if (depth == 8) {
                row[i] = static_cast<uint8_t>(in[i]);
            } else {
                // The first sample in the high bits of its byte.
                const size_t bit = i * depth;
                // With depth 2, sample 5 starts at bit 10: byte 1, shifted left by 4. The OR needs
                // the zeroed rows, and a sample too large for the depth would spill into its
                // neighbours.
                row[bit / 8] |= static_cast<uint8_t>(in[i] << (8 - depth - bit % 8));
            }
        }
    }
    std::vector<uint8_t> out;
    if (!write_packed_rows(&out, rows.data(), stride, width, height, options)) out.clear();
    return out;
}

void fixture_png_fix_crcs(std::vector<uint8_t>& png) {
    // After the 8-byte signature, chunks: length (4), type (4), data, CRC of type and data (4).
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = get_be32(&png[at]);
        // Compared by subtraction, which the loop condition keeps from going below zero; adding to
        // a huge length could wrap. A chunk running past the end stops the walk, with earlier CRCs
        // already set.
        if (length > png.size() - at - 12) return;
        const uLong crc = crc32(crc32(0, nullptr, 0), &png[at + 4], 4 + length);
        put_be32(&png[at + 8 + length], static_cast<uint32_t>(crc));
        at += 12 + static_cast<size_t>(length);
    }
}

// Leaves data shorter than 33 bytes alone: the 8-byte signature and the 25-byte header chunk. The
// compressed rows are untouched, so they no longer match the new size.
void fixture_png_set_size(std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
    // The header chunk comes first: its width and height follow the signature, length and type.
    if (png.size() < 33) return;
    put_be32(&png[16], width);
    put_be32(&png[20], height);
    fixture_png_fix_crcs(png);
}
