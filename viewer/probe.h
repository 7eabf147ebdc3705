// The debugger output and the processor probe whose texts make the log's second line.
#pragma once

#include "base/log.h"

void debug_printf(const char* format, ...) SORVA_PRINTF(1, 2); // cut at 1023 characters
void probe_cpu();
