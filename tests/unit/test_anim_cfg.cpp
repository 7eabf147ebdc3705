// animation.cfg texts against the animations they give, the clamping of a range to a part's
// frames, and where an animation stands after a given time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/anim_cfg.h"

namespace {

// `count` animation lines: animation i is "i*10+1 <i+2> <i%3> <i+5>" unless `lines` says otherwise.
std::string animation_lines(int count, const std::vector<std::pair<int, std::string>>& lines = {}) {
    std::string text;
    for (int i = 0; i < count; i++) {
        // Animation 4, for one, gives "41 6 1 9": first frame 41, 6 frames, 1 of them looping, 9
        // fps. The counts here are above zero and no fps is 0, so a backwards animation or an fps
        // fix needs a line of its own in `lines`.
        std::string line = std::to_string(i * 10 + 1) + " " + std::to_string(i + 2) + " " + std::to_string(i % 3) + " " +
                           std::to_string(i + 5);
        // A replacement is matched by animation index, not by line number in the final text. An
        // index at or past `count` matches nothing and is dropped silently, and of two entries for
        // the same index the later one wins.
        for (const auto& l : lines)
            if (l.first == i) line = l.second;
        // A replaced line gets its line end here too, so callers give it without one. As the text
        // ends with a line end, more lines can be added straight after it.
        text += line + "\n";
    }
    return text;
}

struct Parsed {
    bool ok;
    AnimCfg cfg;
    AnimCfgResult result;
};

// The length goes along with the pointer, so a zero byte inside the text reaches the parser
// instead of cutting the text short here.
Parsed parse(const std::string& text) {
    Parsed p;
    p.ok = anim_cfg_parse(text.data(), text.size(), &p.cfg, &p.result);
    return p;
}

} // namespace

TEST(AnimCfg, NamesFollowTheGamesOrderAndParts) {
    EXPECT_STREQ(anim_names[BOTH_DEATH1], "BOTH_DEATH1");
    EXPECT_STREQ(anim_names[TORSO_STAND], "TORSO_STAND");
    EXPECT_STREQ(anim_names[LEGS_IDLE], "LEGS_IDLE");
    EXPECT_STREQ(anim_names[LEGS_TURN], "LEGS_TURN");
    EXPECT_STREQ(anim_names[TORSO_NEGATIVE], "TORSO_NEGATIVE");
    EXPECT_EQ(ANIM_BASE_COUNT, 25);
    EXPECT_EQ(ANIM_MAX_COUNT, 31);
    // A BOTH_ animation carries the legs' and the torso's bits together, while the TORSO_ and
    // LEGS_ ones below carry a single bit.
    EXPECT_EQ(anim_parts_of(BOTH_DEAD3), static_cast<uint32_t>(ANIM_PART_LEGS | ANIM_PART_TORSO));
    EXPECT_EQ(anim_parts_of(TORSO_STAND2), static_cast<uint32_t>(ANIM_PART_TORSO));
    EXPECT_EQ(anim_parts_of(LEGS_WALKCR), static_cast<uint32_t>(ANIM_PART_LEGS));
    EXPECT_EQ(anim_parts_of(TORSO_GETFLAG), static_cast<uint32_t>(ANIM_PART_TORSO));
    // An index just past the table or below it belongs to no part, so it gives 0 rather than a
    // read outside the table.
    EXPECT_EQ(anim_parts_of(ANIM_MAX_COUNT), 0u);
    EXPECT_EQ(anim_parts_of(-1), 0u);
}

