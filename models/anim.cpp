// Playback of the model on display: the animations it has, the "Animation" popup that lists them,
// and at every frame the frames and fractions that the real clock gives each animated part.
#include "models/anim.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "formats/anim_cfg.h"
#include "formats/md3_parse.h"
#include "models/display.h"
#include "models/md3_model.h"
#include "models/model_hooks.h"
#include "models/model_kind.h"

namespace {

enum { LEGS = 0, TORSO = 1, CHANNELS = 2, ENTRY_NAME = 24 };

// One animated part: the legs or the torso of a player, or the whole of any other model.
struct AnimChannel {
    bool active;       // has an animation to play
    FramePose* pose;   // the pose it sets: display.pose (legs, whole model) or display.torso_pose
    const Md3Node* part; // the player's part it moves, null for a whole model
    int32_t entry;     // the popup entry it plays, -1 for none
    AnimRange range;   // clamped to the part's frames
    double start;      // clock time at which the animation was at its first frame
    double paused_at;  // seconds into the animation while paused
    AnimFrame now;     // where it stands
};

// One popup entry: a named animation for the parts it moves.
struct AnimEntry {
    char name[ENTRY_NAME];
    uint32_t parts;              // ANIM_PART_* bits; LEGS alone for the whole model
    AnimRange range[CHANNELS];   // per channel, clamped to its part
    int32_t menu_id;
};

struct AnimState {
    bool playing;
    bool player;     // legs and torso from animation.cfg
    bool all_frames; // a single MD3 model: its one range follows display.frame_count
    AnimChannel channel[CHANNELS];
    AnimEntry entries[ANIM_ENTRY_MAX];
    int32_t entry_count;
};

AnimState anim; // the animations of the model on display

void channel_apply(AnimChannel* c) {
    const bool moving = anim.playing;
    const int32_t next = moving ? c->now.next_frame : c->now.frame;
    const float fraction = moving ? c->now.fraction : 0.0f;
    *c->pose = FramePose{c->now.frame, next, fraction};
}

void update_checks() {
    hook_animation_menu_check(ANIM_MENU_PLAY_ID, anim.playing);
    for (int32_t i = 0; i < anim.entry_count; i++) {
        bool on = false;
        for (int32_t c = 0; c < CHANNELS; c++)
            if (anim.channel[c].active && anim.channel[c].entry == i) on = true;
        hook_animation_menu_check(anim.entries[i].menu_id, on && anim.playing);
    }
}

// Sets channel c to entry e's animation, at its first frame at time `now`.
void channel_start(int32_t c, int32_t e, double now) {
    AnimChannel* ch = &anim.channel[c];
    ch->entry = e;
    ch->range = anim.entries[e].range[c];
    if (anim.all_frames) {
        // Models attached at a tag since the open may have raised the count.
        ch->range.num_frames = ch->range.looping_frames = display.frame_count > 0 ? display.frame_count : 1;
    }
    ch->start = now;
    ch->paused_at = 0.0;
    ch->now = anim_frame_at(&ch->range, 0.0);
    ch->active = true;
}

int32_t add_entry(const char* name, uint32_t parts) {
    if (anim.entry_count >= ANIM_ENTRY_MAX) return -1;
    AnimEntry* e = &anim.entries[anim.entry_count];
    std::memset(e, 0, sizeof *e);
    std::snprintf(e->name, sizeof e->name, "%s", name);
    e->parts = parts;
    e->menu_id = ANIM_MENU_FIRST_ID + anim.entry_count;
    hook_animation_menu_add(e->name);
    return anim.entry_count++;
}

// The animation a frame name belongs to: the name without its trailing digits.
void group_name(const char* frame_name, char* out, size_t size) {
    std::snprintf(out, size, "%s", frame_name ? frame_name : "");
    size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] >= '0' && out[n - 1] <= '9') n--;
    if (n > 0) out[n] = 0; // a name of digits only stays whole
    if (!out[0]) std::snprintf(out, size, "%s", "frames");
}

void load_alias_groups(const char* (*frame_name)(int32_t), int32_t frames) {
    char current[ENTRY_NAME] = "";
    for (int32_t f = 0; f < frames; f++) {
        char name[ENTRY_NAME];
        group_name(frame_name(f), name, sizeof name);
        if (f > 0 && std::strcmp(name, current) == 0 && anim.entry_count > 0) {
            AnimRange& r = anim.entries[anim.entry_count - 1].range[LEGS];
            if (r.first_frame + r.num_frames == f) {
                r.num_frames++;
                r.looping_frames = r.num_frames;
                continue;
            }
        }
        const int32_t e = add_entry(name, ANIM_PART_LEGS);
        if (e < 0) break;
        anim.entries[e].range[LEGS] = AnimRange{f, 1, 1, ANIM_ALIAS_FPS, false};
        std::snprintf(current, sizeof current, "%s", name);
    }
}

