// libFuzzer target: animation.cfg text through the reader the player loader uses, then every
// animation clamped to a part and played at a few times; the frames must stay inside the part.
#include <cstddef>
#include <cstdint>

#include "formats/anim_cfg.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnimCfg cfg;
    AnimCfgResult result;
    const bool ok = anim_cfg_parse(reinterpret_cast<const char*>(data), size, &cfg, &result);
    fuzz_check(ok == result.ok);
    if (!ok) {
        fuzz_check(cfg.count == 0 && result.reason[0] != 0);
        return 0;
    }
    fuzz_check(cfg.count >= ANIM_BASE_COUNT && cfg.count <= ANIM_MAX_COUNT);
    // A part size taken from the input, so that clamping is tried against small and large parts.
    const int32_t part_frames = size ? 1 + data[size / 2] % 64 : 1;
    static const double times[] = {0.0, 0.05, 0.99, 3.5, 1234.567, -1.0};
    for (int32_t i = 0; i < cfg.count; i++) {
        AnimRange r = cfg.anims[i];
        fuzz_check(r.fps >= 1 && r.num_frames >= 0);
        anim_range_clamp(&r, part_frames);
        fuzz_check(r.first_frame >= 0 && r.num_frames >= 1 && r.first_frame + r.num_frames <= part_frames);
        fuzz_check(r.looping_frames >= 0 && r.looping_frames <= r.num_frames);
        fuzz_check(anim_range_clamp(&r, part_frames) == 0); // clamping twice changes nothing
        for (double t : times) {
            const AnimFrame f = anim_frame_at(&r, t);
            fuzz_check(f.frame >= r.first_frame && f.frame < r.first_frame + r.num_frames);
            fuzz_check(f.next_frame >= r.first_frame && f.next_frame < r.first_frame + r.num_frames);
            fuzz_check(f.index >= 0 && f.index < r.num_frames);
            fuzz_check(f.fraction >= 0.0f && f.fraction < 1.0f);
        }
    }
    return 0;
}
