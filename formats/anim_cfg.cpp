// animation.cfg read line by line into the player's animations, and the frame arithmetic of
// playing one of them.
#include "formats/anim_cfg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the text of a player's animation list into a table of frame ranges, then answers which
// frame to show at a given time. anim_cfg_parse cuts the text into lines, split_line cuts a line
// into tokens that point into the caller's text, and the token functions convert them. The table
// index is the animation number, so this array, the enum and the order of lines in the text must
// agree. A parsed range has to go through anim_range_clamp before anim_frame_at, which relies on
// the corrected counts without checking them.
const char* const anim_names[ANIM_MAX_COUNT] = {
    "BOTH_DEATH1",   "BOTH_DEAD1",     "BOTH_DEATH2",  "BOTH_DEAD2",     "BOTH_DEATH3",       "BOTH_DEAD3",
    "TORSO_GESTURE", "TORSO_ATTACK",   "TORSO_ATTACK2", "TORSO_DROP",    "TORSO_RAISE",       "TORSO_STAND",
    "TORSO_STAND2",  "LEGS_WALKCR",    "LEGS_WALK",    "LEGS_RUN",       "LEGS_BACK",         "LEGS_SWIM",
    "LEGS_JUMP",     "LEGS_LAND",      "LEGS_JUMPB",   "LEGS_LANDB",     "LEGS_IDLE",         "LEGS_IDLECR",
    "LEGS_TURN",     "TORSO_GETFLAG",  "TORSO_GUARDBASE", "TORSO_PATROL", "TORSO_FOLLOWME",  "TORSO_AFFIRMATIVE",
    "TORSO_NEGATIVE",
};

// Works by position in the enum: 0 to 5 move both parts, 13 to 24 the legs, and what remains, 6 to
// 12 and 25 to 30, the torso. Reordering the enum changes the answer.
uint32_t anim_parts_of(int32_t number) {
    if (number < 0 || number >= ANIM_MAX_COUNT) return 0;
    if (number <= BOTH_DEAD3) return ANIM_PART_LEGS | ANIM_PART_TORSO;
    if (number >= LEGS_WALKCR && number <= LEGS_TURN) return ANIM_PART_LEGS;
    return ANIM_PART_TORSO;
}