const char* fix_text(uint32_t bit) {
    switch (bit) {
    case ANIM_FIX_FPS: return "fps 0 counted as 1";
    case ANIM_FIX_FIRST: return "first frame";
    case ANIM_FIX_COUNT: return "frame count";
    default: return "looping frames";
    }
}

// Clamps animation i of the file for one part and logs what had to change.
AnimRange clamp_for(const AnimCfg& cfg, int32_t i, const char* part, const Md3Model* model) {
    AnimRange r = cfg.anims[i];
    const uint32_t fixes = anim_range_clamp(&r, model->num_frames);
    for (uint32_t bit = ANIM_FIX_FIRST; bit <= ANIM_FIX_LOOPING; bit <<= 1)
        if (fixes & bit)
            log_printf("correction: %s %s set to %d (the %s %d frames)\n", anim_names[i], fix_text(bit),
                       bit == ANIM_FIX_FIRST ? r.first_frame : bit == ANIM_FIX_COUNT ? r.num_frames : r.looping_frames,
                       part, model->num_frames);
    return r;
}

// Channels of a whole model set display.pose; a player's torso channel sets display.torso_pose.
void channels_clear() {
    std::memset(&anim, 0, sizeof anim);
    for (AnimChannel& c : anim.channel) c.entry = -1;
    anim.channel[LEGS].pose = &display.pose;
    anim.channel[TORSO].pose = &display.torso_pose;
}

} // namespace

void anim_reset() {
    channels_clear();
    display.pose.next_frame = display.pose.frame;
    display.pose.fraction = 0.0f;
    display_pose_reset(&display.torso_pose);
    hook_animation_menu_destroy();
}

void anim_player_load(const char* dir, Md3Node* legs, Md3Node* torso) {
    anim_reset();
    if (!legs && !torso) return;
    hook_animation_menu_create();
    char path[2 * DISPLAY_PATH_MAX];
    std::snprintf(path, sizeof path, "%s/animation.cfg", dir);
    FileData file;
    const FileReadResult read = file_read_all(path, &file);
    if (read == FILE_READ_CANNOT_OPEN) {
        log_error("animation %s open faild", path);
        return;
    }
    if (read != FILE_READ_OK) {
        log_error("animation %s %s", path, file_read_reason(read));
        return;
    }
    AnimCfg cfg;
    AnimCfgResult result;
    anim_cfg_parse(reinterpret_cast<const char*>(file.data), file.size, &cfg, &result);
    file_data_free(&file);
    if (!result.ok) {
        log_error("animation %s %s", path, result.reason);
        return;
    }

    log_printf("\n%s -----------------------------\n", path);
    log_printf("animations: %d\n", cfg.count);
    log_printf("legs offset: %d\n", cfg.legs_offset);
    for (int32_t i = 0; i < cfg.count; i++)
        if (cfg.fixes[i] & ANIM_FIX_FPS) log_printf("correction: %s %s\n", anim_names[i], fix_text(ANIM_FIX_FPS));

    anim.player = true;
    anim.channel[LEGS].part = legs;
    anim.channel[TORSO].part = torso;
    // The torso and what hangs on it play on their own from now on; a torso without legs is the
    // whole model and keeps the display's pose.
    if (torso && legs) md3_node_follow(torso, &display.torso_pose);
    if (!legs) anim.channel[TORSO].pose = &display.pose;
    for (int32_t i = 0; i < cfg.count; i++) {
        uint32_t parts = anim_parts_of(i);
        if (!torso) parts &= ~static_cast<uint32_t>(ANIM_PART_TORSO);
        if (!legs) parts &= ~static_cast<uint32_t>(ANIM_PART_LEGS);
        if (!parts) continue;
        const int32_t e = add_entry(anim_names[i], parts);
        if (e < 0) break;
        if (parts & ANIM_PART_LEGS) anim.entries[e].range[LEGS] = clamp_for(cfg, i, "legs have", legs->file);
        if (parts & ANIM_PART_TORSO) anim.entries[e].range[TORSO] = clamp_for(cfg, i, "torso has", torso->file);
        // Playback starts paused: the start time is set again when it plays.
        if (i == LEGS_IDLE && legs) channel_start(LEGS, e, 0.0);
        if (i == TORSO_STAND && torso) channel_start(TORSO, e, 0.0);
    }
    for (AnimChannel& c : anim.channel)
        if (c.active) channel_apply(&c);
    update_checks();
}

