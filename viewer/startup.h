// Start-up and shutdown of the viewer core, called by the host around its message loop.
#pragma once

// Needs the GL context current and viewer.client_width/client_height set. Always true.
bool viewer_startup();
// What a picture drawn for a file needs of start-up, and no more: the projection and GL defaults,
// the palette and the main texture as viewer_startup leaves them; no log, no processor probe,
// no font. Always true.
bool viewer_startup_for_pictures();
// The main texture as start-up leaves it: the image at display.skin_path, normally the JPEG
// reader's fallback checkerboard (the path reads "none"). Taken again before each of several
// pictures, so that each starts from what a fresh start would give it.
void viewer_startup_skin();
// Runs after the window and its GL context are gone; issues no GL call that must take effect.
void viewer_shutdown();