TEST(AnimCfg, TextsGiveTheirAnimations) {
    const std::string base = animation_lines(25);
    // An accepted row expects an empty reason, and a refused row expects a count of 0 even when
    // many good lines came before the bad one.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int count;
        const char* reason;
    } cases[] = {
        {"numbers only", base, true, 25, ""},
        {"keywords in any order, comments, blank lines",
         "// a player\n\nfixedtorso\nfootsteps boot   // heavy\nheadoffset 1.5 -2 3\n\tsex f\nfixedlegs\n\n" + base,
         true, 25, ""},
        {"an unknown word skips its whole line, numbers included", "weapon 1 2 3 4\n" + base, true, 25, ""},
        {"a signed first number starts the animations", animation_lines(25, {{0, "-1 2 0 5"}}), true, 25, ""},
        {"comments after the numbers, glued to them", animation_lines(25, {{0, "1 2 0 5// BOTH_DEATH1"}}), true, 25, ""},
        {"CRLF line ends", [&] {
             // Each line feed becomes two characters and all others stay as they are. Both arms
             // build a std::string because the conditional needs one common type.
             std::string t;
             for (char c : base) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return t;
         }(), true, 25, ""},
        {"the team game's six", animation_lines(31), true, 31, ""},
        {"some of the team game's", animation_lines(27), true, 27, ""},
        {"lines past the 31 are not read", animation_lines(33, {{32, "junk"}}), true, 31, ""},
        {"a line that is no animation after the 25 ends them", base + "end of file\n" + animation_lines(3), true, 25, ""},
        {"a zero byte ends the text", base + std::string(1, '\0') + "junk", true, 25, ""},
        {"short", animation_lines(24), false, 0, "has 24 of the 25 animations"},
        {"empty", "", false, 0, "has 0 of the 25 animations"},
        {"keywords only", "sex m\nfixedlegs\n", false, 0, "has 0 of the 25 animations"},
        {"a word among the numbers", animation_lines(25, {{4, "41 6 x 9"}}), false, 0,
         "line 5 is not four numbers (BOTH_DEATH3)"},
        {"three numbers", animation_lines(25, {{12, "1 2 3"}}), false, 0, "line 13 is not four numbers (TORSO_STAND2)"},
        {"five numbers", animation_lines(25, {{0, "1 2 3 4 5"}}), false, 0, "line 1 is not four numbers (BOTH_DEATH1)"},
        {"a keyword after the numbers began", "1 2 0 5\nsex m\n" + animation_lines(24), false, 0,
         "line 2 is not four numbers (BOTH_DEAD1)"},
        {"a number past 32 bits", animation_lines(25, {{3, "1 99999999999 0 5"}}), false, 0,
         "line 4 is not four numbers (BOTH_DEAD2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.result.ok, c.ok);
        EXPECT_EQ(p.cfg.count, c.count);
        EXPECT_STREQ(p.result.reason, c.reason);
    }
    // A null text must be refused even though its length says 10 bytes, and must leave no
    // animations behind.
    Parsed none;
    EXPECT_FALSE(anim_cfg_parse(nullptr, 10, &none.cfg, &none.result));
    EXPECT_EQ(none.cfg.count, 0);
}

TEST(AnimCfg, KeywordValuesAreKept) {
    // The keywords have to stand before the numbers: once the first animation line is read, a
    // keyword line is an error until the 25 are complete.
    const Parsed p = parse("fixedtorso\nheadoffset 1.5 -2 3\nsex f\n" + animation_lines(25));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.cfg.sex, 'f');
    EXPECT_FLOAT_EQ(p.cfg.head_offset[0], 1.5f);
    EXPECT_FLOAT_EQ(p.cfg.head_offset[1], -2.0f);
    EXPECT_FLOAT_EQ(p.cfg.head_offset[2], 3.0f);
    EXPECT_TRUE(p.cfg.fixed_torso);
    // The text has fixedtorso but no fixedlegs, so this shows that the one keyword does not set
    // the other's flag.
    EXPECT_FALSE(p.cfg.fixed_legs);
}

