// sorva-thumb speed, against the bare EGL program (bench/baseline/bare_egl_picture: a context, one
// textured triangle, read-back, a PNG of the same size), each run of which is a fresh GL start,
// the floor of any process that draws with GL. Medians of runs taken in turns, so that the load
// of the machine falls on both alike:
//   - the real-sized player at 256 pixels, whole processes;
//   - the sample models, one process a picture, on one core;
//   - the sample models in one process, after its first picture, on one core;
//   - a sheet of the sample folder against its pictures drawn one after another in one process.
//
//   bench_thumb     (scripts/bench.sh prints the ratios)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "models/model_catalog.h"
#include "tests/support/real_player.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
const std::string thumb_exe = SORVA_THUMB_EXE;
const std::string bare_exe = SORVA_BARE_EGL_EXE;
fs::path work; // the generated player and every picture, removed at the end of main

enum { ROUNDS = 15, BATCH_ROUNDS = 5, BATCH_REPEATS = 50 };

const char* const sample_inputs[] = {"models/q1/sample.mdl", "models/q2/sample.md2", "lantern.md3", "players/sample"};

// Width and height of a PNG file, from its header; 0 x 0 when it cannot be read.
void png_size(const std::string& path, int* width, int* height) {
    *width = *height = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    unsigned char head[24];
    if (std::fread(head, 1, sizeof head, f) == sizeof head) {
        *width = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
        *height = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    }
    std::fclose(f);
}

