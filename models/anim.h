// Playing the model on display: a player's legs and torso from its animation.cfg, MD2 and MDL
// models by the animations their frame names form, a single MD3 model through all its frames.
// Playback only chooses poses (display.pose, and a player's display.torso_pose); the model
// drawing blends by them. Times are seconds on the viewer's clock.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md3Node;

enum {
    ANIM_ALIAS_FPS = 10,     // MD2 and MDL animations, and an MD3 model's frames on their own
    ANIM_ENTRY_MAX = 512,    // named animations listed in the popup; later ones are left out
};

// Reads `dir`/animation.cfg for the player whose legs and torso are given (either may be null:
// a part opened alone), logs it, and puts the torso at TORSO_STAND's first frame and the legs at
// LEGS_IDLE's. A torso without legs follows display.pose. Without
// a usable file the player keeps frame 0 and has no named animations. Playback starts paused, so
// an open needs no time.
void anim_player_load(const char* dir, Md3Node* legs, Md3Node* torso);
// The animations of the model just opened (by display.model_kind) and the "Animation" popup.
// A player gets its own through anim_player_load and is left as it is.
void anim_model_opened();
// Forgets every animation and removes the popup; called before the models are freed.
void anim_reset();

void anim_toggle_play(double now);         // Space and "&Play"
void anim_menu_pick(int32_t index, double now); // entry index = command id - ANIM_MENU_FIRST_ID
void anim_pause(double now);
// A and Z: for a player with animations, each animated part steps its own frame, never past
// either end of its frames; true when done. False leaves the step to the caller.
bool anim_step(int32_t delta, double now);
void anim_rest_frames(double now); // "&Rest Frames": playback stops, every part at frame 0

// Once a frame, before drawing: the poses of the animated parts at `now`.
void anim_update(double now);

bool anim_playing();
// Playing, and at the last anim_update some part stood between two frames of its own: a part
// that holds the last frame of an animation that does not loop, or plays a single frame, is
// still.
bool anim_moving();
bool anim_player_active(); // legs and torso keep frames of their own
// The overlay's line while playing ("legs LEGS_IDLE 3/15  torso TORSO_STAND 0/1"); false when
// nothing plays.
bool anim_overlay_text(char* out, size_t size);
