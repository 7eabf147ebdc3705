// The menu bar's commands: file dialogs, View switches with their check marks, frame and motion
// requests, playback, the two colour choosers, the About box, and clicks in the dynamic popups.
#include "host/host_internal.h"
#include "host/menus.h"
#include "host/ui.h"
#include "models/anim.h"
#include "models/display.h"
#include "models/model_open.h"
#include "models/skin_sets.h"
#include "resources/resources.h"
#include "viewer/screenshot.h"
#include "viewer/viewer_state.h"

// The flag and its check mark change together, so they never disagree.
static void toggle(bool* flag, uint16_t id) {
    *flag = !*flag;
    if (viewer.main_menu) plat_menu_check(viewer.main_menu, id, *flag);
}

void choose_color(int32_t* red, int32_t* green, int32_t* blue) {
    // Components are kept on a 0..256 scale; the chooser gets their low 8 bits, so a full 256
    // starts it at 0.
    uint32_t rgb = static_cast<uint32_t>(*red & 0xFF) | static_cast<uint32_t>(*green & 0xFF) << 8 |
                   static_cast<uint32_t>(*blue & 0xFF) << 16;
    if (!plat_choose_color(viewer.main_window, &rgb, viewer.custom_colors)) return;
    *red = static_cast<int32_t>(rgb & 0xFF);
    *green = static_cast<int32_t>(rgb >> 8 & 0xFF);
    *blue = static_cast<int32_t>(rgb >> 16 & 0xFF);
}

// Only the "&Ok" button closes the box; Escape and the close box send the cancel id, unanswered.
int32_t about_dialog_proc(PlatDialog* dialog, uint32_t message, uint32_t wparam, int32_t lparam) {
    (void)lparam;
    if (message == PLAT_WM_INITDIALOG) return 1;
    if (message == PLAT_WM_COMMAND && (wparam & 0xFFFF) == ABOUT_OK_BUTTON) {
        plat_end_dialog(dialog, 0);
        return 1;
    }
    return 0;
}

static void dynamic_menu_click(uint32_t id) {
    if (id >= ANIM_MENU_FIRST_ID && id <= ANIM_MENU_LAST_ID) {
        anim_menu_pick(static_cast<int32_t>(id - ANIM_MENU_FIRST_ID), viewer.fTime);
    } else if (id >= SKIN_SET_MENU_FIRST_ID && id <= SKIN_SET_MENU_LAST_ID) {
        skin_sets_pick(static_cast<int32_t>(id - SKIN_SET_MENU_FIRST_ID));
    } else if (id >= TAGS_MENU_FIRST_ID) {
        // Tags entries exist only while MD3 models are loaded; the other kinds pass over the click.
        display.slot_request.kind = SLOT_TAGS_MENU;
        display.slot_request.tags_index = static_cast<int32_t>(id - TAGS_MENU_FIRST_ID);
        model_menu_pick();
    } else if (id >= TEXTURE_MENU_FIRST_ID) {
        display.slot_request.kind = SLOT_TEXTURE_MENU;
        display.slot_request.texture_index = static_cast<int32_t>(id - TEXTURE_MENU_FIRST_ID);
        model_menu_pick();
    }
}

void handle_command(PlatWindow* window, uint32_t wparam) {
    const uint32_t id = wparam & 0xFFFF;
    display.slot_request = SlotRequest{SLOT_NONE, 0, 0};
    switch (id) {
    case CMD_OPEN_MODEL:
        open_model_dialog();
        break;
    case CMD_OPEN_SKIN:
        open_skin_dialog();
        break;
    case CMD_OPEN_PLAYER:
        open_player_dialog();
        break;
    case CMD_SAVE_SCREENSHOT:
        screenshot_request();
        break;
    case CMD_MODEL_INFO:
        host_request_info();
        break;
    case CMD_EXIT:
        plat_post_message(window, PLAT_WM_CLOSE, 0, 0);
        break;
    case CMD_BLEND:
        toggle(&viewer.blend_on, CMD_BLEND);
        break;
    case CMD_TEXT:
        toggle(&viewer.text_on, CMD_TEXT);
        break;
    case CMD_CULL_FACE:
        toggle(&viewer.cull_on, CMD_CULL_FACE);
        break;
    case CMD_WIREFRAME:
        toggle(&viewer.wireframe_on, CMD_WIREFRAME);
        break;
    case CMD_FIT:
        viewer.fit_pending = true;
        break;
    case CMD_FIT_ON_OPEN:
        toggle(&viewer.fit_on_open, CMD_FIT_ON_OPEN);
        break;
    case CMD_EFFECTS:
        toggle(&viewer.effects_on, CMD_EFFECTS);
        break;
    case CMD_RESET_MOTION:
        viewer.reset_motion_pending = true;
        break;
    case CMD_NEXT_FRAME:
        viewer.pending_step = 1;
        break;
    case CMD_PREV_FRAME:
        viewer.pending_step = -1;
        break;
    case CMD_RESET_FRAMES:
        anim_rest_frames(viewer.fTime);
        break;
    case CMD_PLAY:
        anim_toggle_play(viewer.fTime);
        break;
    case CMD_BACKGROUND_COLOR:
        choose_color(&viewer.background_color.red, &viewer.background_color.green, &viewer.background_color.blue);
        break;
    case CMD_WIRE_COLOR:
        choose_color(&viewer.wire_color.red, &viewer.wire_color.green, &viewer.wire_color.blue);
        break;
    case CMD_ABOUT:
        plat_dialog_box(viewer.main_window, resource_about_dialog(), about_dialog_proc);
        break;
    default:
        // The plain "&Texture" and "Ta&gs" placeholders carry 65535 and so land among the Tags ids.
        dynamic_menu_click(id);
        break;
    }
}
