// The application host: entry steps, the window procedure, the message loop.
#pragma once

#include <cstdint>

#include "platform/platform.h"

int host_main(const char* command_line); // the entry; returns the exit code
int32_t window_proc(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam);
