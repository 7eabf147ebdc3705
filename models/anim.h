// Playing the model on display: a player's legs and torso from its animation.cfg, MD2 and MDL
// models by the animations their frame names form, a single MD3 model through all its frames.
// Playback only chooses frames and fractions (Md3Model.shown_frame/next_frame/frame_fraction,
// viewer.curframe/next_frame/frame_fraction); the model drawing blends by them.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md3Model;

enum {
    ANIM_ALIAS_FPS = 10,     // MD2 and MDL animations, and an MD3 model's frames on their own
    ANIM_ENTRY_MAX = 512,    // named animations listed in the popup; later ones are left out
};

// Reads `dir`/animation.cfg for the player whose legs and torso are given (torso may be null),
// logs it, and puts the torso at TORSO_STAND's first frame and the legs at LEGS_IDLE's. Without
// a usable file the player keeps frame 0 and has no named animations.
void anim_player_load(const char* dir, Md3Model* legs, Md3Model* torso);
// The animations of the model just opened (by viewer.model_kind) and the "Animation" popup.
// A player gets its own through anim_player_load and is left as it is.
void anim_model_opened();
// Forgets every animation and removes the popup; called before the models are freed.
void anim_reset();

void anim_toggle_play();         // Space and "&Play"
void anim_menu_pick(int32_t index); // entry index = command id - ANIM_MENU_FIRST_ID
void anim_pause();
// A and Z: for a player with animations, each animated part steps its own frame, never past
// either end of its frames, and curframe shows the legs' frame; true when done. False leaves
// the step to the viewer's frame.
bool anim_step(int32_t delta);
void anim_rest_frames();         // "&Rest Frames": playback stops, curframe and the player's parts at 0

// Once a frame, before drawing: the frames and fractions of the animated parts at viewer.fTime.
void anim_update();

bool anim_playing();
bool anim_player_active();                  // legs and torso keep frames of their own
bool anim_moves_model(const Md3Model* model); // one of the player's animated parts
// The overlay's line while playing ("legs LEGS_IDLE 3/15  torso TORSO_STAND 0/1"); false when
// nothing plays.
bool anim_overlay_text(char* out, size_t size);
