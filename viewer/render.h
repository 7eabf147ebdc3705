// The frame: clear, camera, pending requests, GL state, the model on display and the overlay.
#pragma once

// Draws one frame into the back buffer. Expects the GL context current and the modelview matrix
// the identity (start-up leaves it so, every frame restores it).
void render_frame();
