// What is on display: the kind of model, the files it came from, the frame it shows, its skin
// texture and palette, and the last click in a dynamic popup. models/ owns this record; the
// frame, the host and the thumbnailer read it.
#pragma once

#include <cstdint>

#include "textures/texture.h"

enum ModelKind : int32_t {
    MODEL_NONE = 0,
    MODEL_MDL = 1,
    MODEL_MD2 = 2,
    MODEL_MD3 = 3,
};

enum SlotRequestKind : int32_t {
    SLOT_NONE = 0,
    SLOT_TEXTURE_MENU = 1,
    SLOT_TAGS_MENU = 2,
};

struct SlotRequest {
    int32_t kind;          // SlotRequestKind of the last dynamic-menu click
    int32_t texture_index; // command id - TEXTURE_MENU_FIRST_ID
    int32_t tags_index;    // command id - TAGS_MENU_FIRST_ID
};

enum {
    DISPLAY_PATH_MAX = 4096, // characters of a path, terminator included
    TEXTURE_MENU_FIRST_ID = 20000,
    TAGS_MENU_FIRST_ID = 30000,
    MENU_SLOTS = 64, // surface slots and tag slots
};

// Which frame a model shows: the one drawn and, while animating, the one it blends towards.
struct FramePose {
    int32_t frame;      // frame drawn, 0 <= frame < frames of the model when it has any
    int32_t next_frame; // frame blended towards while animating; frame when still
    float fraction;     // 0..1 of the way from frame to next_frame; 0 draws frame exactly
};

struct Md3Node;

struct Display {
    int32_t model_kind;   // ModelKind of the model on display; only that kind is drawn and freed
    FramePose pose;       // the model's frame; for a player, its legs'
    FramePose torso_pose; // a player's torso and whatever hangs on it, while it plays on its own
    int32_t frame_count;  // frames of the model (largest among loaded MD3 models)
    char model_path[DISPLAY_PATH_MAX]; // "none" until a model is opened
    char skin_path[DISPLAY_PATH_MAX];  // "none" until a skin is opened
    uint8_t* palette;                  // 768 bytes (256 RGB triples) from start-up to shutdown
    Texture main_texture;              // skin of an MD2 or MDL model; target of Open Skin
    Md3Node* md3_root;                 // first MD3 model drawn, null when none
    SlotRequest slot_request;          // last dynamic-menu click
    uint32_t open_count;               // models and players opened so far, failed ones too
    char player_dir[DISPLAY_PATH_MAX]; // folder of the player on display, "" for a model opened alone
};

extern Display display;

// How the frame wants the models drawn, and the state it set for them (which a model that
// changes GL state for itself gives back as it found it).
struct DrawStyle {
    bool wireframe;       // lines in the wire colour, and the vertex normals
    float wire_color[3];  // red, green, blue, 0..1
    bool effects;         // MD3 surfaces drawn by their shader scripts; off: each its image, opaque
    bool blend;           // the frame blends additively with no depth test (the Blend switch)
    bool cull;            // the frame culls faces; a shader picks which, or none
    bool textured;        // GL_TEXTURE_2D is on (off for the wire-frame)
    double time;          // seconds on the viewer's clock: the shaders' waves run on it
};

// The model's frame back at its start, still.
void display_pose_reset(FramePose* pose);
