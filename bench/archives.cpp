// Quake archives: opening a player to its first frame from a game folder of real size (seven
// .pk3 files, 330 MB and 7,000 members, the player's skins in a later patch archive) against the
// same files unpacked, building an archive chooser's list of 10,000 members, and the chooser's
// list of 1,000 and of 100,000 members made and narrowed as a filter is typed. The archives are
// generated once into bench-cache/ beside the build's bench/ folder.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "host/host.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/model_catalog.h"
#include "models/model_open.h"
#include "platform/common/choice_filter.h"
#include "platform/headless/headless.h"
#include "tests/support/archive_writer.h"
#include "tests/support/gl_picture.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

constexpr int FILLER_ARCHIVES = 6, FILLER_MEMBERS = 1000, FILLER_BYTES = 55000, CHOOSER_MEMBERS = 10000;
constexpr int SETS_MEMBERS = 50; // members of each folder of a chooser's archive

fs::path cache_dir() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    return fs::path(exe).parent_path().parent_path() / "bench-cache" / "archives";
}

std::vector<uint8_t> sample_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_loose(const fs::path& root, const aw::ZipMember& m) {
    const fs::path p = root / m.name;
    fs::create_directories(p.parent_path());
    aw::write(p.string(), m.data);
}

// An archive for the chooser: `count` members in folders of 50, two models to a skin; ended as
// zip64 when the count passes what a plain end record holds.
bool write_chooser_archive(const fs::path& path, int count) {
    std::vector<aw::ZipMember> many;
    for (int i = 0; i < count; i++) {
        const std::string folder = "models/mapobjects/set" + std::to_string(i / SETS_MEMBERS) + "/";
        many.push_back(aw::stored(folder + (i % 3 ? "part" + std::to_string(i) + ".md3" : "skin" + std::to_string(i) + ".tga"), ""));
    }
    std::vector<uint8_t> bytes = aw::zip(many);
    if (many.size() > 0xFFFF) bytes = aw::zip64_end(bytes);
    return aw::write(path.string(), bytes);
}

// The game twice, as archives in game/ and unpacked in unpacked/, and the chooser's archive.
bool make_cache() {
    const fs::path dir = cache_dir();
    if (fs::exists(dir / "complete")) return true;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "unpacked");
    std::mt19937 random(12);
    std::vector<aw::ZipMember> models, skins;
    const fs::path player = fs::path(SORVA_SAMPLES_DIR) / "players" / "sample";
    for (const fs::directory_entry& e : fs::directory_iterator(player)) {
        aw::ZipMember m = aw::stored("models/players/sample/" + e.path().filename().string(), sample_bytes(e.path()));
        (e.path().extension() == ".md3" ? models : skins).push_back(m);
    }
    for (int a = 0; a <= FILLER_ARCHIVES; a++) {
        std::vector<aw::ZipMember> members = a == 0 ? models : std::vector<aw::ZipMember>();
        if (a == FILLER_ARCHIVES) members = skins;
        for (int i = 0; i < FILLER_MEMBERS; i++) {
            aw::ZipMember m;
            m.name = "textures/set" + std::to_string(a) + "/image" + std::to_string(i) + ".tga";
            m.data.resize(FILLER_BYTES);
            for (uint8_t& b : m.data) b = static_cast<uint8_t>(random());
            members.push_back(m);
        }
        for (const aw::ZipMember& m : members) write_loose(dir / "unpacked", m);
        const std::string name = a == FILLER_ARCHIVES ? "zz-patch.pk3" : "pak" + std::to_string(a) + ".pk3";
        if (!aw::write((dir / "game" / name).string(), aw::zip(members))) return false;
    }
    if (!write_chooser_archive(dir / "chooser.pk3", CHOOSER_MEMBERS)) return false;
    return aw::write((dir / "complete").string(), {'1'});
}

constexpr int FRAME_W = 400, FRAME_H = 500;

bool scene() {
    static bool ready = [] {
        if (!make_cache() || !headless_gl_init(FRAME_W, FRAME_H)) return false;
        test_gl_view(FRAME_W, FRAME_H);
        viewer.background_color = {85, 85, 85};
        viewer.cull_on = true;
        return true;
    }();
    return ready;
}

// Arg 0: the unpacked files; 1: through the archives, mounted afresh each time (the first open
// from a game); 2: through the archives already mounted (every later open from it).
void BM_OpenPlayerToFirstFrame(benchmark::State& state) {
    if (!scene()) return state.SkipWithError("no cache or GL context");
    const std::string dir = (cache_dir() / (state.range(0) ? "game/pak0.pk3" : "unpacked")).string() +
                            "/models/players/sample";
    for (auto _ : state) {
        if (state.range(0) == 1) file_forget_archives();
        player_open_folder("sample", dir.c_str());
        render_frame();
        glFinish();
    }
    int textured = 0;
    for (int32_t i = 0; i < md3_surface_slots_in_use(); i++) textured += md3_surface_slots[i].loaded ? 1 : 0;
    if (!display.md3_root || textured == 0) state.SkipWithError("the player did not open textured");
    free_model_on_display();
    static const char* const labels[] = {"unpacked", "archives, first open", "archives, mounted"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_OpenPlayerToFirstFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The chooser's list of a 10,000-member archive: read, filtered to models and sorted (the
// headless chooser then cancels).
void BM_ChooserList10000(benchmark::State& state) {
    if (!scene()) return state.SkipWithError("no cache or GL context");
    const std::string archive = (cache_dir() / "chooser.pk3").string();
    for (auto _ : state) {
        host_choose_in_archive(archive.c_str());
        headless_clear_dialog_calls();
    }
}
BENCHMARK(BM_ChooserList10000)->Unit(benchmark::kMillisecond);

// The chooser of an archive of 1,000 or 100,000 members: its list read from the directory, kept
// to the models and player folders and sorted, then narrowed as "set1/part" is typed one letter
// at a time, each letter a pass over the whole list. scripts/bench.sh compares the cost per member.
void BM_ChooserListAndFilter(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path archive = cache_dir() / ("chooser" + std::to_string(count) + ".pk3");
    std::error_code ec;
    fs::create_directories(cache_dir(), ec);
    if (!fs::exists(archive) && !write_chooser_archive(archive, count)) return state.SkipWithError("no archive");
    const char* const typed[] = {"s", "se", "set", "set1", "set1/", "set1/p", "set1/pa", "set1/par", "set1/part"};
    std::vector<int32_t> rows;
    int32_t kept = 0;
    for (auto _ : state) {
        ModelCatalog list;
        if (!model_catalog_of_archive(archive.c_str(), &list)) return state.SkipWithError("the archive is not read");
        rows.resize(static_cast<size_t>(list.count));
        for (const char* text : typed) kept = choice_filter(list.items, list.count, text, rows.data());
        model_catalog_free(&list);
    }
    state.SetLabel(std::to_string(count) + " members, " + std::to_string(kept) + " rows left");
}
BENCHMARK(BM_ChooserListAndFilter)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

// The environment sorva's main sets up before anything else (see host/main.cpp).
int main(int argc, char** argv) {
    setenv("TZ", ":/etc/localtime", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
