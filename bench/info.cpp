// `sorva --info` speed: every model and player of a generated game of about 300 MB (real-sized
// players, MD2 and MDL models) reported in one process, against reading and parsing the same
// files alone with the format parsers, into a buffer allocated before timing; text and --json.
//
//   bench_info --benchmark_counter_table=true     (the counter `ratio` is the goal's figure)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/mem.h"
#include "formats/anim_cfg.h"
#include "formats/md2_parse.h"
#include "formats/md3_parse.h"
#include "formats/mdl_parse.h"
#include "formats/skin_parse.h"
#include "host/info_command.h"
#include "tests/support/real_player.h"
#include "tools/fixture_images.h"
#include "tools/fixture_models.h"

namespace fs = std::filesystem;

namespace {

enum {
    PLAYERS = 60,      // real-sized players of about 3 MB each
    ALIAS_MODELS = 150, // MD2 models, and as many MDL models, of about 400 KB each
    ALIAS_FRAMES = 200,
    ALIAS_VERTS = 500,
};

fs::path game;                  // the generated game, removed at exit
std::vector<std::string> files; // every file --info reads: models, animation.cfg, .skin files
uint64_t game_bytes = 0;

const char* const cfg_text =
    "sex m\n"
    "0 30 0 20\n30 1 0 20\n0 30 0 20\n30 1 0 20\n0 30 0 20\n30 1 0 20\n"
    "40 40 0 20\n80 20 0 20\n100 20 0 20\n120 10 0 20\n130 10 0 20\n140 30 30 15\n170 30 30 15\n"
    "40 40 40 20\n40 40 40 20\n80 30 30 25\n80 30 30 20\n110 30 30 15\n140 10 0 20\n150 10 0 20\n"
    "140 10 0 20\n150 10 0 20\n160 40 40 15\n160 40 40 15\n160 40 40 15\n";

bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool write_text(const fs::path& path, const std::string& text) {
    return write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> alias_md2(int index) {
    FixtureMd2 m;
    m.num_vertices = ALIAS_VERTS;
    m.skins = {"models/q2/m" + std::to_string(index) + "/skin.pcx"};
    m.st = {{0, 0}, {8, 0}, {0, 8}};
    for (int t = 0; t + 2 < ALIAS_VERTS; t++) m.tris.push_back({static_cast<int16_t>(t), static_cast<int16_t>(t + 1), static_cast<int16_t>(t + 2), 0, 1, 2});
    for (int f = 0; f < ALIAS_FRAMES; f++) {
        FixtureMd2Frame frame{{0.1f, 0.1f, 0.1f}, {0, 0, 0}, (f < 100 ? "stand" : "run") + std::to_string(f % 100), {}};
        for (int v = 0; v < ALIAS_VERTS; v++)
            frame.vertices.push_back({static_cast<uint8_t>(v + f), static_cast<uint8_t>(v * 3), static_cast<uint8_t>(f), static_cast<uint8_t>(v % 162)});
        m.frames.push_back(frame);
    }
    // One strip over every vertex: the command list covers the triangle list.
    m.glcmds.push_back(ALIAS_VERTS);
    for (int v = 0; v < ALIAS_VERTS; v++)
        for (uint32_t w : {fixture_float_bits(0.5f), fixture_float_bits(0.5f), static_cast<uint32_t>(v)}) m.glcmds.push_back(w);
    m.glcmds.push_back(0);
    return fixture_md2(m);
}

std::vector<uint8_t> alias_mdl() {
    FixtureMdl m;
    m.skin_width = m.skin_height = 128;
    m.num_verts = ALIAS_VERTS;
    m.skins = {{0, {}, {std::vector<uint8_t>(128 * 128, 7)}}};
    for (int v = 0; v < ALIAS_VERTS; v++) m.st.push_back({0, v % 128, v / 4 % 128});
    for (int t = 0; t + 2 < ALIAS_VERTS; t++) m.tris.push_back({1, t, t + 1, t + 2});
    for (int f = 0; f < ALIAS_FRAMES; f++) {
        FixtureMdlSimpleFrame frame{{}, {}, "frame" + std::to_string(f), {}};
        for (int v = 0; v < ALIAS_VERTS; v++)
            frame.vertices.push_back({static_cast<uint8_t>(v + f), static_cast<uint8_t>(v), static_cast<uint8_t>(f), 0});
        m.frames.push_back({false, {}, {}, {}, {frame}});
    }
    return fixture_mdl(m);
}

// Writes the game once: players in models/players/pNN, MD2s in models/q2/mNN, MDLs in progs/.
bool make_game() {
    char pattern[] = "/tmp/sorva-info-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    game = pattern;
    std::vector<std::vector<uint8_t>> parts;
    for (const real_player::Part& p : real_player::parts) parts.push_back(real_player::part_md3(p));
    const std::vector<uint8_t> skin_image = fixture_encode_tga(std::vector<uint8_t>(4 * 4 * 4, 200).data(), 4, 4, 32, false, false);
    static const char* const names[3] = {"lower", "upper", "head"};
    bool ok = true;
    for (int i = 0; i < PLAYERS; i++) {
        const std::string folder = "models/players/p" + std::to_string(i);
        for (int k = 0; k < 3; k++) {
            ok &= write_bytes(game / folder / real_player::parts[k].file, parts[static_cast<size_t>(k)]);
            ok &= write_bytes(game / folder / (std::string(names[k]) + ".tga"), skin_image);
            ok &= write_text(game / folder / (std::string(names[k]) + "_default.skin"),
                             std::string(real_player::parts[k].surface) + "," + folder + "/" + names[k] + ".tga\n");
            files.push_back((game / folder / real_player::parts[k].file).string());
            files.push_back((game / folder / (std::string(names[k]) + "_default.skin")).string());
        }
        ok &= write_text(game / folder / "animation.cfg", cfg_text);
        files.push_back((game / folder / "animation.cfg").string());
    }
    const std::vector<uint8_t> mdl = alias_mdl();
    for (int i = 0; i < ALIAS_MODELS; i++) {
        const std::string folder = "models/q2/m" + std::to_string(i);
        ok &= write_bytes(game / folder / "tris.md2", alias_md2(i));
        ok &= write_bytes(game / folder / "skin.pcx", std::vector<uint8_t>(128, 0));
        files.push_back((game / folder / "tris.md2").string());
        ok &= write_bytes(game / "progs" / ("m" + std::to_string(i) + ".mdl"), mdl);
        files.push_back((game / "progs" / ("m" + std::to_string(i) + ".mdl")).string());
    }
    for (const std::string& f : files) game_bytes += fs::file_size(f);
    return ok;
}

// The game is written before the first benchmark and removed when the program ends.
struct Game {
    bool ready = make_game();
    ~Game() {
        std::error_code ec;
        if (!game.empty()) fs::remove_all(game, ec);
    }
};
Game& the_game() {
    static Game g;
    return g;
}

// stdout on /dev/null while it lives: the report goes where a CI job's would when nobody reads it.
struct Quiet {
    int saved, null_fd;
    Quiet() {
        std::fflush(stdout);
        saved = dup(1);
        null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null_fd);
    }
};

int info_pass(bool json) {
    std::string dir = game.string(), info = "--info", json_flag = "--json", program = "sorva";
    std::vector<char*> argv = {program.data(), info.data()};
    if (json) argv.push_back(json_flag.data());
    argv.push_back(dir.data());
    return info_main(static_cast<int>(argv.size()), argv.data());
}

// Each file read with read(2) into one buffer of the largest file's size, then parsed.
int64_t parse_pass(std::vector<uint8_t>& buffer) {
    int64_t parsed = 0;
    for (const std::string& f : files) {
        const int fd = open(f.c_str(), O_RDONLY);
        if (fd < 0) continue;
        ssize_t got = 0;
        for (ssize_t n; (n = read(fd, buffer.data() + got, buffer.size() - static_cast<size_t>(got))) > 0;) got += n;
        close(fd);
        const uint8_t* data = buffer.data();
        const uint64_t size = static_cast<uint64_t>(got);
        if (f.ends_with(".md3")) {
            Md3ParseStatus status;
            Md3Model* m = md3_parse(data, size, &status);
            parsed += m != nullptr;
            md3_model_destroy(m);
        } else if (f.ends_with(".md2")) {
            Md2Model m;
            Md2ParseResult result;
            parsed += md2_parse(data, size, &m, &result);
            md2_release(&m);
        } else if (f.ends_with(".mdl")) {
            MdlModel m;
            MdlParseResult result;
            parsed += mdl_parse(data, size, &m, &result);
            mdl_release(&m);
        } else if (f.ends_with(".cfg")) {
            AnimCfg cfg;
            AnimCfgResult result;
            parsed += anim_cfg_parse(reinterpret_cast<const char*>(data), size, &cfg, &result);
        } else {
            const char* pos = reinterpret_cast<const char*>(data);
            const char* end = pos + size;
            SkinWord word;
            SkinEntry entry;
            while (skin_next_word(&pos, end, &word)) parsed += skin_parse_entry(word.start, word.end, &entry);
        }
    }
    return parsed;
}

// The two passes one after the other in every iteration, so that whatever else the machine does
// weighs on both alike: the time is the inspector's, the counter `ratio` its total over the
// parse's, and `parse_ms` the parse pass alone.
void BM_InfoOverParse(benchmark::State& state) {
    if (!the_game().ready) return state.SkipWithError("cannot write the game");
    const bool json = state.range(0) != 0;
    uint64_t largest = 0;
    for (const std::string& f : files) largest = std::max<uint64_t>(largest, fs::file_size(f));
    std::vector<uint8_t> buffer(largest);
    const Quiet quiet;
    double info_seconds = 0, parse_seconds = 0;
    int code = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(parse_pass(buffer));
        const auto t1 = std::chrono::steady_clock::now();
        code = info_pass(json);
        const auto t2 = std::chrono::steady_clock::now();
        parse_seconds += std::chrono::duration<double>(t1 - t0).count();
        const double info = std::chrono::duration<double>(t2 - t1).count();
        info_seconds += info;
        state.SetIterationTime(info);
    }
    state.counters["ratio"] = parse_seconds > 0 ? info_seconds / parse_seconds : 0;
    state.counters["parse_ms"] = benchmark::Counter(1e3 * parse_seconds, benchmark::Counter::kAvgIterations);
    state.counters["MB"] = static_cast<double>(game_bytes) / 1e6;
    state.counters["exit"] = code;
}

} // namespace

BENCHMARK(BM_InfoOverParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

BENCHMARK_MAIN();
