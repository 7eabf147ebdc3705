// Decoding a JPEG held in memory into RGB rows through the JPEG library's four roles.
#pragma once

#include <cstdint>

struct JpgImage {
    int32_t width;  // pixels per row; set once the parameters were read
    int32_t height; // rows; set once the parameters were read
    uint8_t* rgb;   // width * height * 3 bytes, top row first, no padding; mem_alloc'ed, the caller's
};

enum JpgStatus : int32_t {
    JPG_OK = 0,
    JPG_INIT_FAILED = 1, // the library could not be initialised
    JPG_BAD_HEADER = 2,  // the parameter read failed: not a JPEG, or unreadable
    JPG_BAD_DATA = 3,    // the parameters were read but the whole-image read failed
    JPG_NO_MEMORY = 4,   // the pixel buffer could not be had (or is above the allocation limit)
};

// rgb is null unless the status is JPG_OK.
JpgStatus jpg_decode(const uint8_t* data, uint64_t size, JpgImage* image);
