// Where an image that was read came from, for the log: the archive or folder that held its bytes.
#pragma once

#include <cstdint>

// The archive or folder that supplies `path`: for a path through an archive, the path up to and
// including the archive's name; for any other path, the path itself. False (out "") when out
// cannot hold it.
bool image_origin(const char* path, char* out, uint64_t out_size);

// The readers' first line, "loading <kind> texture <path> ....", followed by "  from <archive>"
// when an archive held the file (image_origin names something else than the path). Counts the
// read in texture_reads.
void texture_log_loading(const char* kind, const char* path);

// Images the readers have begun to read since start, for the tests and benchmarks that count
// decodes.
uint64_t texture_reads();