BenchRun thumb(const std::vector<std::string>& args, int core) {
    std::vector<std::string> argv = {thumb_exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return bench_run(argv, core);
}

BenchRun bare(const std::string& out, int width, int height, int core, int pictures = 1) {
    return bench_run({bare_exe, std::to_string(width), std::to_string(height), out, std::to_string(pictures)}, core);
}

// ---- the real-sized player, whole processes ----------------------------------------------------

// Seconds of a run, -1 when it failed.
double seconds_of(const BenchRun& run) { return run.ok ? run.seconds : -1.0; }

const BenchPaired& real_player_runs() {
    static const BenchPaired m = [] {
        const std::string player = (work / "real").string(), out = (work / "real.png").string();
        if (!thumb({"-s", "256", player, out}, -1).ok) return BenchPaired{};
        int width, height;
        png_size(out, &width, &height);
        return bench_paired(ROUNDS, [&] { return seconds_of(thumb({"-s", "256", player, out}, -1)); },
                            [&] { return seconds_of(bare((work / "bare.png").string(), width, height, -1)); });
    }();
    return m;
}

void BM_ThumbRealPlayer(benchmark::State& state) {
    const BenchPaired& m = real_player_runs();
    if (!m.ok) return state.SkipWithError("sorva-thumb or the bare program failed");
    bench_report(state, m.ours, "sorva-thumb -s 256 of the real-sized player, a whole process");
}
void BM_BareEglRealPlayerSize(benchmark::State& state) {
    const BenchPaired& m = real_player_runs();
    if (!m.ok) return state.SkipWithError("sorva-thumb or the bare program failed");
    bench_report(state, m.floor, "bare EGL program, a picture of the same size");
}

// ---- the sample models, one process a picture, on one core -------------------------------------

// Each sample model drawn by its own process, and the bare program at each picture's size, pinned to
// one core: seconds per picture.
const BenchPaired& one_process_each_runs() {
    static const BenchPaired m = [] {
        const int core = bench_one_core();
        const std::string out = (work / "one.png").string();
        int sizes[4][2];
        for (int s = 0; s < 4; s++) {
            if (!thumb({"-s", "256", samples + "/" + sample_inputs[s], out}, core).ok) return BenchPaired{};
            png_size(out, &sizes[s][0], &sizes[s][1]);
        }
        return bench_paired(
            ROUNDS,
            [&] {
                double total = 0.0;
                for (int s = 0; s < 4; s++) {
                    const BenchRun t = thumb({"-s", "256", samples + "/" + sample_inputs[s], out}, core);
                    if (!t.ok) return -1.0;
                    total += t.seconds;
                }
                return total / 4;
            },
            [&] {
                double total = 0.0;
                for (int s = 0; s < 4; s++) {
                    const BenchRun e = bare((work / "bare.png").string(), sizes[s][0], sizes[s][1], core);
                    if (!e.ok) return -1.0;
                    total += e.seconds;
                }
                return total / 4;
            });
    }();
    return m;
}

void BM_ThumbSamplesOneProcessEach(benchmark::State& state) {
    const BenchPaired& m = one_process_each_runs();
    if (!m.ok) return state.SkipWithError("sorva-thumb or the bare program failed");
    bench_report(state, m.ours, "a sample model a process, one core, per picture");
}
void BM_BareEglOneProcessEach(benchmark::State& state) {
    const BenchPaired& m = one_process_each_runs();
    if (!m.ok) return state.SkipWithError("sorva-thumb or the bare program failed");
    bench_report(state, m.floor, "bare EGL program a process, one core, per picture");
}

// ---- the sample models in one process, on one core ---------------------------------------------

// The arguments of a batch: the first sample model, then `repeats` times every sample model.
std::vector<std::string> batch_args(int repeats) {
    std::vector<std::string> args = {"-s", "256", samples + "/" + sample_inputs[0], (work / "first.png").string()};
    for (int r = 0; r < repeats; r++)
        for (int s = 0; s < 4; s++) {
            args.push_back(samples + "/" + sample_inputs[s]);
            args.push_back((work / ("batch_" + std::to_string(s) + ".png")).string());
        }
    return args;
}

void BM_ThumbInProcessPerPicture(benchmark::State& state) {
    const int core = bench_one_core();
    const std::vector<std::string> one = batch_args(0), many = batch_args(BATCH_REPEATS);
    std::vector<double> per_picture;
    for (int i = 0; i < BATCH_ROUNDS; i++) {
        const BenchRun a = thumb(one, core), b = thumb(many, core);
        if (!a.ok || !b.ok) return state.SkipWithError("sorva-thumb failed");
        per_picture.push_back((b.seconds - a.seconds) / (4 * BATCH_REPEATS));
    }
    bench_report(state, bench_median(per_picture),
           "per picture after the first, " + std::to_string(4 * BATCH_REPEATS) + " sample models, core " +
               std::to_string(core));
}

// ---- a sheet against its pictures one after another ------------------------------------------

const BenchPaired& sheet_runs() {
    static const BenchPaired m = [] {
        const int core = bench_one_core();
        ModelCatalog catalog = {};
        if (!model_catalog_of_path(samples.c_str(), &catalog)) return BenchPaired{};
        std::vector<std::string> batch = {"-s", "160"};
        for (int32_t i = 0; i < catalog.count; i++) {
            std::string input = samples + "/" + catalog.items[i];
            if (input.back() == '/') input.pop_back();
            batch.push_back(input);
            batch.push_back((work / ("cell_" + std::to_string(i) + ".png")).string());
        }
        model_catalog_free(&catalog);
        const std::vector<std::string> sheet = {"-s", "160", "--sheet", (work / "sheet.png").string(), samples};
        return bench_paired(ROUNDS, [&] { return seconds_of(thumb(sheet, core)); },
                            [&] { return seconds_of(thumb(batch, core)); });
    }();
    return m;
}

void BM_SheetOfSamples(benchmark::State& state) {
    const BenchPaired& m = sheet_runs();
    if (!m.ok) return state.SkipWithError("sorva-thumb failed");
    bench_report(state, m.ours, "--sheet of the sample folder, one process, one core");
}
void BM_PicturesOfSheetSamples(benchmark::State& state) {
    const BenchPaired& m = sheet_runs();
    if (!m.ok) return state.SkipWithError("sorva-thumb failed");
    bench_report(state, m.floor, "the same pictures one after another, one process, one core");
}

BENCHMARK(BM_ThumbRealPlayer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareEglRealPlayerSize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ThumbSamplesOneProcessEach)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareEglOneProcessEach)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ThumbInProcessPerPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SheetOfSamples)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PicturesOfSheetSamples)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    const TempDir scratch;
    if (scratch.path.empty()) return 1;
    work = scratch.path;
    fs::create_directories(work / "real");
    if (!real_player::write_folder((work / "real").string()) || !real_player::write_animation_cfg((work / "real").string())) {
        std::fprintf(stderr, "cannot write the player\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
