// sorva-thumb speed: a real-sized player (3,500 triangles in three parts, three 1024 x 1024
// skins) drawn at 256 pixels as a whole process, against reading and decoding its files alone;
// a batch of 100 models, one process each as a file manager starts them, on one core; and the
// sample player inside a .pk3 whose folder holds 1,000 or 100,000 other members.
//
//   bench_thumb --benchmark_counter_table=true     (the ratio is printed at the end)
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/mem.h"
#include "formats/jpg_decode.h"
#include "formats/md3_parse.h"
#include "formats/tga_decode.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_images.h"
#include "tools/fixture_models.h"
#include "tools/tool_support.h"

namespace fs = std::filesystem;

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
fs::path work;               // the generated player and the batch, removed at the end of main
double thumb_seconds = 0.0;  // one whole run of sorva-thumb on the player
double decode_seconds = 0.0; // reading and decoding the player's files

// ---- the real-sized player -----------------------------------------------------------------

// One frame, one surface: a closed tube of cols x rows quads around the z axis from z0 to z1,
// and the given tags (at z1 unless named tag_torso on the torso, at its foot). A surface's shader
// comes before its triangles.
std::vector<uint8_t> tube_md3(const std::string& surface, int cols, int rows, float radius, float z0, float z1,
                              const std::vector<std::pair<std::string, float>>& tags) {
    FixtureMd3 m;
    m.name = surface;
    m.surface_order = {FIXTURE_MD3_SHADERS, FIXTURE_MD3_TRIANGLES, FIXTURE_MD3_ST, FIXTURE_MD3_VERTICES};
    m.frames = {{{-radius, -radius, z0}, {radius, radius, z1}, {0, 0, 0}, std::max(radius, std::fabs(z1)), "stand"}};
    std::vector<FixtureMd3Tag>& frame_tags = m.tags.emplace_back();
    for (const auto& [name, z] : tags) frame_tags.push_back({name, {0.0f, 0.0f, z}});
    FixtureMd3Surface& s = m.surfaces.emplace_back();
    s.name = surface;
    s.shaders = {{surface, 0}};
    // triangles, clockwise from outside
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const int a = r * (cols + 1) + c, d = a + cols + 1;
            for (int v : {a, d, a + 1, a + 1, d, d + 1}) s.triangles.push_back(v);
        }
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= cols; c++) {
            s.st.push_back(static_cast<float>(c) / cols);
            s.st.push_back(static_cast<float>(r) / rows);
        }
    std::vector<FixtureMd3Vertex>& vertices = s.frames.emplace_back(); // 1/64 units
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= cols; c++) {
            const float a = 2.0f * 3.14159265f * c / cols, z = z0 + (z1 - z0) * r / rows;
            const float bulge = radius * (0.7f + 0.3f * std::sin(3.14159265f * r / rows));
            vertices.push_back({static_cast<int16_t>(std::lround(bulge * std::cos(a) * 64)),
                                static_cast<int16_t>(std::lround(bulge * std::sin(a) * 64)),
                                static_cast<int16_t>(std::lround(z * 64)), 0});
        }
    return fixture_md3(m);
}

std::vector<uint8_t> skin_pixels(int size, int channels, int seed) {
    std::vector<uint8_t> p(static_cast<size_t>(size) * size * channels);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            for (int c = 0; c < channels; c++)
                p[(static_cast<size_t>(y) * size + x) * channels + c] =
                    static_cast<uint8_t>(c == 3 ? 255 : (x * (c + seed) + y * (3 - c) + ((x ^ y) & 31)) & 0xFF);
    return p;
}

const char* const player_files[] = {"lower.md3", "upper.md3", "head.md3", "legs.tga", "torso.tga", "head.jpg",
                                    "lower_default.skin", "upper_default.skin", "head_default.skin"};

