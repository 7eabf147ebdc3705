// The frame: clear, camera, pending steps, GL state, the model on display and the overlay.
#pragma once

#include "models/display.h"

// Draws one frame into the back buffer. Expects the GL context current and the modelview matrix
// the identity (start-up leaves it so, every frame restores it).
void render_frame();

// Draws the model on display by its kind, in the GL state the caller has set: the mesh, then with
// the wire-frame on the vertex normals. Part of render_frame.
void render_model();
// The drawing the View switches ask of the models: wire-frame or not, and the wire colour.
DrawStyle render_draw_style();
