// Player skins: opening a player to its first frame when its lower_default.skin has 100,000 lines
// naming its legs' mesh (each but the last naming an image the game lacks), against the same
// player with a one-line skin, for the sample player and a real-sized one.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_players.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "tests/support/real_player.h"
#include "viewer/render.h"

namespace fs = std::filesystem;

namespace {

constexpr int SKIN_LINES = 100000;

using namespace bench_players;

// Args: lines of lower_default.skin naming the legs' mesh (1 or 100,000); the player (0 the
// sample player with its small images, 1 the real-sized one with 1024 x 1024 skins), opened to
// its first frame.
void BM_PlayerSkinLines(benchmark::State& state) {
    if (!context()) return state.SkipWithError("no temporary folder or GL context");
    const int64_t lines = state.range(0);
    const bool real = state.range(1) == 1;
    const std::string mesh = "l_legs", image = real ? "models/players/real/lower.tga" : "legs.tga";
    std::string lower;
    lower.reserve(static_cast<size_t>(lines) * 40);
    for (int64_t i = 1; i < lines; i++) lower += mesh + ",models/players/p/gone" + std::to_string(i) + ".tga\n";
    lower += mesh + "," + image + "\n";
    fs::path dir;
    if (real) {
        dir = work().path / "models/players/real";
        fs::create_directories(dir);
        if (!real_player::write_folder(dir.string())) return state.SkipWithError("the player could not be written");
        std::ofstream(dir / "lower_default.skin") << "tag_torso,\n" << lower;
    } else {
        dir = make_player("p", lower, upper_skin, head_skin);
    }
    for (auto _ : state) {
        player_open_folder("p", dir.c_str());
        render_frame();
        glFinish();
    }
    if (!display.md3_root || !md3_surface_slots[1].image_path ||
        !std::string(md3_surface_slots[1].image_path).ends_with(real ? "lower.tga" : "legs.tga"))
        state.SkipWithError("the legs were not skinned");
    free_model_on_display();
    state.SetLabel(std::to_string(lines) + " lines, " + (real ? "real-sized player" : "sample player"));
}
BENCHMARK(BM_PlayerSkinLines)
    ->Args({1, 0})
    ->Args({SKIN_LINES, 0})
    ->Args({1, 1})
    ->Args({SKIN_LINES, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
