// Shared helpers of the sample-folder generators: writing files. The images come from
// tools/fixture_images.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixture_images.h"

bool tool_write_file(const std::string& path, const void* data, size_t size);
bool tool_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool tool_write_text(const std::string& path, const std::string& text);
