// Start-up and shutdown of the viewer core, called by the host around its message loop.
#pragma once

// Needs the GL context current and viewer.client_width/client_height set. Always true.
bool viewer_startup();
// Runs after the window and its GL context are gone; issues no GL call that must take effect.
void viewer_shutdown();
