// sorva-thumb of the sample player inside a .pk3 whose folder holds 1,000 or 100,000 other
// members: the archive's listing is read once and kept, so the crowd costs next to nothing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
fs::path work; // the generated archives, removed at the end of main

// The sample player in crowd<others>/pak0.pk3, its folder holding `others` more members (empty
// images beside its own), ended as zip64 when the count passes what a plain end record holds.
bool make_crowd(int others) {
    namespace aw = archive_writer;
    std::vector<aw::ZipMember> members;
    const std::string folder = "models/players/sample/";
    for (const fs::directory_entry& e : fs::directory_iterator(samples + "/players/sample")) {
        std::ifstream in(e.path(), std::ios::binary);
        members.push_back(aw::stored(folder + e.path().filename().string(),
                                     std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
    }
    for (int i = 0; i < others; i++) members.push_back(aw::stored(folder + "crowd" + std::to_string(i) + ".tga", ""));
    const fs::path dir = work / ("crowd" + std::to_string(others));
    fs::create_directories(dir);
    std::vector<uint8_t> bytes = aw::zip(members);
    if (members.size() > 0xFFFF) bytes = aw::zip64_end(bytes);
    return aw::write((dir / "pak0.pk3").string(), bytes);
}

void BM_ThumbInCrowdedArchive(benchmark::State& state) {
    const int others = static_cast<int>(state.range(0));
    const std::string player = (work / ("crowd" + std::to_string(others)) / "pak0.pk3/models/players/sample").string();
    const std::string out = (work / ("crowd" + std::to_string(others) + ".png")).string();
    for (auto _ : state)
        if (!bench_run({SORVA_THUMB_EXE, "-s", "256", player, out}).ok) state.SkipWithError("sorva-thumb failed");
    state.SetLabel(std::to_string(others) + " other members");
}
BENCHMARK(BM_ThumbInCrowdedArchive)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    const TempDir scratch;
    if (scratch.path.empty()) return 1;
    work = scratch.path;
    if (!make_crowd(1000) || !make_crowd(100000)) {
        std::fprintf(stderr, "cannot write the archives\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
