// The menu bar's command handling. The dynamic popups the model loaders fill are in host/ui.h.
#pragma once

#include <cstdint>

#include "host/ui.h"
#include "platform/platform.h"

void handle_command(PlatWindow* window, uint32_t wparam);

void choose_color(int32_t* red, int32_t* green, int32_t* blue);
