// libjpeg-turbo behind the four roles of the JPEG library: a memory source, and an error manager
// that jumps back to the call instead of letting the library end the process.
#include "formats/jpeg_lib.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "base/file.h"
#include "base/mem.h"

struct JpegLibError {
    jpeg_error_mgr base; // first, so the library's pointer to it is a pointer to the whole
    jmp_buf escape;      // where error_exit returns to: the library call that failed
};

struct JpegLibState {
    jpeg_decompress_struct cinfo;
    JpegLibError error;
    jpeg_progress_mgr progress; // counts the scans as the decoder reaches them
    bool created;      // jpeg_create_decompress succeeded
    FileData file;     // bytes of file_name, read whole at the parameter read
    bool header_ready; // a header has been read and decompression not yet started
};

static void jpeg_lib_error_exit(j_common_ptr cinfo) {
    JpegLibError* err = reinterpret_cast<JpegLibError*>(cinfo->err);
    longjmp(err->escape, 1);
}

// Warnings (a truncated stream padded with an end marker, for one) are not fatal, and the viewer
// has nowhere to print them.
static void jpeg_lib_output_message(j_common_ptr) {}

// Called by the library as it works through the file; leaves through error_exit like any other
// decoding error once the scans pass the limit.
static void jpeg_lib_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JPEG_LIB_MAX_SCANS) jpeg_lib_error_exit(cinfo);
}

// Each function that calls setjmp keeps only plain locals, so the jump skips no destructor.
static bool jpeg_lib_create(JpegLibState* s) {
    s->cinfo.err = jpeg_std_error(&s->error.base);
    s->error.base.error_exit = jpeg_lib_error_exit;
    s->error.base.output_message = jpeg_lib_output_message;
    if (setjmp(s->error.escape)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->progress.progress_monitor = jpeg_lib_progress;
    s->cinfo.progress = &s->progress;
    // The library's own working memory has a bound of its own: the pixel buffer is capped by
    // mem_alloc, and a progressive file's whole-image coefficients need more than the pixels.
    s->cinfo.mem->max_memory_to_use = static_cast<long>(JPEG_LIB_MAX_WORK_MEMORY);
    return true;
}

static bool jpeg_lib_header(JpegLibState* s, const uint8_t* data, uint64_t size) {
    if (setjmp(s->error.escape)) {
        jpeg_abort_decompress(&s->cinfo);
        s->header_ready = false;
        return false;
    }
    jpeg_abort_decompress(&s->cinfo); // forget a previous read of the same record
    s->header_ready = false;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_abort_decompress(&s->cinfo);
        return false;
    }
    s->header_ready = true;
    return true;
}

static bool jpeg_lib_decode(JpegLibState* s, uint8_t* out, uint32_t width, uint32_t height) {
    s->header_ready = false;
    if (setjmp(s->error.escape)) {
        jpeg_abort_decompress(&s->cinfo);
        return false;
    }
    s->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s->cinfo);
    if (s->cinfo.output_width != width || s->cinfo.output_height != height || s->cinfo.output_components != 3) {
        jpeg_abort_decompress(&s->cinfo);
        return false;
    }
    uint64_t stride = static_cast<uint64_t>(width) * 3;
    while (s->cinfo.output_scanline < height) {
        JSAMPROW rows[JPEG_LIB_ROWS_PER_CALL];
        uint32_t first = s->cinfo.output_scanline;
        uint32_t n = height - first < JPEG_LIB_ROWS_PER_CALL ? height - first : JPEG_LIB_ROWS_PER_CALL;
        for (uint32_t i = 0; i < n; i++) rows[i] = out + (first + i) * stride;
        if (jpeg_read_scanlines(&s->cinfo, rows, n) == 0) {
            // The source never starves (a short stream is padded with an end marker), so no
            // progress means the decoder is stuck.
            jpeg_abort_decompress(&s->cinfo);
            return false;
        }
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

int32_t jpeg_lib_init(JpegProperties* props) {
    if (!props) return JPEG_LIB_ERR_NOT_INITIALISED;
    props->state = nullptr;
    JpegLibState* s = static_cast<JpegLibState*>(mem_calloc(1, sizeof(JpegLibState)));
    if (!s) return JPEG_LIB_ERR_MEMORY;
    if (!jpeg_lib_create(s)) {
        mem_free(s);
        return JPEG_LIB_ERR_MEMORY;
    }
    props->state = s;
    return JPEG_LIB_OK;
}

static int32_t jpeg_lib_read_params(JpegProperties* props) {
    JpegLibState* s = props->state;
    const uint8_t* data = props->source_data;
    uint64_t size = props->source_size;
    if (!data) {
        if (!s->file.data) {
            if (file_read_all(props->file_name, &s->file) != FILE_READ_OK) return JPEG_LIB_ERR_OPEN;
        }
        data = s->file.data;
        size = s->file.size;
    }
    if (!jpeg_lib_header(s, data, size)) return JPEG_LIB_ERR_DATA;
    props->image_width = static_cast<int32_t>(s->cinfo.image_width);
    props->image_height = static_cast<int32_t>(s->cinfo.image_height);
    props->image_channels = s->cinfo.num_components;
    return JPEG_LIB_OK;
}

int32_t jpeg_lib_read(JpegProperties* props, int32_t mode) {
    if (!props || !props->state) return JPEG_LIB_ERR_NOT_INITIALISED;
    JpegLibState* s = props->state;
    if (mode == JPEG_LIB_READ_PARAMS) return jpeg_lib_read_params(props);
    if (mode != JPEG_LIB_READ_IMAGE) return JPEG_LIB_ERR_MODE;
    if (!s->header_ready) {
        int32_t result = jpeg_lib_read_params(props);
        if (result != JPEG_LIB_OK) return result;
    }
    if (!props->out_pixels || props->out_channels != 3 || props->out_color != JPEG_LIB_COLOR_RGB ||
        props->out_width != props->image_width || props->out_height != props->image_height ||
        props->out_width <= 0 || props->out_height <= 0) {
        return JPEG_LIB_ERR_OUTPUT;
    }
    if (!jpeg_lib_decode(s, props->out_pixels, static_cast<uint32_t>(props->out_width),
                         static_cast<uint32_t>(props->out_height))) {
        return JPEG_LIB_ERR_DATA;
    }
    return JPEG_LIB_OK;
}

int32_t jpeg_lib_free(JpegProperties* props) {
    if (!props || !props->state) return JPEG_LIB_ERR_NOT_INITIALISED;
    JpegLibState* s = props->state;
    if (s->created) jpeg_destroy_decompress(&s->cinfo);
    file_data_free(&s->file);
    mem_free(s);
    props->state = nullptr;
    return JPEG_LIB_OK;
}
