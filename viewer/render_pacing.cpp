// What keeps the frame coming: motion, playback, drags, pending requests and the overlay's clock.
#include "viewer/render_pacing.h"

#include "models/anim.h"
#include "models/display.h"
#include "models/md3.h"
#include "viewer/viewer_state.h"

static const double fps_sample_period = 1.0; // seconds between FPS samples, as the frame takes them

// Effects of surfaces that change with time (scrolling, pulsing, animated images) keep the frame
// coming while the last frame drew one of them.
static bool render_effects_move() { return display.model_kind == MODEL_MD3 && md3_effects_move(); }

bool render_needs_frames() {
    if (viewer.spin_x != 0.0f || viewer.spin_y != 0.0f) return true;
    if (viewer.move_x != 0.0f || viewer.move_y != 0.0f || viewer.move_z != 0.0f) return true;
    if (viewer.drag_mode != DRAG_NONE) return true;
    if (viewer.pending_open != OPEN_NONE || viewer.pending_step != 0 || viewer.reset_motion_pending) return true;
    if (anim_moving()) return true;
    return render_effects_move();
}

double render_seconds_until_due(double now) {
    if (render_needs_frames()) return 0.0;
    // The FPS figure counts the frames drawn in the last second: a still picture shows it
    // falling to what it draws, one frame a second.
    if (viewer.text_on) {
        const double due = viewer.fps_sample_time + fps_sample_period - now;
        return due > 0.0 ? due : 0.0;
    }
    return -1.0;
}
