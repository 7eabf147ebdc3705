// MD3 speed: parsing against a copy of the file plus a write of the decoded model's size (buffers
// allocated before timing) and against the Open Asset Import Library on the same files, one file
// per import: the sample player, a generated player of real size, an MD3 of 4.5 MB (the largest
// released games ship) and one of 10 KB. Drawing: the frame with the real-sized player against the
// same indexed triangles, textures and GL state from vertex arrays built once, and the frame while
// playing (halfway between two frames) against the same frame paused, the three taken in turns. Shaders: the same player drawn by
// shader scripts of three stages per surface (its skin, an environment map added over it, a
// scrolling glow) against scripts of one stage (its skin).
//
//   bench_md3_models --benchmark_counter_table=true
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/md3_parse.h"
#include "host/ui.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "tests/support/md3_prebuilt.h"
#include "tests/support/real_player.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_images.h"
#include "tools/fixture_models.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

const std::string player_dir = std::string(SORVA_SAMPLES_DIR) + "/players/sample";

// ---- the large model: 5 surfaces of 1,000 vertices and 1,800 triangles, 112 frames (4.5 MB) ----

// A 40 x 25 grid per surface, rippling over the frames; blocks laid out as common writers do.
std::vector<uint8_t> large_md3() {
    const int surfaces = 5, frames = 112, cols = 40, rows = 25, tags = 3;
    const int verts = cols * rows;
    FixtureMd3 m;
    m.name = "models/bench/large.md3";
    for (int f = 0; f < frames; f++) m.frames.push_back({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 1.0f, "frame"});
    for (int f = 0; f < frames; f++) {
        std::vector<FixtureMd3Tag>& frame_tags = m.tags.emplace_back();
        for (int t = 0; t < tags; t++) frame_tags.push_back({"tag_" + std::to_string(t), {0.0f, 0.0f, static_cast<float>(f)}});
    }
    for (int s = 0; s < surfaces; s++) {
        FixtureMd3Surface& surface = m.surfaces.emplace_back();
        surface.name = "surface_" + std::to_string(s);
        surface.shaders = {{"models/bench/surface", 0}};
        for (int r = 0; r + 1 < rows; r++)
            for (int c = 0; c + 1 < cols; c++) {
                const int v = r * cols + c;
                for (int i : {v, v + cols, v + 1, v + 1, v + cols, v + cols + 1}) surface.triangles.push_back(i);
            }
        for (int v = 0; v < verts; v++) {
            surface.st.push_back(static_cast<float>(v % cols) / cols);
            surface.st.push_back(static_cast<float>(v / cols) / rows);
        }
        for (int f = 0; f < frames; f++) {
            std::vector<FixtureMd3Vertex>& vertices = surface.frames.emplace_back();
            for (int v = 0; v < verts; v++) {
                const int x = v % cols, y = v / cols;
                vertices.push_back({static_cast<int16_t>((x - cols / 2) * 64), static_cast<int16_t>((y - rows / 2) * 64 + s * 30 * 64),
                                    static_cast<int16_t>(std::lround(200 * std::sin(0.1 * x + 0.05 * f))),
                                    static_cast<uint16_t>(v & 0xFFFF)});
            }
        }
    }
    return fixture_md3(m);
}

struct BenchFile {
    std::string path;
    std::vector<uint8_t> bytes;
    uint64_t decoded; // bytes the parsed model holds
};

// The files of one case, read once; `decoded` measured from one parse.
std::vector<BenchFile> load_case(const std::vector<std::string>& paths) {
    std::vector<BenchFile> out;
    for (const std::string& p : paths) {
        FileData f;
        if (file_read_all(p.c_str(), &f) != FILE_READ_OK) return {};
        BenchFile bf{p, std::vector<uint8_t>(f.data, f.data + f.size), 0};
        file_data_free(&f);
        Md3ParseStatus status;
        Md3Model* m = md3_parse(bf.bytes.data(), bf.bytes.size(), &status);
        if (!m) return {};
        bf.decoded = md3_model_bytes(m);
        md3_model_destroy(m);
        out.push_back(std::move(bf));
    }
    return out;
}

