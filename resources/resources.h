// The viewer's built-in resources: the menu bar, the About box with its logo, and the window icon.
#pragma once

#include <cstdint>

#include "platform/platform.h"

enum : int {
    RESOURCE_LOGO_BITMAP = 101,
    RESOURCE_ABOUT_DIALOG = 102,
    RESOURCE_WINDOW_ICON = 102,
    RESOURCE_MAIN_MENU = 103,
};

// Command ids of the menu bar; 65535 marks the four plain placeholders of the dynamic popups.
enum : uint16_t {
    CMD_OPEN_MODEL = 10001,
    CMD_OPEN_SKIN = 10002,
    CMD_EXIT = 10003,
    CMD_BLEND = 10004,
    CMD_TEXT = 10005,
    CMD_CULL_FACE = 10006,
    CMD_WIREFRAME = 10007,
    CMD_RESET_MOTION = 10010,
    CMD_NEXT_FRAME = 10011,
    CMD_PREV_FRAME = 10012,
    CMD_BACKGROUND_COLOR = 10013,
    CMD_WIRE_COLOR = 10014,
    CMD_ABOUT = 10015,
    CMD_OPEN_PLAYER = 10016,
    CMD_PLAY = 10017, // "&Play" in the Animation popup
    CMD_SAVE_SCREENSHOT = 10018,
    CMD_EFFECTS = 10019,
    CMD_MODEL_INFO = 10021, // "Model &Info": the report of what is on display
    CMD_FIT = 10030,         // "&Fit": frame the model on display
    CMD_FIT_ON_OPEN = 10031, // "Fit on &Open": frame every model opened
    CMD_RESET_FRAMES = 40004,
    CMD_PLACEHOLDER = 65535,
};

enum : uint16_t { ABOUT_OK_BUTTON = 1019 };

// How the desktop knows the program: the class its windows carry (X's WM_CLASS; the desktop
// entry's StartupWMClass names it) and the desktop entry's own name (data/).
inline constexpr char RESOURCE_WINDOW_CLASS[] = "Sorva";
inline constexpr char RESOURCE_DESKTOP_ENTRY[] = "io.github.sorva.Sorva"; // the only control that ends the About box

extern const PlatMenuTemplate resource_main_menu;

// The About box; its logo pixels are drawn on the first call.
const PlatDialogTemplate* resource_about_dialog();

// The window icon, RGBA pixels (memory order R, G, B, A), drawn on the first call.
const uint32_t* resource_icon_pixels(int* width, int* height);
