// Image decoding speed, each decoder against a baseline in the same run: copying the file's bytes
// and writing an output buffer of the decoded size (what any decoder must at least do), and for
// JPEG against libjpeg-turbo called directly on the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "base/mem.h"
#include "formats/bmp_decode.h"
#include "formats/jpg_decode.h"
#include "formats/pcx_decode.h"
#include "formats/tga_decode.h"
#include "tools/fixture_bytes.h"
#include "tools/fixture_images.h"

namespace {

// A skin-like picture: flat panels (long runs) beside noisy detail (no runs), about half each.
uint8_t picture_index(int x, int y, int size) {
    // The flat part is the top left quarter, in four bands of size / 8 rows each: at size 256,
    // rows 0 to 31 give index 16, rows 32 to 63 give 33, then 50 and 67.
    if (y < size / 2 && x < size / 2) return static_cast<uint8_t>(16 + (y * 8 / size) * 17);
    // Unsigned arithmetic wraps, so the products scatter neighbouring pixels without signed
    // overflow, and the same x and y give the same index in every run.
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    // The hash gives at most 179 and the slow gradient at most 63, so the sum stays within 242 and
    // the cast to a byte loses nothing.
    return static_cast<uint8_t>((h >> 13) % 180 + ((x / 7 + y / 5) & 63));
}

// The multipliers 3, 5 and 7 are odd, so within a channel no two of the 256 indices share a value:
// runs and noise in the indices remain runs and noise in the colours. Index 16 becomes 48, 151,
// 254.
uint8_t palette_byte(int i, int c) { return static_cast<uint8_t>((i * (c * 2 + 3) + c * 71) & 255); }

// PCX stores the indices and the palette themselves; the other formats get the same picture with
// each index already looked up through pixel_rgb.
std::vector<uint8_t> make_pcx(int size) {
    std::vector<uint8_t> indices(static_cast<size_t>(size) * size), palette(768);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) indices[static_cast<size_t>(y) * size + x] = picture_index(x, y, size);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) palette[static_cast<size_t>(3 * i + c)] = palette_byte(i, c);
    return fixture_encode_pcx(indices.data(), size, size, palette.data());
}

// Writes three bytes and leaves a fourth alone, so it serves both RGB and RGBA buffers;
// picture_rgba fills its buffer with 255 first, which keeps alpha opaque.
void pixel_rgb(int x, int y, int size, uint8_t* out) {
    uint8_t i = picture_index(x, y, size);
    for (int c = 0; c < 3; c++) out[c] = palette_byte(i, c);
}

std::vector<uint8_t> picture_rgba(int size) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 255);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) pixel_rgb(x, y, size, &rgba[(static_cast<size_t>(y) * size + x) * 4]);
    return rgba;
}

std::vector<uint8_t> make_tga(int size, bool rle) {
    // The temporary picture lives until the end of the full expression, so the pointer stays valid
    // while the encoder reads it.
    return fixture_encode_tga(picture_rgba(size).data(), size, size, 24, rle, false);
}

std::vector<uint8_t> make_bmp(int size, int bits) {
    return fixture_encode_bmp(picture_rgba(size).data(), size, size, bits, false);
}

std::vector<uint8_t> make_jpeg(int size) {
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) pixel_rgb(x, y, size, &rgb[(static_cast<size_t>(y) * size + x) * 3]);
    return fixture_encode_jpeg(rgb.data(), size, size, {.quality = 90});
}

// The values index the first dimension of the cache in file_of, which must grow with this list.
enum Format { FMT_PCX, FMT_TGA2, FMT_TGA10, FMT_BMP24, FMT_BMP32, FMT_JPG };

// Encodes a file on first request and returns the same one afterwards. Callers take the reference
// before their timed loop, so encoding is not measured. There is one slot for 1024 and one for
// every other size, so only a single other size can be used per format: after 256, asking for 512
// would return the 256 file.
const std::vector<uint8_t>& file_of(Format f, int size) {
    static std::vector<uint8_t> cache[6][2];
    std::vector<uint8_t>& slot = cache[f][size == 1024 ? 1 : 0];
    if (slot.empty()) {
        switch (f) {
        case FMT_PCX: slot = make_pcx(size); break;
        case FMT_TGA2: slot = make_tga(size, false); break;
        case FMT_TGA10: slot = make_tga(size, true); break;
        case FMT_BMP24: slot = make_bmp(size, 24); break;
        case FMT_BMP32: slot = make_bmp(size, 32); break;
        case FMT_JPG: slot = make_jpeg(size); break;
        }
    }
    return slot;
}

