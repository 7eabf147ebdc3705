// ViewerState: the one global record of the viewer. Every module reads and writes its fields
// directly; the comment on each field names its unit or invariant.
#pragma once

#include <cstdint>
#include <cstdio>

#include "models/display.h"
#include "platform/platform.h"
#include "textures/texture.h"

enum PendingOpen : int32_t {
    OPEN_NONE = 0,
    OPEN_MODEL = 1,
    OPEN_SKIN = 2,
    OPEN_PLAYER = 3,
};

enum DragMode : int32_t {
    DRAG_NONE = 0,
    DRAG_ROTATE = 1, // left button
    DRAG_ZOOM = 2,   // right button
    DRAG_PAN = 3,    // middle button
};

struct ColorRgb {
    int32_t red, green, blue; // 256 is full intensity when drawn (each divided by 256)
};

// The five GL switches as the program last set them; see viewer/gl_state.h.
struct GlStateCache {
    bool blend;      // GL_BLEND enabled
    bool texture_2d; // GL_TEXTURE_2D enabled
    bool depth_test; // GL_DEPTH_TEST enabled
    bool cull_face;  // GL_CULL_FACE enabled
    bool fill_mode;  // polygon mode GL_FILL; clear means GL_LINE (GL itself starts in fill)
};

enum { OVERLAY_MAX_LINES = 101, OVERLAY_MAX_TEXT = 1024 };

struct TextLine {
    float color[3];    // red, green, blue
    float glyph_width; // eye units per glyph; a glyph is 1.25 times as high
    float x, y;        // lower-left corner of the first glyph, eye units at depth -1
    char text[OVERLAY_MAX_TEXT]; // zero-terminated, at most 1023 characters
};

struct Overlay {
    float glyph_cell;           // 1/16: one atlas cell in texture coordinates
    float glyph_table[256][2];  // (u, v) of the cell of each character code
    float text_size;            // glyph width given to queued lines
    float text_color[3];        // colour given to queued lines
    TextLine text_queue[OVERLAY_MAX_LINES];
    uint32_t text_count;        // lines queued in this frame, <= OVERLAY_MAX_LINES
};

// The model on display, its frame and its files are in models/display.h (`display`).
struct ViewerState {
    // pending requests: the open is run by the host before the next frame, the rest by the frame
    int32_t pending_open;      // PendingOpen
    int32_t pending_step;      // +1, -1 or 0; cleared every frame
    bool reset_motion_pending; // stop all motion at the next frame
    bool fit_pending;          // frame the model at the next frame (F, "&Fit")

    // display switches (View menu)
    bool blend_on;
    bool text_on;
    bool cull_on;
    bool wireframe_on;
    bool effects_on; // MD3 shader stages and effects ("Shader &Effects"), on after start-up
    bool fit_on_open;         // "Fit on &Open": every model opened is framed (the host's default is on)
    uint32_t fit_seen_opens;  // display.open_count as the last frame found it

    // colours
    ColorRgb background_color; // 85, 85, 85 after start-up
    ColorRgb wire_color;       // 256, 256, 256 after start-up
    uint32_t custom_colors[16]; // colour chooser's custom colours, 0x00BBGGRR

    // camera: angles in degrees, speeds per rendered frame
    float spin_x, spin_y;         // rotation speed about X and Y, degrees per frame
    float angle_x, angle_y;       // accumulated rotation, degrees
    float move_x, move_y, move_z; // translation speed, model units per frame
    float pos_x, pos_y, pos_z;    // accumulated translation, model units
    double view_aspect;           // width / height the projection keeps, from start-up
    double near_plane, far_plane; // the projection's depth range, units; 1 and 400 until a framing needs more

    // mouse
    int32_t drag_mode;    // DragMode
    int32_t last_mouse_x; // client coordinates at the last button event or drag step
    int32_t last_mouse_y;

    // window and timing
    bool fullscreen;               // "-fullscreen" was on the command line
    void* instance;                // module handle: none on this platform, kept for the record's shape
    PlatWindow* main_window;
    PlatMenu* main_menu;           // the menu bar
    PlatWindow* device_context;    // the window's own drawing surface: the window itself here
    PlatGlContext* gl_context;
    int32_t client_width;          // pixels, from the last size message
    int32_t client_height;
    int64_t perf_frequency;        // counter ticks per second
    int64_t perf_start;            // counter at time zero
    float fTime;                   // seconds since time zero, set at each paint
    bool rendering_enabled;        // paint messages render only while set

    // frame statistics
    int32_t fps_counter;     // frames since the last sample
    int32_t fps_value;       // figure the overlay shows
    float fps_sample_time;   // fTime at the last sample
    int32_t nrtotalframes;   // frames rendered since start

    // textures and menus
    Texture font_texture;  // glyph atlas of the overlay
    PlatMenu* texture_menu;       // popup at bar position 3 while it exists
    int32_t texture_menu_next_id; // next Texture entry id (20000 after creation)
    PlatMenu* tags_menu;          // popup at bar position 4 while it exists
    int32_t tags_menu_next_id;    // next Tags entry id (30000 after creation)

    // diagnostics and rendering support
    char cpu_type_text[32];
    char cpu_mhz_text[32];
    char cpu_count_text[32];
    GlStateCache gl_state;
    Overlay overlay;
};

extern ViewerState viewer;

static_assert(static_cast<int>(PLAT_PATH_MAX) == static_cast<int>(DISPLAY_PATH_MAX), "the dialogs fill the display's path buffers");
