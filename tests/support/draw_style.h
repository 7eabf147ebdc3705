// The drawing style a test hands the models, as the frame would from the View switches.
#pragma once

#include "models/display.h"
#include "viewer/render.h"

inline const DrawStyle* test_style() {
    static DrawStyle style;
    style = render_draw_style();
    return &style;
}