// Decoded size, used for the throughput of both the floor and the decoders so that their rates
// compare directly. TGA counts four bytes a pixel even from a 24-bit file, and BMP three even from
// a 32-bit one: at 256 that is 262144 against 196608.
uint64_t output_bytes(Format f, int size) {
    uint64_t px = static_cast<uint64_t>(size) * size;
    switch (f) {
    case FMT_TGA2:
    case FMT_TGA10: return px * 4;
    default: return px * 3;
    }
}

// The floor: the file's bytes copied once and the output buffer written once. Both buffers are
// allocated (and touched) before timing starts, so the loop times the memory traffic alone and
// not the allocator or the first touch of fresh pages.
void baseline(benchmark::State& state, Format f) {
    int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& file = file_of(f, size);
    uint64_t out_size = output_bytes(f, size);
    std::vector<uint8_t> copy(file.size()), out(out_size);
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        // The fill value comes from the copy, which makes the second write depend on the first.
        std::memset(out.data(), copy[file.size() / 2], out_size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out_size));
}

// Each case lifts the pixel pointer out of its own image struct, so one mem_free after the switch
// serves all formats. The decoder call and the release are both inside the timed loop.
void decode(benchmark::State& state, Format f) {
    int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& file = file_of(f, size);
    for (auto _ : state) {
        uint8_t* out = nullptr;
        bool ok = false;
        switch (f) {
        case FMT_PCX: {
            PcxImage img;
            ok = pcx_decode(file.data(), file.size(), &img) == PCX_OK;
            out = img.rgb;
            break;
        }
        case FMT_TGA2:
        case FMT_TGA10: {
            TgaImage img;
            ok = tga_decode(file.data(), file.size(), &img) == TGA_OK;
            out = img.rgba;
            break;
        }
        case FMT_BMP24:
        case FMT_BMP32: {
            BmpImage img;
            ok = bmp_decode(file.data(), file.size(), &img) == BMP_OK;
            out = img.bgr;
            break;
        }
        case FMT_JPG: {
            JpgImage img;
            ok = jpg_decode(file.data(), file.size(), &img) == JPG_OK;
            out = img.rgb;
            break;
        }
        }
        if (!ok) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        mem_free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output_bytes(f, size)));
}

// libjpeg-turbo on its own: memory source, RGB out, the rows read in batches, default error
// handling.
void libjpeg_direct(benchmark::State& state) {
    int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& file = file_of(FMT_JPG, size);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        // The error manager has to be in place before the create call, which may already report
        // through it. The default one ends the process on a fatal error.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        // Reading the header sets a default output colour space, so the choice comes after it, and
        // before the start call, which fixes the output format and fills in output_width and
        // output_height.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
        uint8_t* out = static_cast<uint8_t*>(std::malloc(stride * cinfo.output_height));
        // The library advances output_scanline by the rows it really delivered, which may be fewer
        // than asked, so each pass works out its rows from that counter. With 20 rows left it asks
        // for at most 16, then for the rest.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[16];
            JDIMENSION n = cinfo.output_height - cinfo.output_scanline;
            if (n > 16) n = 16;
            for (JDIMENSION i = 0; i < n; i++) rows[i] = out + (cinfo.output_scanline + i) * stride;
            jpeg_read_scanlines(&cinfo, rows, n);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output_bytes(FMT_JPG, size)));
}

// Registers the floor and the decoder under one label and with the same two sizes, the ones
// file_of has slots for. The last statement has no semicolon because the line using the macro
// supplies it.
#define IMAGE_BENCH(fmt, label)                                                                 \
    BENCHMARK_CAPTURE(baseline, label, fmt)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(decode, label, fmt)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)

IMAGE_BENCH(FMT_PCX, pcx);
IMAGE_BENCH(FMT_TGA2, tga_type2);
IMAGE_BENCH(FMT_TGA10, tga_type10);
IMAGE_BENCH(FMT_BMP24, bmp24);
IMAGE_BENCH(FMT_BMP32, bmp32);
IMAGE_BENCH(FMT_JPG, jpg);
// Uses the same cached JPEG files and sizes as the jpg decode runs, so the two can be read side by
// side.
BENCHMARK(libjpeg_direct)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
