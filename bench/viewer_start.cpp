// The viewer on a desktop, under an X display: from exec to its first swapped frame, opening the
// sample player, against the bare Qt 6 program (bench/baseline/bare_qt_window: a QWindow with a
// QOpenGLContext, cleared and swapped) timed the same way by the preloaded swap probe, medians of
// runs taken in turns; and a still window's processor use over ten seconds, read from /proc as
// the e2e tests read it, with the frames it drew meanwhile.
//
//   bench_viewer_start      (needs DISPLAY; scripts/bench.sh gives it an Xvfb)
#include <benchmark/benchmark.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "tests/support/process_cpu.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

#ifdef SORVA_EXE
const std::string viewer_exe = SORVA_EXE;
const std::string bare_exe = SORVA_BARE_QT_EXE;
const std::string probe = SORVA_SWAP_PROBE;
#else
const std::string viewer_exe, bare_exe, probe;
#endif
const std::string player = std::string(SORVA_SAMPLES_DIR) + "/players/sample";
fs::path work; // the runs' working folder (the viewer's log goes there)

enum { ROUNDS = 15, STILL_SECONDS = 10 };

// The swaps the probe wrote: their times on the monotonic clock, in seconds.
std::vector<double> swap_times(const std::string& path) {
    std::vector<double> times;
    std::ifstream in(path);
    std::string word;
    int n;
    long long ns;
    int w, h;
    while (in >> word >> n >> ns >> w >> h) times.push_back(static_cast<double>(ns) * 1e-9);
    return times;
}

// Exec to first swap of a program that ends at its first swap; negative when it did not swap.
double first_frame(const std::vector<std::string>& argv) {
    const std::string out = (work / "probe.txt").string();
    fs::remove(out);
    const double t0 = bench_clock();
    const BenchRun run = bench_run(argv, -1,
                                   {"LD_PRELOAD=" + probe, "SORVA_SWAP_PROBE=" + out, "SORVA_SWAP_PROBE_EXIT=1"},
                                   work.string());
    const std::vector<double> swaps = swap_times(out);
    if (!run.ok || swaps.empty()) return -1.0;
    return swaps[0] - t0;
}

const BenchPaired& first_frame_runs() {
    static const BenchPaired m = [] {
        if (viewer_exe.empty() || !getenv("DISPLAY")) return BenchPaired{};
        return bench_paired(ROUNDS, [] { return first_frame({viewer_exe, player}); },
                            [] { return first_frame({bare_exe}); });
    }();
    return m;
}

void BM_ViewerFirstFrame(benchmark::State& state) {
    const BenchPaired& m = first_frame_runs();
    if (!m.ok) return state.SkipWithError("no display, or a program did not swap");
    bench_report(state, m.ours, "sorva players/sample, exec to the first swapped frame");
}

void BM_BareQtFirstFrame(benchmark::State& state) {
    const BenchPaired& m = first_frame_runs();
    if (!m.ok) return state.SkipWithError("no display, or a program did not swap");
    bench_report(state, m.floor, "QWindow with QOpenGLContext, clear, swap");
}

// The sample player on display, paused as it opens: nothing moves. Its processor time over
// STILL_SECONDS, from a second after its first frame.
void BM_StillWindowCpuOver10s(benchmark::State& state) {
    if (viewer_exe.empty() || !getenv("DISPLAY")) return state.SkipWithError("no display");
    const std::string out = (work / "still.txt").string();
    fs::remove(out);
    const std::string preload = "LD_PRELOAD=" + probe, probe_file = "SORVA_SWAP_PROBE=" + out;
    const pid_t pid = fork();
    if (pid < 0) return state.SkipWithError("cannot start the viewer");
    if (pid == 0) {
        putenv(const_cast<char*>(preload.c_str()));
        putenv(const_cast<char*>(probe_file.c_str()));
        if (chdir(work.c_str()) != 0 || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execl(viewer_exe.c_str(), viewer_exe.c_str(), player.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 200 && swap_times(out).empty(); i++) usleep(50000);
    sleep(1);
    const size_t frames_before = swap_times(out).size();
    const double before = process_cpu_seconds(pid);
    sleep(STILL_SECONDS);
    const double after = process_cpu_seconds(pid);
    const size_t frames = swap_times(out).size() - frames_before;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (frames_before == 0 || before < 0 || after < 0) return state.SkipWithError("the viewer did not start");
    bench_report(state, after - before,
           "processor seconds in " + std::to_string(STILL_SECONDS) + " s, " + std::to_string(frames) + " frames drawn");
}

BENCHMARK(BM_ViewerFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareQtFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StillWindowCpuOver10s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    const TempDir scratch;
    if (scratch.path.empty()) return 1;
    work = scratch.path;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
