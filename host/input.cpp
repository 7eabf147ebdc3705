// Keys and mouse: keys set requests for the next frame, drags set the camera's speeds.
#include "host/host_internal.h"
#include "models/anim.h"
#include "viewer/screenshot.h"
#include "viewer/viewer_state.h"

static const float rotate_factor = 0.05f; // degrees per frame per pixel
static const float move_factor = 0.005f;  // model units per frame per pixel
static const float spin_limit = 360.0f;   // degrees per frame; a faster spin drops to 0

void input_key_down(PlatWindow* window, uint32_t key) {
    // Letters arrive as their capital code whatever Shift or Caps Lock say.
    switch (key) {
    case PLAT_VK_ESCAPE:
    case 'E':
    case 'X':
        plat_destroy_window(window);
        break;
    case 'A':
        viewer.pending_step = 1;
        break;
    case 'Z':
        viewer.pending_step = -1;
        break;
    case PLAT_VK_SPACE:
        anim_toggle_play(viewer.fTime);
        break;
    case 'R':
        viewer.reset_motion_pending = true;
        break;
    case 'F':
        viewer.fit_pending = true; // framed by the next frame
        break;
    case 'M':
        viewer.pending_open = OPEN_MODEL;
        break;
    case 'S':
        viewer.pending_open = OPEN_SKIN;
        break;
    case 'D':
        viewer.pending_open = OPEN_PLAYER;
        break;
    case PLAT_VK_F12:
        screenshot_request(); // saved between frames, after the next one is drawn
        break;
    case 'I':
        host_request_info(); // shown between frames
        break;
    default:
        break;
    }
}

static float clamp_spin(float speed) { return speed > spin_limit || speed < -spin_limit ? 0.0f : speed; }

static void mouse_move(int x, int y) {
    switch (viewer.drag_mode) {
    case DRAG_ROTATE:
        // Moving down turns about X, moving right about Y.
        viewer.spin_x += static_cast<float>(y - viewer.last_mouse_y) * rotate_factor;
        viewer.spin_y += static_cast<float>(x - viewer.last_mouse_x) * rotate_factor;
        viewer.spin_x = clamp_spin(viewer.spin_x);
        viewer.spin_y = clamp_spin(viewer.spin_y);
        viewer.last_mouse_x = x;
        viewer.last_mouse_y = y;
        break;
    case DRAG_ZOOM:
        // Only the vertical movement zooms; the horizontal position is not followed.
        viewer.move_z += static_cast<float>(y - viewer.last_mouse_y) * move_factor;
        viewer.last_mouse_y = y;
        break;
    case DRAG_PAN:
        viewer.move_x += static_cast<float>(x - viewer.last_mouse_x) * move_factor;
        viewer.move_y += static_cast<float>(y - viewer.last_mouse_y) * move_factor;
        viewer.last_mouse_x = x;
        viewer.last_mouse_y = y;
        break;
    default:
        break;
    }
}

void input_mouse(PlatWindow* window, uint32_t message) {
    if (message == PLAT_WM_MOUSEMOVE && viewer.drag_mode == DRAG_NONE) return;
    int x = 0, y = 0;
    plat_cursor_client_pos(window, &x, &y);
    switch (message) {
    case PLAT_WM_MOUSEMOVE:
        mouse_move(x, y);
        break;
    // A second button pressed during a drag takes the drag over; releasing any button ends it.
    case PLAT_WM_LBUTTONDOWN:
    case PLAT_WM_MBUTTONDOWN:
        plat_set_capture(window);
        viewer.drag_mode = message == PLAT_WM_LBUTTONDOWN ? DRAG_ROTATE : DRAG_PAN;
        viewer.last_mouse_x = x;
        viewer.last_mouse_y = y;
        break;
    case PLAT_WM_RBUTTONDOWN:
        plat_set_capture(window);
        viewer.drag_mode = DRAG_ZOOM;
        viewer.last_mouse_y = y;
        break;
    case PLAT_WM_LBUTTONUP:
    case PLAT_WM_MBUTTONUP:
        plat_release_capture();
        viewer.drag_mode = DRAG_NONE;
        viewer.last_mouse_x = x;
        viewer.last_mouse_y = y;
        break;
    case PLAT_WM_RBUTTONUP:
        plat_release_capture();
        viewer.drag_mode = DRAG_NONE;
        viewer.last_mouse_y = y;
        break;
    default:
        break;
    }
}