namespace {

enum { MAX_TOKENS = 8, NUMBER_TEXT = 32 };

// Points into the text being parsed and has no terminator, so length must bound every access.
struct Token {
    const char* start;
    int32_t length;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits the line [p, end) into at most MAX_TOKENS words, up to a "//" comment; returns the
// number of words, or MAX_TOKENS + 1 when there are more.
int split_line(const char* p, const char* end, Token* tokens) {
    int n = 0;
    while (p < end) {
        while (p < end && is_blank(*p)) p++;
        if (p >= end || (*p == '/' && p + 1 < end && p[1] == '/')) break;
        const char* start = p;
        while (p < end && !is_blank(*p) && !(*p == '/' && p + 1 < end && p[1] == '/')) p++;
        // Tested only once a further word is found, so a line of exactly 8 words returns 8, while
        // a ninth word returns 9 without being stored.
        if (n == MAX_TOKENS) return MAX_TOKENS + 1;
        tokens[n++] = Token{start, static_cast<int32_t>(p - start)};
    }
    return n;
}

bool token_is(const Token& t, const char* word) {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(t.length) == n && std::strncmp(t.start, word, n) == 0;
}

// An optional sign and decimal digits, within the 32-bit range.
bool token_int(const Token& t, int32_t* out) {
    int32_t i = 0;
    bool negative = false;
    if (i < t.length && (t.start[i] == '-' || t.start[i] == '+')) negative = t.start[i++] == '-';
    if (i >= t.length) return false;
    int64_t v = 0;
    for (; i < t.length; i++) {
        if (!is_digit(t.start[i])) return false;
        v = v * 10 + (t.start[i] - '0');
        // Checked after each digit, so v can't overflow however long the token is. Limiting the
        // magnitude also keeps -v in range, and it means -2147483648 is refused.
        if (v > 2147483647LL) return false;
    }
    *out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

float token_float(const Token& t) {
    // strtof needs a terminated string, so the token is copied, cut to 31 characters. Text that
    // doesn't start with a number gives 0.
    char text[NUMBER_TEXT];
    const int32_t n = t.length < NUMBER_TEXT - 1 ? t.length : NUMBER_TEXT - 1;
    std::memcpy(text, t.start, static_cast<size_t>(n));
    text[n] = 0;
    const float v = std::strtof(text, nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

int32_t saturate(int64_t v) {
    if (v > 2147483647LL) return 2147483647;
    if (v < -2147483647LL) return -2147483647;
    return static_cast<int32_t>(v);
}

void fail(AnimCfg* cfg, AnimCfgResult* result, int32_t line, const char* reason) {
    // A count of 0 marks the table as unusable; entries and keyword values read so far stay in
    // cfg.
    cfg->count = 0;
    result->ok = false;
    result->line = line;
    std::snprintf(result->reason, sizeof result->reason, "%s", reason);
}

} // namespace

bool anim_cfg_parse(const char* text, uint64_t size, AnimCfg* cfg, AnimCfgResult* result) {
    std::memset(cfg, 0, sizeof *cfg);
    *result = AnimCfgResult{true, 0, ""};
    if (!text) size = 0;
    const char* end = text + size;
    if (text) {
        const void* zero = std::memchr(text, 0, size);
        if (zero) end = static_cast<const char*>(zero);
    }

    bool in_numbers = false;
    int32_t line = 0;
    for (const char* p = text; p && p < end && cfg->count < ANIM_MAX_COUNT;) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        line++;
        Token tok[MAX_TOKENS];
        const int n = split_line(p, eol, tok);
        // Moved on before the line is examined, so the continue statements below can't visit the
        // same line again.
        p = eol < end ? eol + 1 : end;
        if (n == 0) continue;

        // A number may carry its sign ("-1"): only a line starting with another word is a keyword.
        const char* first = tok[0].start;
        const bool number = is_digit(first[0]) || ((first[0] == '-' || first[0] == '+') && tok[0].length > 1 && is_digit(first[1]));
        if (!in_numbers && !number) {
            // The keywords before the numbers; their values are kept, other words are skipped.
            if (token_is(tok[0], "sex") && n >= 2) cfg->sex = tok[1].start[0];
            else if (token_is(tok[0], "headoffset"))
                for (int k = 0; k < 3 && k + 1 < n; k++) cfg->head_offset[k] = token_float(tok[k + 1]);
            else if (token_is(tok[0], "fixedlegs")) cfg->fixed_legs = true;
            else if (token_is(tok[0], "fixedtorso")) cfg->fixed_torso = true;
            continue;
        }
        // From the first numeric line on, keywords are no longer recognised: such a line is
        // handled as a malformed animation line.
        in_numbers = true;

        int32_t v[4];
        // The test of n comes first because tokens past n are never filled in.
        const bool four = n == 4 && token_int(tok[0], &v[0]) && token_int(tok[1], &v[1]) && token_int(tok[2], &v[2]) &&
                          token_int(tok[3], &v[3]);
        if (!four) {
            // Past the 25 every file has, a line that is no animation ends the team-game ones.
            if (cfg->count >= ANIM_BASE_COUNT) break;
            char reason[96];
            std::snprintf(reason, sizeof reason, "line %d is not four numbers (%s)", line, anim_names[cfg->count]);
            fail(cfg, result, line, reason);
            return false;
        }
        AnimRange& a = cfg->anims[cfg->count];
        a.first_frame = v[0];
        a.reversed = v[1] < 0;
        a.num_frames = saturate(v[1] < 0 ? -static_cast<int64_t>(v[1]) : v[1]);
        a.looping_frames = v[2];
        a.fps = v[3];
        if (a.fps <= 0) {
            a.fps = 1;
            cfg->fixes[cfg->count] |= ANIM_FIX_FPS;
        }
        cfg->count++;
    }
    if (cfg->count < ANIM_BASE_COUNT) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "has %d of the %d animations", cfg->count, static_cast<int>(ANIM_BASE_COUNT));
        fail(cfg, result, 0, reason);
        return false;
    }
    // Both entries exist here, since at least 25 were read. With LEGS_WALKCR at 130 and
    // TORSO_GESTURE at 90 the offset is 40, and LEGS_WALKCR ends up at 90. Subtracting in 64 bits
    // keeps extreme values in the text from overflowing.
    cfg->legs_offset =
        saturate(static_cast<int64_t>(cfg->anims[LEGS_WALKCR].first_frame) - cfg->anims[TORSO_GESTURE].first_frame);
    for (int32_t i = LEGS_WALKCR; i <= LEGS_TURN; i++)
        cfg->anims[i].first_frame = saturate(static_cast<int64_t>(cfg->anims[i].first_frame) - cfg->legs_offset);
    return true;
}

// The order matters: the count limit depends on the corrected first frame, and the loop limit on
// the corrected count. In a part of 100 frames, first 95, count 10 and looping 10 become 95, 5 and
// 5, and the result is ANIM_FIX_COUNT | ANIM_FIX_LOOPING.
uint32_t anim_range_clamp(AnimRange* r, int32_t part_frames) {
    uint32_t fixes = 0;
    if (part_frames < 1) part_frames = 1;
    if (r->first_frame < 0 || r->first_frame >= part_frames) {
        r->first_frame = r->first_frame < 0 ? 0 : part_frames - 1;
        fixes |= ANIM_FIX_FIRST;
    }
    const int32_t left = part_frames - r->first_frame;
    if (r->num_frames < 1 || r->num_frames > left) {
        r->num_frames = r->num_frames < 1 ? 1 : left;
        fixes |= ANIM_FIX_COUNT;
    }
    if (r->looping_frames < 0 || r->looping_frames > r->num_frames) {
        r->looping_frames = r->looping_frames < 0 ? 0 : r->num_frames;
        fixes |= ANIM_FIX_LOOPING;
    }
    if (r->fps < 1) {
        r->fps = 1;
        fixes |= ANIM_FIX_FPS;
    }
    return fixes;
}

namespace {

// Position `step` of the animation (0 = its first frame) as an index into its frames: past the
// end the looping frames repeat, or the last frame holds.
int64_t anim_index(const AnimRange* r, int64_t step) {
    if (step < r->num_frames) return step;
    // With 10 frames of which 4 loop, steps 10 to 13 give indices 6 to 9 and step 14 gives 6
    // again.
    if (r->looping_frames > 0) return r->num_frames - r->looping_frames + (step - r->num_frames) % r->looping_frames;
    return r->num_frames - 1;
}

int32_t anim_frame_of(const AnimRange* r, int64_t index) {
    // Reversal only mirrors the index: with first frame 20 and 5 frames, index 0 is frame 24 and
    // index 4 is frame 20.
    return static_cast<int32_t>(r->reversed ? r->first_frame + r->num_frames - 1 - index : r->first_frame + index);
}

} // namespace

AnimFrame anim_frame_at(const AnimRange* r, double seconds) {
    if (!(seconds > 0.0)) seconds = 0.0; // NaN and negative times start the animation
    double steps = seconds * r->fps;
    const double limit = 4.0e15; // far past any loop, and exact in a double
    if (!(steps < limit)) {
        // fmod of an infinite time is NaN, whose conversion to an integer is undefined.
        steps = std::isfinite(steps)
                    ? std::fmod(steps, static_cast<double>(r->looping_frames > 0 ? r->looping_frames : 1)) + r->num_frames
                    : static_cast<double>(r->num_frames);
    }
    // At 20 fps, 0.13 seconds is 2.6 steps: step 2, blended 0.6 of the way to step 3.
    const int64_t step = static_cast<int64_t>(std::floor(steps));
    AnimFrame f;
    const int64_t index = anim_index(r, step);
    f.index = static_cast<int32_t>(index);
    f.frame = anim_frame_of(r, index);
    // Without a loop there is nothing to blend towards once the last frame is reached. With one,
    // step + 1 goes through anim_index, so the last frame blends into the first looping frame.
    if (r->looping_frames == 0 && step >= r->num_frames - 1) {
        f.next_frame = f.frame; // holding the last frame
        f.fraction = 0.0f;
    } else {
        f.next_frame = anim_frame_of(r, anim_index(r, step + 1));
        f.fraction = static_cast<float>(steps - static_cast<double>(step));
        // Narrowing to float can round a value just below 1 up to 1.0, and the fraction has to
        // stay below 1.
        if (!(f.fraction >= 0.0f) || f.fraction >= 1.0f) f.fraction = 0.0f;
    }
    return f;
}
