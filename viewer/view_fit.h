// Framing the model on display: the camera placed so that the model, at its current pose and
// turned as the camera turns it now, fills about 80% of the view's shorter side, centred, still.
#pragma once

inline constexpr double VIEW_FIT_SHARE = 0.8; // of the view's shorter side that the model fills

// Stops all motion and, when something is on display, moves the camera (pos_x, pos_y, pos_z; the
// angles stay) to frame it, widening the projection's depth range when the model needs more.
// False when there is nothing on display: the camera then stays where it is.
bool view_fit();
// Once a frame, before the camera moves: the fit asked for (viewer.fit_pending), or one for a
// model opened since the last frame while viewer.fit_on_open is set.
void view_fit_if_asked();
