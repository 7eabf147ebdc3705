// The pure side of a Quake 3 player's animation.cfg: the text in, the animations out (no files,
// no log), and the arithmetic of playing one of them. The player loader and the fuzz target call
// these directly.
//
// The file, as the game reads it:
//   optional lines   sex <m|f|n>   headoffset <x> <y> <z>   footsteps <kind>   fixedlegs   fixedtorso
//                    (any other line that starts with a word not beginning with a digit is skipped)
//   then one line per animation, in the fixed order of anim_names:
//                    <first frame> <frame count> <looping frames> <frames per second>
//   "//" starts a comment up to the end of its line.
// The legs' lines count frames as if the torso's frames came first: every LEGS_ first frame has
// LEGS_WALKCR's first frame minus TORSO_GESTURE's subtracted. An fps of 0 counts as 1; a negative
// frame count plays the frames backwards.
#pragma once

#include <cstdint>

enum AnimNumber : int32_t {
    BOTH_DEATH1 = 0,
    BOTH_DEAD1,
    BOTH_DEATH2,
    BOTH_DEAD2,
    BOTH_DEATH3,
    BOTH_DEAD3,
    TORSO_GESTURE,
    TORSO_ATTACK,
    TORSO_ATTACK2,
    TORSO_DROP,
    TORSO_RAISE,
    TORSO_STAND,
    TORSO_STAND2,
    LEGS_WALKCR,
    LEGS_WALK,
    LEGS_RUN,
    LEGS_BACK,
    LEGS_SWIM,
    LEGS_JUMP,
    LEGS_LAND,
    LEGS_JUMPB,
    LEGS_LANDB,
    LEGS_IDLE,
    LEGS_IDLECR,
    LEGS_TURN,
    ANIM_BASE_COUNT, // 25: every file has these
    // files made for the team game add six torso animations
    TORSO_GETFLAG = ANIM_BASE_COUNT,
    TORSO_GUARDBASE,
    TORSO_PATROL,
    TORSO_FOLLOWME,
    TORSO_AFFIRMATIVE,
    TORSO_NEGATIVE,
    ANIM_MAX_COUNT, // 31
};

extern const char* const anim_names[ANIM_MAX_COUNT];

// Which part of a player an animation moves.
enum AnimParts : uint32_t {
    ANIM_PART_LEGS = 1,
    ANIM_PART_TORSO = 2,
};
uint32_t anim_parts_of(int32_t number); // ANIM_PART_* bits; BOTH_ gives both, 0 for no animation

// Corrections made to one animation, as bits.
enum AnimFix : uint32_t {
    ANIM_FIX_FPS = 1,         // fps 0 (or below) counted as 1
    ANIM_FIX_FIRST = 2,       // first frame moved into the part's frames
    ANIM_FIX_COUNT = 4,       // frame count cut to the frames the part has (or raised to 1)
    ANIM_FIX_LOOPING = 8,     // looping frames brought into 0..count
};

struct AnimRange {
    int32_t first_frame;    // frame of the part where the animation starts
    int32_t num_frames;     // >= 1 once clamped; the file's count made positive
    int32_t looping_frames; // the last looping_frames frames repeat; 0 holds the last frame
    int32_t fps;            // frames per second, >= 1
    bool reversed;          // the file's count was negative: the frames play last to first
};

struct AnimCfg {
    int32_t count;                    // animations read: 25, or up to 31 with the team game's
    AnimRange anims[ANIM_MAX_COUNT];  // in anim_names order, LEGS_ first frames renumbered
    uint32_t fixes[ANIM_MAX_COUNT];   // AnimFix bits from reading (fps) and from anim_range_clamp
    int32_t legs_offset;              // subtracted from every LEGS_ first frame
    char sex;                         // first letter after "sex", 0 when not given
    float head_offset[3];             // the "headoffset" numbers, 0 when not given
    bool fixed_legs, fixed_torso;     // the keywords were present
};

struct AnimCfgResult {
    bool ok;
    int32_t line;     // 1-based line of the fault, 0 when none or the file is short
    char reason[128]; // fits "ERROR: animation <path> <reason>"; "" when ok
};

// Reads the text [text, text + size); a zero byte ends it. On failure cfg->count is 0 and the
// result says why: a line of animation numbers that is not four integers, or fewer than 25 lines.
bool anim_cfg_parse(const char* text, uint64_t size, AnimCfg* cfg, AnimCfgResult* result);

// Brings a range inside a part of `part_frames` frames (>= 1): the first frame into
// 0..part_frames-1, the count to at least 1 and at most what is left, the looping frames into
// 0..count. Returns the AnimFix bits of what it changed. With part_frames < 1 nothing can play:
// the range becomes frame 0, one frame.
uint32_t anim_range_clamp(AnimRange* range, int32_t part_frames);

// Where an animation stands `seconds` after it started: the frame shown, the frame after it and
// the fraction of the way between them (0 while a non-looping animation holds its last frame).
// Frames loop over the last looping_frames frames as the game does. `index` is the position
// within the animation, 0..num_frames-1, as the overlay shows it. The range must be clamped.
struct AnimFrame {
    int32_t frame, next_frame;
    float fraction;
    int32_t index;
};
AnimFrame anim_frame_at(const AnimRange* range, double seconds);