// As in the released players: the legs' numbers go on after the torso's frames.
TEST(AnimCfg, LegsFramesAreRenumberedByTheTorsosFrames) {
    const Parsed p = parse(animation_lines(31, {{TORSO_GESTURE, "90 40 0 15"},
                                                {TORSO_STAND, "151 1 0 15"},
                                                {LEGS_WALKCR, "153 8 8 20"},
                                                {LEGS_IDLE, "220 -10 10 0"},
                                                {LEGS_TURN, "250 9 9 20"},
                                                {TORSO_GETFLAG, "160 3 0 15"}}));
    ASSERT_TRUE(p.ok);
    // The offset is the difference between LEGS_WALKCR's first number and TORSO_GESTURE's: 153 -
    // 90 = 63. It brings the first legs animation down to frame 90, where the torso's own frames
    // begin.
    EXPECT_EQ(p.cfg.legs_offset, 63);
    EXPECT_EQ(p.cfg.anims[LEGS_WALKCR].first_frame, 90);
    // 250 - 63 = 187.
    EXPECT_EQ(p.cfg.anims[LEGS_TURN].first_frame, 187);
    // This animation keeps its generated line, so its number before the shift is its index times
    // 10 plus 1.
    EXPECT_EQ(p.cfg.anims[LEGS_WALK].first_frame, (LEGS_WALK * 10 + 1) - 63);
    // Torso, both and team-game animations keep their numbers.
    EXPECT_EQ(p.cfg.anims[TORSO_GESTURE].first_frame, 90);
    EXPECT_EQ(p.cfg.anims[TORSO_STAND].first_frame, 151);
    EXPECT_EQ(p.cfg.anims[BOTH_DEAD1].first_frame, 11);
    // The shift goes by the kind of animation, not by its place in the text: this one comes after
    // the legs' lines and still keeps 160, not 97.
    EXPECT_EQ(p.cfg.anims[TORSO_GETFLAG].first_frame, 160);

    // A negative count plays backwards, and fps 0 counts as 1.
    const AnimRange& idle = p.cfg.anims[LEGS_IDLE];
    // 220 - 63 = 157: a backwards animation is shifted like the others, and its first frame
    // remains the lowest of its range, not the one it starts on.
    EXPECT_EQ(idle.first_frame, 157);
    EXPECT_EQ(idle.num_frames, 10);
    EXPECT_TRUE(idle.reversed);
    EXPECT_EQ(idle.looping_frames, 10);
    EXPECT_EQ(idle.fps, 1);
    // Only the fps counts as a fix. The negative count is a valid way to ask for backwards play
    // and sets no bit.
    EXPECT_EQ(p.cfg.fixes[LEGS_IDLE], static_cast<uint32_t>(ANIM_FIX_FPS));
    EXPECT_FALSE(p.cfg.anims[LEGS_WALKCR].reversed);
    EXPECT_EQ(p.cfg.fixes[LEGS_WALKCR], 0u);
}

