// The frame: clear, inertial camera, the requests queued by keys and commands, the GL state for
// the model, the model on display, and the text overlay on top. The frame opens no dialog: the
// host runs a pending open before it.
#include "viewer/render.h"

#include <GL/gl.h>

#include <cstring>

#include "base/log.h"
#include "models/anim.h"
#include "models/display.h"
#include "models/model_kind.h"
#include "models/model_open.h"
#include "textures/texture.h"
#include "viewer/gl_state.h"
#include "viewer/overlay.h"
#include "viewer/projection.h"
#include "viewer/view_fit.h"
#include "viewer/viewer_state.h"

static const float full_turn = 360.0f;     // degrees
static const float fps_sample_period = 1.0f; // seconds between FPS samples

// The last failed open's error, in red across the foot of the view, wrapped to its width; the
// notice about the model on display (its colours are not its game's, say) in amber above it.
static const float error_x = -0.425f;     // left edge of the rows, as the overlay's other lines
static const float error_bottom = -0.50f; // lower edge of the last row, just above the view's edge
static const float error_row = 0.03f;     // eye units from one row to the next (a glyph is 0.0293 high)
static const float error_color[3] = {1.0f, 0.0f, 0.0f};
static const float notice_color[3] = {1.0f, 0.75f, 0.2f};
enum {
    ERROR_ROW_CHARS = 36, // glyphs that fit across the 400 x 500 window
    ERROR_ROWS_MAX = 12,  // rows before the rest is cut
};

// Past a full turn either way the angle restarts at 0 (not at angle -/+ 360), so once per turn
// two consecutive frames show the same pose; exactly +/-360 stays.
static float wrap_angle(float angle) {
    if (angle > full_turn || angle < -full_turn) return 0.0f;
    return angle;
}

static void advance_camera() {
    viewer.angle_x += viewer.spin_x;
    viewer.pos_x += viewer.move_x;
    viewer.pos_y -= viewer.move_y; // client y grows downwards, GL y upwards: the model follows the mouse
    viewer.pos_z += viewer.move_z;
    viewer.angle_x = wrap_angle(viewer.angle_x);
    viewer.angle_y = wrap_angle(viewer.angle_y + viewer.spin_y);
}

// Rows break after a '/' or a blank in the second half of a row, else where the row is full.
static int error_row_length(const char* text, int left) {
    if (left <= ERROR_ROW_CHARS) return left;
    for (int n = ERROR_ROW_CHARS; n > ERROR_ROW_CHARS / 2; n--)
        if (text[n - 1] == '/' || text[n - 1] == ' ') return n;
    return ERROR_ROW_CHARS;
}

static int queue_error_rows(const char* text, float top, bool queue) {
    int rows = 0;
    int left = static_cast<int>(strlen(text));
    while (left > 0 && rows < ERROR_ROWS_MAX) {
        const int n = error_row_length(text, left);
        if (queue) overlay_printf(error_x, top - static_cast<float>(rows) * error_row, "%.*s", n, text);
        text += n;
        left -= n;
        rows++;
    }
    return rows;
}

// Queues text's rows in the colour with their last row at `bottom`; the rows queued, 0 for "".
static int queue_foot_rows(const char* text, const float color[3], float bottom) {
    if (!text[0]) return 0;
    const int rows = queue_error_rows(text, 0.0f, false);
    Overlay* o = &viewer.overlay;
    float saved[3] = {o->text_color[0], o->text_color[1], o->text_color[2]};
    for (int i = 0; i < 3; i++) o->text_color[i] = color[i];
    queue_error_rows(text, bottom + static_cast<float>(rows - 1) * error_row, true);
    for (int i = 0; i < 3; i++) o->text_color[i] = saved[i];
    return rows;
}

// Queued whatever the Text switch says; true when there was a line to show.
static bool queue_error_line() {
    const int error_rows = queue_foot_rows(log_last_error(), error_color, error_bottom);
    const int notice_rows =
        queue_foot_rows(log_last_notice(), notice_color, error_bottom + static_cast<float>(error_rows) * error_row);
    return error_rows + notice_rows > 0;
}

// A single request, not a count, and never past either end. A step pauses playback; a player's
// legs and torso step their own frames.
static void run_pending_step() {
    model_step(viewer.pending_step, viewer.fTime);
    viewer.pending_step = 0;
}

// Blending and depth testing are never on together.
static void select_model_state() {
    if (viewer.blend_on) {
        gl_disable_depth_test();
        gl_enable_blend();
    } else {
        gl_enable_depth_test();
        gl_disable_blend();
    }
    if (viewer.wireframe_on) {
        gl_line_mode();
        gl_disable_texture();
    } else {
        gl_fill_mode();
        gl_enable_texture();
    }
    if (viewer.cull_on)
        gl_enable_cull();
    else
        gl_disable_cull();
}

void render_model() {
    const ModelKindOps* kind = model_kind_ops(display.model_kind);
    if (!kind) return;
    if (kind->z_up) glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    const DrawStyle style = render_draw_style();
    kind->draw(&style);
}

DrawStyle render_draw_style() {
    return DrawStyle{
        .wireframe = viewer.wireframe_on,
        .wire_color = {viewer.wire_color.red / 256.0f, viewer.wire_color.green / 256.0f,
                       viewer.wire_color.blue / 256.0f},
        .effects = viewer.effects_on,
        .blend = viewer.blend_on,
        .cull = viewer.cull_on,
        .textured = !viewer.wireframe_on, // as select_model_state sets it
        .time = viewer.fTime,
    };
}

void render_frame() {
    glClearColor(viewer.background_color.red / 256.0f, viewer.background_color.green / 256.0f,
                 viewer.background_color.blue / 256.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();

    // Queued now, drawn last: they show the previous sample and the frame before this frame's step.
    if (viewer.text_on) {
        overlay_printf(-0.425f, 0.48f, "FPS %d ...", viewer.fps_value);
        overlay_printf(-0.425f, 0.45f, "curframe %d ...", display.pose.frame);
        char playing[OVERLAY_MAX_TEXT];
        if (anim_overlay_text(playing, sizeof playing)) overlay_printf(-0.425f, 0.42f, "%s", playing);
    }
    const bool error_shown = queue_error_line();

    // The sampling frame itself is not counted in the next figure.
    if (viewer.fTime - viewer.fps_sample_time >= fps_sample_period) {
        viewer.fps_sample_time = viewer.fTime;
        viewer.fps_value = viewer.fps_counter;
        viewer.fps_counter = 0;
    } else {
        viewer.fps_counter += 1;
    }
    viewer.nrtotalframes += 1;

    view_fit_if_asked(); // before the camera moves, so this frame shows the model framed
    glTranslatef(0.0f, 0.0f, -VIEW_DISTANCE);
    advance_camera();
    // The model turns about its own origin wherever it has been moved to.
    glTranslatef(viewer.pos_x, viewer.pos_y, viewer.pos_z);
    glRotatef(viewer.angle_x, 1.0f, 0.0f, 0.0f);
    glRotatef(viewer.angle_y, 0.0f, 1.0f, 0.0f);

    // The model stops where it is: angles and positions keep this frame's values.
    if (viewer.reset_motion_pending) {
        viewer.move_x = viewer.move_y = viewer.move_z = 0.0f;
        viewer.spin_x = viewer.spin_y = 0.0f;
        viewer.reset_motion_pending = false;
    }

    run_pending_step();
    anim_update(viewer.fTime);
    select_model_state();
    if (display.model_kind != MODEL_NONE) texture_bind(&display.main_texture);
    render_model();

    glPopMatrix();
    if (viewer.text_on || error_shown) overlay_draw();
}
