// Images shared by a player's parts: a player whose three parts all name one 8192 x 8191 image,
// against the same player with only its legs naming it, with the reads of that image an open
// counted ("decodes").
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "bench/bench_players.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_open.h"
#include "tools/fixture_images.h"

namespace fs = std::filesystem;

namespace {

constexpr int BIG_WIDTH = 8192, BIG_HEIGHT = 8191;

using namespace bench_players;

// Arg: parts whose skins name the big image (1: the legs, 3: all three).
void BM_PlayerOneBigImage(benchmark::State& state) {
    if (!context()) return state.SkipWithError("no temporary folder or GL context");
    const fs::path dir = work().path / "models/players/big";
    static const bool written = [&] {
        fs::create_directories(dir);
        const std::vector<uint8_t> row(static_cast<size_t>(BIG_WIDTH) * 3, 90);
        FixtureJpeg options;
        options.one_row = true;
        const std::vector<uint8_t> jpeg = fixture_encode_jpeg(row.data(), BIG_WIDTH, BIG_HEIGHT, options);
        std::ofstream(dir / "big.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                              static_cast<std::streamsize>(jpeg.size()));
        return !jpeg.empty();
    }();
    if (!written) return state.SkipWithError("the image could not be written");
    const std::string big = "models/players/big/big.jpg";
    const bool all = state.range(0) == 3;
    make_player("big", "l_legs," + big + "\nl_belt," + big + "\n",
                all ? "u_torso," + big + "\nu_arms," + big + "\n" : upper_skin,
                all ? "h_head," + big + "\nh_visor," + big + "\n" : head_skin);
    // The log counts the reads of the big image: one line each.
    const fs::path log = work().path / "big.log";
    if (!log_open(log.c_str())) return state.SkipWithError("no log");
    uint64_t opens = 0;
    for (auto _ : state) {
        player_open_folder("big", dir.c_str());
        glFinish();
        opens++;
        state.PauseTiming();
        free_model_on_display();
        state.ResumeTiming();
    }
    log_close();
    std::ifstream in(log);
    const std::string line = "loading jpg texture " + (dir / "big.jpg").string() + " ....";
    uint64_t decodes = 0;
    for (std::string l; std::getline(in, l);) decodes += l == line ? 1 : 0;
    state.counters["decodes"] = static_cast<double>(decodes) / static_cast<double>(opens ? opens : 1);
    state.SetLabel(all ? "three parts" : "legs only");
}
BENCHMARK(BM_PlayerOneBigImage)->Arg(1)->Arg(3)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
