// Opening a model file: read whole, the failure lines, and the section line that starts its log.
#pragma once

#include "base/file.h"

// Reads the model file at `path` whole. On failure logs "ERROR: model <path> open faild" (or the
// reason the read failed) and returns false; on success logs the model's section line
// ("\n<path> -----------------------------") and returns true with the bytes in `file`.
bool model_file_read(const char* path, FileData* file);