const std::vector<BenchFile>& player_case() {
    static std::vector<BenchFile> files =
        load_case({player_dir + "/lower.md3", player_dir + "/upper.md3", player_dir + "/head.md3"});
    return files;
}

// A folder of its own under the temporary folder, made once and removed at exit.
const std::string& bench_dir() {
    static const TempDir folder;
    static const std::string dir = folder.path.string();
    return dir;
}

const std::vector<BenchFile>& large_case() {
    static std::vector<BenchFile> files = [] {
        const std::string path = bench_dir() + "/large.md3";
        const std::vector<uint8_t> bytes = large_md3();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return std::vector<BenchFile>{};
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return load_case({path});
    }();
    return files;
}

const std::string& real_player_dir() {
    static const std::string dir = [] {
        const std::string d = bench_dir() + "/real";
        std::filesystem::create_directories(d);
        return real_player::write_folder(d) && real_player::write_animation_cfg(d) ? d : std::string();
    }();
    return dir;
}

const std::vector<BenchFile>& real_case() {
    static std::vector<BenchFile> files = real_player_dir().empty()
                                              ? std::vector<BenchFile>{}
                                              : load_case({real_player_dir() + "/lower.md3",
                                                           real_player_dir() + "/upper.md3",
                                                           real_player_dir() + "/head.md3"});
    return files;
}

// About 10 KB: one surface of 30 vertices and 40 triangles over 30 frames.
const std::vector<BenchFile>& small_case() {
    static std::vector<BenchFile> files = [] {
        const std::string path = bench_dir() + "/small.md3";
        const real_player::Part part = {"small.md3", "small", "tag_small", 6, 5, 4.0f, 0.0f, 8.0f};
        if (!real_player::write_file(path, real_player::part_md3(part, 30))) return std::vector<BenchFile>{};
        return load_case({path});
    }();
    return files;
}

const std::vector<BenchFile>& bench_case(int which) {
    switch (which) {
    case 0: return player_case();
    case 1: return large_case();
    case 2: return real_case();
    default: return small_case();
    }
}
const char* case_name(int which) {
    static const char* const names[] = {"sample player", "4.5 MB", "real player", "10 KB"};
    return names[which];
}

void set_counters(benchmark::State& state, const std::vector<BenchFile>& files) {
    uint64_t in = 0, out = 0;
    for (const BenchFile& f : files) {
        in += f.bytes.size();
        out += f.decoded;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in));
    state.counters["file_bytes"] = static_cast<double>(in);
    state.counters["model_bytes"] = static_cast<double>(out);
    state.SetLabel(case_name(static_cast<int>(state.range(0))));
}

// Our parse of every frame, from the bytes in memory.
void BM_Md3Parse(benchmark::State& state) {
    const std::vector<BenchFile>& files = bench_case(static_cast<int>(state.range(0)));
    if (files.empty()) return state.SkipWithError("no sample files");
    for (auto _ : state) {
        for (const BenchFile& f : files) {
            Md3ParseStatus status;
            Md3Model* m = md3_parse(f.bytes.data(), f.bytes.size(), &status);
            benchmark::DoNotOptimize(m);
            md3_model_destroy(m);
        }
    }
    set_counters(state, files);
}

// The floor: each file's bytes copied once, and as many bytes as its parsed model holds written
// once (copies of the file, back to back). The buffers are allocated and touched before timing.
void BM_MemoryBound(benchmark::State& state) {
    const std::vector<BenchFile>& files = bench_case(static_cast<int>(state.range(0)));
    if (files.empty()) return state.SkipWithError("no sample files");
    std::vector<std::vector<uint8_t>> copies, outs;
    for (const BenchFile& f : files) {
        copies.emplace_back(f.bytes.size());
        outs.emplace_back(f.decoded);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < files.size(); i++) {
            const BenchFile& f = files[i];
            uint8_t* copy = copies[i].data();
            uint8_t* out = outs[i].data();
            std::memcpy(copy, f.bytes.data(), f.bytes.size());
            for (uint64_t done = 0; done < f.decoded;) {
                const uint64_t n = std::min<uint64_t>(f.bytes.size(), f.decoded - done);
                std::memcpy(out + done, copy, n);
                done += n;
            }
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    }
    set_counters(state, files);
}

