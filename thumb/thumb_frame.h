// Thumbnails of the model on display: its bounds as the frame draws it, a camera that fits them
// in a picture of a given size, and the picture read back with a transparent background.
#pragma once

#include <cstdint>
#include <vector>

// A box in the frame's scene coordinates: those of the model after its own turns, with the
// camera at rest (positions and angles 0); the eye sits at z = 100 looking down -z.
struct ThumbBounds {
    float min[3], max[3];
    bool empty;                // nothing is drawn
    std::vector<float> points; // every vertex drawn, x, y, z in turn
};

// Where the camera goes and what the picture is: viewer.pos_x, pos_y, pos_z for the frame, the
// picture's size, and the perspective (the viewer's 55 degree field of view) with depth planes
// that hold the whole box.
struct ThumbFrame {
    float pos_x, pos_y, pos_z;
    int32_t width, height; // pixels; the longer side is the asked size
    double near_plane, far_plane;
};

// The bounds of what render_frame draws of the model on display with the camera at rest: its
// drawn vertices (model_drawn_points), back faces as well, found without GL.
ThumbBounds thumb_model_bounds();

// The camera that centres the drawn vertices and fits their perspective picture, with a small
// margin, in a picture `size` pixels on its longer side and of the picture's own proportions.
ThumbFrame thumb_frame_fit(const ThumbBounds& bounds, int32_t size);

// Sets the viewport (lower-left corner of the context), the projection and the camera position.
void thumb_frame_apply(const ThumbFrame& frame);

// Reads the picture of the last frame: width x height RGBA pixels, top row first. What the frame
// left as it cleared it is transparent black; everything drawn is opaque.
std::vector<uint8_t> thumb_read_picture(const ThumbFrame& frame);
