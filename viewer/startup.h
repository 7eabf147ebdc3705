// Start-up and shutdown of the viewer core, called by the host around its message loop.
#pragma once

// Needs the GL context current and viewer.client_width/client_height set. Always true.
bool viewer_startup();
// What a picture drawn for a file needs of start-up, and no more: the palette, the projection and
// the GL defaults (and viewer_startup_skin before each picture); no log, no processor probe, no
// font. In two halves: the files, which need no GL context (so that they can be read while it
// is made), then what needs it current.
void viewer_startup_pictures_files();
void viewer_startup_pictures_gl();
// The main texture as start-up leaves it: the image at display.skin_path, normally the JPEG
// reader's fallback checkerboard (the path reads "none"). Taken again before each of several
// pictures, so that each starts from what a fresh start would give it.
void viewer_startup_skin();
// Runs after the window and its GL context are gone; issues no GL call that must take effect.
void viewer_shutdown();