// What md3_load does before logging: the file read whole, then parsed.
void BM_Md3ReadAndParse(benchmark::State& state) {
    const std::vector<BenchFile>& files = bench_case(static_cast<int>(state.range(0)));
    if (files.empty()) return state.SkipWithError("no sample files");
    for (auto _ : state) {
        for (const BenchFile& f : files) {
            FileData data;
            file_read_all(f.path.c_str(), &data);
            Md3ParseStatus status;
            Md3Model* m = md3_parse(data.data, data.size, &status);
            benchmark::DoNotOptimize(m);
            md3_model_destroy(m);
            file_data_free(&data);
        }
    }
    set_counters(state, files);
}

// The peer: the Open Asset Import Library reading the same files, no post-processing (it converts
// frame 0 only). Its multipart option would load the whole player for each of lower, upper and
// head; off, each import reads the one file, as ours does.
void BM_AssimpReadFile(benchmark::State& state) {
    const std::vector<BenchFile>& files = bench_case(static_cast<int>(state.range(0)));
    if (files.empty()) return state.SkipWithError("no sample files");
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_MD3_HANDLE_MULTIPART, false);
    for (auto _ : state) {
        for (const BenchFile& f : files) {
            const aiScene* scene = importer.ReadFile(f.path, 0);
            if (!scene) return state.SkipWithError(importer.GetErrorString());
            benchmark::DoNotOptimize(scene);
            importer.FreeScene();
        }
    }
    set_counters(state, files);
}

BENCHMARK(BM_Md3Parse)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryBound)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Md3ReadAndParse)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssimpReadFile)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---- drawing ------------------------------------------------------------------------------

constexpr int FRAME_W = 400, FRAME_H = 500;
constexpr int FRAME_ROUNDS = 400; // of each of the three frames

// The real-sized player on display in a 400 x 500 headless frame, its skins loaded, standing as
// its animation.cfg puts it. The open logged no error, so the frame draws no error line.
bool player_scene() {
    static bool ready = [] {
        if (real_player_dir().empty()) return false;
        if (!headless_gl_init(FRAME_W, FRAME_H)) return false;
        test_gl_view(FRAME_W, FRAME_H);
        viewer.background_color = {85, 85, 85};
        viewer.cull_on = true;
        log_error_reset();
        headless_script_folder(real_player_dir().c_str());
        open_player_dialog();
        if (log_last_error()[0]) std::fprintf(stderr, "the player's open failed: %s\n", log_last_error());
        return display.md3_root != nullptr && !log_last_error()[0];
    }();
    return ready;
}

// The legs and the torso each halfway (fraction 0.5) from the frame they show to the next, or
// still (0), as playback sets them.
void set_blend(float fraction) {
    for (FramePose* pose : {&display.pose, &display.torso_pose}) {
        pose->next_frame = display.frame_count > 0 ? (pose->frame + 1) % display.frame_count : 0;
        pose->fraction = fraction;
    }
}

