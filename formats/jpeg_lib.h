// The JPEG library the image readers call: a properties record and four roles (initialise, read
// parameters, read the whole image, free), decoding with libjpeg-turbo from a file read whole.
#pragma once

#include <cstdint>

#include "base/mem.h"

// Every scan of a progressive file walks the whole image again, so decoding time grows with the
// number of scans and not with the file: a few bytes of empty scans can hold a decoder for
// minutes. Encoders write a dozen or so; a file with more than this many is refused.
enum { JPEG_LIB_MAX_SCANS = 500 };

// A progressive file keeps every coefficient of the image while its scans arrive: 2 bytes per
// sample, so a 4-component image at full resolution holds 8 bytes per pixel where its RGB pixels
// take 3. This bound lets every image whose pixels fit the allocation limit be decoded.
constexpr uint64_t JPEG_LIB_MAX_WORK_MEMORY = 3 * MEM_MAX_ALLOCATION;

// Rows handed to the library per read call.
constexpr uint32_t JPEG_LIB_ROWS_PER_CALL = 16;

enum JpegLibMode : int32_t {
    JPEG_LIB_READ_PARAMS = 0, // fill image_width, image_height, image_channels
    JPEG_LIB_READ_IMAGE = 2,  // decode the whole image into out_pixels
};

enum JpegLibColor : int32_t {
    JPEG_LIB_COLOR_RGB = 1, // red, green, blue byte order
};

// Result codes; 0 is success.
enum JpegLibResult : int32_t {
    JPEG_LIB_OK = 0,
    JPEG_LIB_ERR_NOT_INITIALISED = -1, // init did not run or failed for this record
    JPEG_LIB_ERR_OPEN = -2,            // the named file could not be read
    JPEG_LIB_ERR_DATA = -3,            // not a JPEG, or one the decoder gives up on
    JPEG_LIB_ERR_OUTPUT = -4,          // output fields do not describe the image (size, channels, colour)
    JPEG_LIB_ERR_MEMORY = -5,          // the library's own state could not be allocated
    JPEG_LIB_ERR_MODE = -6,            // unknown read mode
};

struct JpegLibState; // the decoder's own state, between init and free

struct JpegProperties {
    // set before the whole-image read
    uint8_t* out_pixels;  // out_width * out_height * out_channels bytes, rows from the top, no gaps
    int32_t out_width;    // must equal image_width
    int32_t out_height;   // must equal image_height
    int32_t out_channels; // must be 3
    int32_t out_color;    // must be JPEG_LIB_COLOR_RGB

    // the source: a file read whole at the parameter read, or bytes the caller keeps alive
    const char* file_name;    // used when source_data is null
    const uint8_t* source_data;
    uint64_t source_size;     // bytes at source_data

    // filled by the parameter read
    int32_t image_width;    // pixels per row
    int32_t image_height;   // rows
    int32_t image_channels; // components in the file (1 grey, 3 colour, 4 CMYK)

    JpegLibState* state; // owned by the library from init to free
};

// The record must be zero-filled before init. Every successful init is matched by one free.
int32_t jpeg_lib_init(JpegProperties* props);
int32_t jpeg_lib_read(JpegProperties* props, int32_t mode);
int32_t jpeg_lib_free(JpegProperties* props);
