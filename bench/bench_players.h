// What the player benchmarks share: a temporary game folder for the run, copies of the sample
// player with skins of their own in it, and the offscreen context with the viewer's view.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_state.h"

namespace bench_players {

namespace fs = std::filesystem;

inline const TempDir& work() {
    static const TempDir dir;
    return dir;
}

// A copy of the sample player's models in `name`, with these three skins.
inline fs::path make_player(const std::string& name, const std::string& lower, const std::string& upper,
                     const std::string& head) {
    const fs::path dir = work().path / "models/players" / name;
    fs::create_directories(dir);
    for (const char* f : {"lower.md3", "upper.md3", "head.md3", "legs.tga", "torso.tga", "head.jpg"})
        fs::copy_file(fs::path(SORVA_SAMPLES_DIR) / "players/sample" / f, dir / f, fs::copy_options::overwrite_existing);
    std::ofstream(dir / "lower_default.skin") << lower;
    std::ofstream(dir / "upper_default.skin") << upper;
    std::ofstream(dir / "head_default.skin") << head;
    return dir;
}

constexpr int FRAME_W = 400, FRAME_H = 500;

inline bool context() {
    static const bool ready = [] {
        if (work().path.empty() || !headless_gl_init(FRAME_W, FRAME_H)) return false;
        test_gl_view(FRAME_W, FRAME_H);
        viewer.background_color = {85, 85, 85};
        viewer.cull_on = true;
        return true;
    }();
    return ready;
}

// The other parts' skins name the images beside the model.
inline const std::string upper_skin = "u_torso,torso.tga\nu_arms,torso.tga\n";
inline const std::string head_skin = "h_head,head.jpg\nh_visor,head.jpg\n";

} // namespace bench_players