bool make_player(const fs::path& dir) {
    fs::create_directories(dir);
    bool ok = true;
    // 1,400 + 1,400 + 700 triangles
    ok &= tool_write_file((dir / "lower.md3").string(),
                          tube_md3("l_legs", 35, 20, 8, -24, 0, {{"tag_torso", 1}}));
    ok &= tool_write_file((dir / "upper.md3").string(),
                          tube_md3("u_torso", 35, 20, 10, 0, 18, {{"tag_head", 19}, {"tag_torso", 0}}));
    ok &= tool_write_file((dir / "head.md3").string(), tube_md3("h_head", 25, 14, 5, 0, 11, {{"tag_head", 0}}));
    const int s = 1024;
    ok &= tool_write_file((dir / "legs.tga").string(), fixture_encode_tga(skin_pixels(s, 4, 1).data(), s, s, 24, true, false));
    ok &= tool_write_file((dir / "torso.tga").string(), fixture_encode_tga(skin_pixels(s, 4, 2).data(), s, s, 32, false, false));
    ok &= tool_write_file((dir / "head.jpg").string(), fixture_encode_jpeg(skin_pixels(s, 3, 3).data(), s, s));
    ok &= tool_write_text((dir / "lower_default.skin").string(), "tag_torso,\nl_legs,models/players/big/legs.tga\n");
    ok &= tool_write_text((dir / "upper_default.skin").string(),
                          "tag_head,\ntag_torso,\nu_torso,models/players/big/torso.tga\n");
    ok &= tool_write_text((dir / "head_default.skin").string(), "tag_head,\nh_head,models/players/big/head.jpg\n");
    return ok;
}

// Runs sorva-thumb (pinned to one core when core >= 0) and waits for it; true when it exits 0.
bool run_thumb(const std::string& input, const std::string& output, int core) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (core >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        execl(SORVA_THUMB_EXE, SORVA_THUMB_EXE, "-s", "256", input.c_str(), output.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The core this process may run on first: the batch runs there, as `taskset -c N` would pin it.
int one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int i = 0; i < CPU_SETSIZE; i++)
        if (CPU_ISSET(i, &set)) return i;
    return 0;
}

void BM_ThumbPlayerProcess(benchmark::State& state) {
    const std::string out = (work / "player.png").string();
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run_thumb((work / "big").string(), out, -1)) state.SkipWithError("sorva-thumb failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    thumb_seconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThumbPlayerProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// What the thumbnail cannot do without: every file of the player read whole, the models parsed
// and the skins decoded.
void BM_ReadAndDecodePlayer(benchmark::State& state) {
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const char* name : player_files) {
            FileData f;
            if (file_read_all((work / "big" / name).c_str(), &f) != FILE_READ_OK) state.SkipWithError("read failed");
            const std::string n = name;
            if (n.ends_with(".md3")) {
                Md3ParseStatus status;
                md3_model_destroy(md3_parse(f.data, f.size, &status));
            } else if (n.ends_with(".tga")) {
                TgaImage image = {};
                tga_decode(f.data, f.size, &image);
                mem_free(image.rgba);
            } else if (n.ends_with(".jpg")) {
                JpgImage image = {};
                jpg_decode(f.data, f.size, &image);
                mem_free(image.rgb);
            }
            benchmark::DoNotOptimize(f.data);
            file_data_free(&f);
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    decode_seconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadAndDecodePlayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// 100 sample models, one sorva-thumb process each, one after the other on one core.
void BM_Batch100ModelsOneCore(benchmark::State& state) {
    const char* const models[] = {"models/q1/sample.mdl", "models/q2/sample.md2", "lantern.md3"};
    const int core = one_core();
    for (auto _ : state) {
        for (int i = 0; i < 100; i++) {
            const std::string out = (work / ("batch_" + std::to_string(i) + ".png")).string();
            if (!run_thumb(samples + "/" + models[i % 3], out, core)) state.SkipWithError("sorva-thumb failed");
        }
    }
    // A label, not counters: the CSV report wants every run of a program to carry the same
    // counters. The rate is 100 over the time of one iteration (scripts/bench.sh prints it).
    state.SetLabel("100 thumbnails, core " + std::to_string(core));
}
BENCHMARK(BM_Batch100ModelsOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- a model among many members --------------------------------------------------------------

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
        if (!run_thumb(player, out, -1)) state.SkipWithError("sorva-thumb failed");
    state.SetLabel(std::to_string(others) + " other members");
}
BENCHMARK(BM_ThumbInCrowdedArchive)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    const TempDir scratch;
    if (scratch.path.empty()) return 1;
    work = scratch.path;
    if (!make_player(work / "big") || !make_crowd(1000) || !make_crowd(100000)) {
        fprintf(stderr, "cannot write the player\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (thumb_seconds > 0.0 && decode_seconds > 0.0)
        printf("sorva-thumb of the player / reading and decoding its files: %.2fx (%.1f ms / %.1f ms)\n",
               thumb_seconds / decode_seconds, thumb_seconds * 1000.0, decode_seconds * 1000.0);
    return 0;
}
