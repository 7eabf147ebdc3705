// Shared helpers of the gl, host and e2e suites.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log.h"

// The whole text of the file at path ("" when it cannot be read), the log's stream flushed first
// so that a log still open reads whole.
inline std::string test_file_text(const std::string& path) {
    if (log_stream()) std::fflush(log_stream());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