void anim_model_opened() {
    if (anim.player) return;
    anim_reset();
    const ModelKindOps* kind = model_kind_ops(display.model_kind);
    if (!kind || !kind->shown()) return;
    hook_animation_menu_create();
    if (kind->frame_name) {
        load_alias_groups(kind->frame_name, display.frame_count);
    } else {
        const int32_t e = add_entry("all frames", ANIM_PART_LEGS);
        if (e < 0) return;
        anim.entries[e].range[LEGS] = AnimRange{0, 1, 1, ANIM_ALIAS_FPS, false};
        anim.all_frames = true;
    }
    if (anim.entry_count > 0) channel_start(LEGS, 0, 0.0);
    update_checks();
}

bool anim_playing() { return anim.playing; }

bool anim_moving() {
    if (!anim.playing) return false;
    for (const AnimChannel& c : anim.channel)
        if (c.active && c.now.next_frame != c.now.frame) return true;
    return false;
}
bool anim_player_active() { return anim.player; }

void anim_pause(double now) {
    if (!anim.playing) return;
    for (AnimChannel& c : anim.channel)
        if (c.active) c.paused_at = now - c.start;
    anim.playing = false;
    for (AnimChannel& c : anim.channel)
        if (c.active) channel_apply(&c);
    update_checks();
}

// A paused part whose frame was stepped goes on from that frame when it is inside its
// animation, and from the start of it otherwise.
static void resume_from_frame(AnimChannel* c) {
    const int32_t frame = c->pose->frame;
    const AnimRange& r = c->range;
    const int32_t index = r.reversed ? r.first_frame + r.num_frames - 1 - frame : frame - r.first_frame;
    if (index != c->now.index || frame != c->now.frame)
        c->paused_at = index >= 0 && index < r.num_frames ? static_cast<double>(index) / r.fps : 0.0;
}

void anim_toggle_play(double now) {
    if (anim.playing) {
        anim_pause(now);
        return;
    }
    bool any = false;
    for (AnimChannel& c : anim.channel)
        if (c.active) {
            resume_from_frame(&c);
            c.start = now - c.paused_at;
            any = true;
        }
    anim.playing = any;
    update_checks();
}

void anim_menu_pick(int32_t index, double now) {
    if (index < 0 || index >= anim.entry_count) return;
    const AnimEntry& e = anim.entries[index];
    if (e.parts & ANIM_PART_LEGS) channel_start(LEGS, index, now);
    if (anim.player && (e.parts & ANIM_PART_TORSO)) channel_start(TORSO, index, now);
    anim.playing = true;
    update_checks();
}

bool anim_step(int32_t delta, double now) {
    anim_pause(now);
    if (!anim.player) return false;
    for (AnimChannel& c : anim.channel) {
        if (!c.part) continue;
        FramePose* p = c.pose;
        const int32_t f = p->frame + delta;
        if (f >= 0 && f < c.part->file->num_frames) p->frame = f;
        p->next_frame = p->frame;
        p->fraction = 0.0f;
    }
    return true;
}

void anim_rest_frames(double now) {
    anim_pause(now);
    if (anim.player) display_pose_reset(&display.torso_pose);
    display_pose_reset(&display.pose);
}

void anim_update(double now) {
    if (!anim.playing) {
        if (!anim.player) {
            display.pose.next_frame = display.pose.frame;
            display.pose.fraction = 0.0f;
        }
        return;
    }
    for (AnimChannel& c : anim.channel) {
        if (!c.active) continue;
        c.now = anim_frame_at(&c.range, now - c.start);
        channel_apply(&c);
    }
}

bool anim_overlay_text(char* out, size_t size) {
    if (!anim.playing || size == 0) return false;
    out[0] = 0;
    size_t used = 0;
    static const char* const part_names[CHANNELS] = {"legs", "torso"};
    for (int32_t c = 0; c < CHANNELS; c++) {
        const AnimChannel& ch = anim.channel[c];
        if (!ch.active || ch.entry < 0 || used >= size) continue;
        const char* sep = used ? "  " : "";
        const int n = anim.player ? std::snprintf(out + used, size - used, "%s%s %s %d/%d", sep, part_names[c],
                                                  anim.entries[ch.entry].name, ch.now.index, ch.range.num_frames)
                                  : std::snprintf(out + used, size - used, "%s%s %d/%d", sep, anim.entries[ch.entry].name,
                                                  ch.now.index, ch.range.num_frames);
        if (n > 0) used += static_cast<size_t>(n);
    }
    return out[0] != 0;
}