TEST(AnimCfg, RangesAreClampedToThePartsFrames) {
    struct Case {
        const char* name;
        // The braces read first frame, number of frames, looping frames, fps, reversed.
        AnimRange in;
        int32_t part_frames;
        AnimRange out;
        uint32_t fixes;
    } cases[] = {
        {"inside", {5, 10, 4, 15, false}, 40, {5, 10, 4, 15, false}, 0},
        {"the whole part", {0, 40, 40, 15, true}, 40, {0, 40, 40, 15, true}, 0},
        {"first frame past the end", {300, 5, 0, 15, false}, 40, {39, 1, 0, 15, false}, ANIM_FIX_FIRST | ANIM_FIX_COUNT},
        {"negative first frame", {-63, 5, 2, 15, false}, 40, {0, 5, 2, 15, false}, ANIM_FIX_FIRST},
        {"count past the end", {30, 20, 20, 15, false}, 40, {30, 10, 10, 15, false}, ANIM_FIX_COUNT | ANIM_FIX_LOOPING},
        {"count 0", {3, 0, 0, 15, false}, 40, {3, 1, 0, 15, false}, ANIM_FIX_COUNT},
        {"looping past the count", {0, 5, 9, 15, false}, 40, {0, 5, 5, 15, false}, ANIM_FIX_LOOPING},
        {"negative looping", {0, 5, -2, 15, false}, 40, {0, 5, 0, 15, false}, ANIM_FIX_LOOPING},
        {"a part without frames", {7, 5, 5, 15, false}, 0, {0, 1, 1, 15, false},
         ANIM_FIX_FIRST | ANIM_FIX_COUNT | ANIM_FIX_LOOPING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimRange r = c.in;
        // The clamps build on each other: first frame, then count, then looping. With 40 frames,
        // 300 becomes 39, which leaves room for a single frame; {30, 20, 20} keeps 40 - 30 = 10
        // frames, so its looping falls to 10 as well. A part without frames still ends up with one
        // frame at 0, so a range never becomes empty. The bits must match exactly, so a field left
        // alone may not be reported.
        EXPECT_EQ(anim_range_clamp(&r, c.part_frames), c.fixes);
        EXPECT_EQ(r.first_frame, c.out.first_frame);
        EXPECT_EQ(r.num_frames, c.out.num_frames);
        EXPECT_EQ(r.looping_frames, c.out.looping_frames);
        EXPECT_EQ(r.reversed, c.out.reversed);
    }
}

TEST(AnimCfg, FramesAtATimeLoopHoldAndPlayBackwards) {
    // The loop begins at step 5 - 3 = 2, which is frame 12; frames 10 and 11 are shown only once.
    const AnimRange looping = {10, 5, 3, 10, false};  // frames 10..14, 12..14 repeat
    const AnimRange holding = {10, 5, 0, 10, false};  // stops on 14
    const AnimRange backwards = {10, 5, 0, 10, true}; // 14 down to 10, stops on 10
    const AnimRange whole = {0, 4, 4, 1, false};      // all of a 4-frame part at 1 fps
    struct Case {
        const char* name;
        const AnimRange* range;
        double seconds;
        int frame, next;
        float fraction;
        // The step within the animation, counted from 0 in playing order. It differs from the
        // frame when playing backwards: step 1 of `backwards` is frame 13.
        int index;
    } cases[] = {
        {"start", &looping, 0.0, 10, 11, 0.0f, 0},
        {"between two frames", &looping, 0.25, 12, 13, 0.5f, 2},
        {"last frame blends into the loop", &looping, 0.45, 14, 12, 0.5f, 4},
        {"in the loop", &looping, 0.5, 12, 13, 0.0f, 2},
        {"much later", &looping, 100.15, 12, 13, 0.5f, 2},
        {"before its end", &holding, 0.35, 13, 14, 0.5f, 3},
        {"holds the last frame", &holding, 0.45, 14, 14, 0.0f, 4},
        {"still held", &holding, 50.0, 14, 14, 0.0f, 4},
        {"backwards from the last", &backwards, 0.0, 14, 13, 0.0f, 0},
        {"backwards between", &backwards, 0.15, 13, 12, 0.5f, 1},
        {"backwards held on the first", &backwards, 3.0, 10, 10, 0.0f, 4},
        {"one fps wraps round", &whole, 4.5, 0, 1, 0.5f, 0},
        {"a negative time starts it", &whole, -3.0, 0, 1, 0.0f, 0},
        {"an infinite time holds the loop's start", &looping, HUGE_VAL, 12, 13, 0.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seconds times fps gives the step. For `looping`, 0.45 s is step 4.5: frame 14, half way
        // to frame 12, where the loop starts again. At 100.15 s it is step 1001.5, and (1001 - 2)
        // mod 3 = 0 lands on the loop's first frame, 12. Without a loop the last step is held and
        // blends with itself, at fraction 0.
        const AnimFrame f = anim_frame_at(c.range, c.seconds);
        EXPECT_EQ(f.frame, c.frame);
        EXPECT_EQ(f.next_frame, c.next);
        // Times such as 0.45 and 100.15 have no exact binary form, so the fraction is compared
        // with a tolerance while the frames must match exactly.
        EXPECT_NEAR(f.fraction, c.fraction, 1e-4);
        EXPECT_EQ(f.index, c.index);
    }
}