// Seconds of one call of `draw` and the glFinish after it.
template <typename Draw> double timed(Draw draw) {
    const auto t0 = std::chrono::steady_clock::now();
    draw();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Medians of the three frames taken in turns, so that the load of a shared machine (the
// renderer's threads wait on it) falls on all alike: the frame as the viewer draws it, paused and
// playing (halfway between two frames), and the yardstick, the frame's own indexed triangles,
// textures, tag matrices and GL state from vertex arrays built once (tests/support/
// md3_prebuilt.h; a gl test holds its picture to the frame's).
struct FrameMedians {
    double paused = 0.0, playing = 0.0, arrays = 0.0; // seconds
    bool ok = false;
};

const FrameMedians& frame_runs() {
    static const FrameMedians m = [] {
        FrameMedians r;
        if (!player_scene()) return r;
        set_blend(0.0f);
        render_frame(); // the state the frame selects, and every model at its shown frame
        const std::vector<Md3PrebuiltSurface> surfaces = md3_prebuilt_tree(display.md3_root);
        std::vector<double> paused, playing, arrays;
        for (int i = 0; i < FRAME_ROUNDS; i++) {
            paused.push_back(timed([] {
                set_blend(0.0f);
                render_frame();
            }));
            playing.push_back(timed([] {
                set_blend(0.5f);
                render_frame();
            }));
            arrays.push_back(timed([&] { md3_prebuilt_draw(surfaces); }));
        }
        set_blend(0.0f);
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        r = FrameMedians{median(paused), median(playing), median(arrays), true};
        return r;
    }();
    return m;
}

void BM_RenderFramePlayer(benchmark::State& state) {
    const FrameMedians& m = frame_runs();
    if (!m.ok) return state.SkipWithError("no GL context or player");
    for (auto _ : state) state.SetIterationTime(state.range(0) ? m.playing : m.paused);
    state.SetLabel(state.range(0) ? "playing" : "paused");
}

void BM_VertexArrayPlayer(benchmark::State& state) {
    const FrameMedians& m = frame_runs();
    if (!m.ok) return state.SkipWithError("no GL context or player");
    for (auto _ : state) state.SetIterationTime(m.arrays);
    state.SetLabel("the same triangles from arrays built once");
}

// ---- the player drawn by shader scripts ----------------------------------------------------------

// A game folder of its own around the real-sized player, with a script giving each part's skin
// name a shader of `stages` stages: one, its skin; three, its skin, then a 256 x 256 environment
// map added over it, then a 256 x 256 glow scrolling and pulsing.
std::string shaded_player_dir(int stages) {
    const std::string game = bench_dir() + "/game" + std::to_string(stages);
    const std::string dir = game + "/models/players/real";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(game + "/scripts");
    if (!real_player::write_folder(dir)) return "";
    std::vector<uint8_t> env, glow;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const uint8_t e = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.05));
            env.insert(env.end(), {e, e, static_cast<uint8_t>(255 - e), 255});
            const uint8_t g = ((x / 32 + y / 32) % 2) ? 200 : 20;
            glow.insert(glow.end(), {g, static_cast<uint8_t>(g / 2), 0, 255});
        }
    if (!real_player::write_file(dir + "/env.tga", fixture_encode_tga(env.data(), 256, 256, 32, false, false)) ||
        !real_player::write_file(dir + "/glow.tga", fixture_encode_tga(glow.data(), 256, 256, 32, false, false)))
        return "";
    std::string script;
    for (const char* part : {"lower", "upper", "head"}) {
        script += std::string("models/players/real/") + part + "\n{\n{\nmap models/players/real/" + part + ".tga\n}\n";
        if (stages == 3)
            script += "{\nmap models/players/real/env.tga\ntcGen environment\nblendFunc add\n}\n"
                      "{\nmap models/players/real/glow.tga\nblendFunc add\ntcMod scroll 0.5 0.25\n"
                      "rgbGen wave sin 0.5 0.5 0 1\n}\n";
        script += "}\n";
    }
    const std::vector<uint8_t> bytes(script.begin(), script.end());
    return real_player::write_file(game + "/scripts/real.shader", bytes) ? dir : "";
}

// The frame as the viewer draws it with the effects on, the player paused and its effects moving:
// its surfaces' shaders of one stage (argument 1) or three (argument 3).
void BM_RenderFrameShaded(benchmark::State& state) {
    if (!player_scene()) return state.SkipWithError("no GL context or player");
    const int stages = static_cast<int>(state.range(0));
    const std::string dir = shaded_player_dir(stages);
    if (dir.empty()) return state.SkipWithError("no shaded player folder");
    headless_script_folder(dir.c_str());
    open_player_dialog();
    if (!display.md3_root) return state.SkipWithError("the shaded player did not open");
    viewer.effects_on = true;
    set_blend(0.0f);
    float seconds = 0.0f;
    for (auto _ : state) {
        viewer.fTime = seconds += 1.0f / 60.0f;
        render_frame();
        glFinish();
    }
    viewer.effects_on = false;
    // The plain player again, for whatever runs next.
    headless_script_folder(real_player_dir().c_str());
    open_player_dialog();
    state.SetLabel(stages == 3 ? "three stages" : "one stage");
}

BENCHMARK(BM_RenderFramePlayer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_VertexArrayPlayer)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_RenderFrameShaded)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
