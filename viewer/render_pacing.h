// When the frame must be drawn again: every frame while the picture moves, and otherwise not until
// something asks for it. The host's loop sleeps while neither holds.
#pragma once

// True while the picture changes from one frame to the next with nothing new asked of it: the
// camera turns or drifts (its speeds are per frame), a drag is under way, an animation plays
// between frames, or a request waits for the next frame. A shader effect that moves over time
// says so here too.
bool render_needs_frames();

// For a picture that stands still: seconds of the viewer's clock from `now` until it must be drawn
// once more all the same (the overlay's frame rate, sampled once a second while it shows);
// negative when it may stay as it is until something asks.
double render_seconds_until_due(double now);
