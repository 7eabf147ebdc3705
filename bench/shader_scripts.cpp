// Shader scripts: what a game with 2,000 shaders costs at its first lookup (every script scanned
// into one set, then one shader found and read), from the scripts' bytes in memory and with the
// files read through the file layer, against reading the same files into memory (buffers
// allocated beforehand); beside it reading through the file layer and out of a .pk3 of deflated
// members as a game ships them, the viewer's own lookup of a game not read yet, and for reference
// every shader of the game read whole. The scripts are generated once into bench-cache/ beside
// the build's bench/ folder, in a game's scripts/ folder: 20 files of 100 shaders, each of one to
// three stages with blends, tcMods, environment maps, animMaps, deforms, comments and editor
// keywords as a game's scripts have them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/file.h"
#include "base/mem.h"
#include "formats/shader_parse.h"
#include "tests/support/archive_writer.h"
#include "textures/shader_lookup.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

constexpr int SCRIPT_FILES = 20, SHADERS_PER_FILE = 100;

fs::path cache_dir() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    return fs::path(exe).parent_path().parent_path() / "bench-cache" / "shaders";
}

struct Random {
    uint32_t state;
    uint32_t next(uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    }
};

std::string shader_name(int file, int index) {
    return "models/mapobjects/set" + std::to_string(file) + "/item" + std::to_string(index);
}

std::string one_shader(Random* r, int file, int index) {
    const std::string base = shader_name(file, index);
    std::string s = base + "\n{\n\tqer_editorimage " + base + ".tga\n";
    if (r->next(2)) s += "\tsurfaceparm nolightmap\n";
    if (r->next(3) == 0) s += "\tcull none\n";
    if (r->next(6) == 0) s += "\tdeformVertexes wave 100 sin 0 2 0 0.5\n";
    if (r->next(10) == 0) s += "\tq3map_surfacelight 300\n";
    const uint32_t stages = 1 + r->next(3);
    for (uint32_t k = 0; k < stages; k++) {
        s += "\t{\n";
        switch (k == 0 ? r->next(2) : 2 + r->next(3)) {
        case 0:
            s += "\t\tmap " + base + ".tga\n\t\trgbGen lightingDiffuse\n";
            break;
        case 1:
            s += "\t\tmap $lightmap\n\t\trgbGen identity\n\t}\n\t{\n\t\tmap " + base +
                 ".tga\n\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t\trgbGen identity\n";
            break;
        case 2:
            s += "\t\tmap textures/effects/envmap" + std::to_string(r->next(8)) +
                 ".tga\n\t\ttcGen environment\n\t\tblendFunc GL_ONE GL_ONE\n";
            break;
        case 3:
            s += "\t\tanimMap 8 " + base + "_1.tga " + base + "_2.tga " + base + "_3.tga\n\t\tblendfunc add\n"
                 "\t\trgbGen wave sin 0.5 0.5 0 " + std::to_string(1 + r->next(4)) + "\n";
            break;
        default:
            s += "\t\tmap " + base + "_glow.tga\n\t\tblendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA\n"
                 "\t\talphaFunc GE128\n\t\ttcMod scroll 0." + std::to_string(1 + r->next(9)) + " 0\n"
                 "\t\ttcMod rotate " + std::to_string(r->next(90)) + "\n\t\tdepthWrite\n";
            break;
        }
        s += "\t}\n";
    }
    return s + "}\n\n";
}

// The game's root: its scripts/ folder and a models/ folder to look up from.
fs::path game_root() { return cache_dir() / "root"; }
std::string model_folder() { return (game_root() / "models" / "mapobjects").string(); }

std::vector<std::string> script_paths() {
    std::vector<std::string> paths;
    for (int f = 0; f < SCRIPT_FILES; f++)
        paths.push_back((game_root() / "scripts" / ("set" + std::to_string(f) + ".shader")).string());
    return paths;
}

// Every shader's name, for reading them all.
const std::vector<std::string>& all_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int f = 0; f < SCRIPT_FILES; f++)
            for (int i = 0; i < SHADERS_PER_FILE; i++) out.push_back(shader_name(f, i));
        return out;
    }();
    return names;
}

// The shader the first lookup asks for.
const std::string& looked_up() {
    static const std::string name = shader_name(3, 7);
    return name;
}

std::string pk3_path() { return (cache_dir() / "game" / "pak0.pk3").string(); }
std::string member_name(int f) { return "scripts/set" + std::to_string(f) + ".shader"; }

// A member deflated as the game's archives hold it (zlib's raw deflate, its default level).
bool deflated(const std::string& name, const std::string& text, aw::ZipMember* m) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    m->name = name;
    m->data.resize(deflateBound(&z, text.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = m->data.data();
    z.avail_out = static_cast<uInt>(m->data.size());
    const bool ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
    m->data.resize(z.total_out);
    deflateEnd(&z);
    m->method = 8;
    m->uncompressed_size = text.size();
    m->crc = aw::crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return ok;
}

bool make_cache() {
    const fs::path dir = cache_dir();
    if (fs::exists(dir / "complete") && fs::exists(game_root() / "scripts")) return true;
    fs::create_directories(dir / "game");
    fs::create_directories(game_root() / "scripts");
    fs::create_directories(model_folder());
    Random r{7};
    const std::vector<std::string> paths = script_paths();
    std::vector<aw::ZipMember> members(SCRIPT_FILES);
    for (int f = 0; f < SCRIPT_FILES; f++) {
        std::string text = "// shaders of set " + std::to_string(f) + "\n\n";
        for (int i = 0; i < SHADERS_PER_FILE; i++) text += one_shader(&r, f, i);
        std::ofstream(paths[f], std::ios::binary) << text;
        if (!deflated(member_name(f), text, &members[f])) return false;
    }
    if (!aw::write(pk3_path(), aw::zip(members))) return false;
    std::ofstream(dir / "complete") << "1";
    return true;
}

// The scripts' bytes, read once for the scan and the parse from memory.
const std::vector<std::string>& scripts() {
    static std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        if (!make_cache()) return out;
        for (const std::string& p : script_paths()) {
            std::ifstream in(p, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }();
    return texts;
}

uint64_t total_bytes() {
    uint64_t n = 0;
    for (const std::string& s : scripts()) n += s.size();
    return n;
}

// Every file opened and read whole into a buffer of its size, allocated before the loop.
void BM_ShaderScriptsRead(benchmark::State& state) {
    const std::vector<std::string> paths = script_paths();
    std::vector<std::vector<char>> buffers;
    for (const std::string& s : scripts()) buffers.emplace_back(s.size() + 1);
    for (auto _ : state) {
        for (size_t i = 0; i < paths.size(); i++) {
            const int fd = open(paths[i].c_str(), O_RDONLY);
            if (fd < 0) return state.SkipWithError("cannot open a script");
            size_t got = 0;
            for (ssize_t n; (n = read(fd, buffers[i].data() + got, buffers[i].size() - got)) > 0;) got += static_cast<size_t>(n);
            close(fd);
            benchmark::DoNotOptimize(buffers[i].data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
}
BENCHMARK(BM_ShaderScriptsRead)->Unit(benchmark::kMicrosecond);

// Every path read whole through the file layer, which allocates each buffer.
void read_through_file_layer(benchmark::State& state, const std::vector<std::string>& paths) {
    for (auto _ : state) {
        for (const std::string& p : paths) {
            FileData f;
            if (file_read_all(p.c_str(), &f) != FILE_READ_OK) return state.SkipWithError("cannot read a script");
            benchmark::DoNotOptimize(f.data);
            file_data_free(&f);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
}

// The same files through the file layer, as the viewer reads them.
void BM_ShaderScriptsReadFileLayer(benchmark::State& state) {
    scripts();
    read_through_file_layer(state, script_paths());
}
BENCHMARK(BM_ShaderScriptsReadFileLayer)->Unit(benchmark::kMicrosecond);

// The same scripts out of the game's archive, already mounted: the members inflated.
void BM_ShaderScriptsReadPk3(benchmark::State& state) {
    scripts();
    std::vector<std::string> paths;
    for (int f = 0; f < SCRIPT_FILES; f++) paths.push_back(pk3_path() + "/" + member_name(f));
    read_through_file_layer(state, paths);
}
BENCHMARK(BM_ShaderScriptsReadPk3)->Unit(benchmark::kMicrosecond);

// The scripts' bytes already in memory handed to the set, which scans them; then `names` found
// and read. Only that is timed: the copies made beforehand and the set's freeing are not.
void scan_and_find(benchmark::State& state, const std::vector<std::string>& names) {
    const std::vector<std::string>& texts = scripts();
    int32_t shaders = 0;
    for (auto _ : state) {
        std::vector<void*> blocks;
        for (const std::string& t : texts) {
            blocks.push_back(mem_alloc(t.size()));
            if (!blocks.back()) return state.SkipWithError("out of memory");
            std::memcpy(blocks.back(), t.data(), t.size());
        }
        const auto start = std::chrono::steady_clock::now();
        ShaderSet set{};
        for (size_t i = 0; i < texts.size(); i++) {
            ShaderSetAdd added;
            if (!shader_set_add_owned(&set, blocks[i], texts[i].size(), &added))
                return state.SkipWithError("out of memory");
        }
        for (const std::string& n : names)
            if (!shader_set_find(&set, n.data(), n.size())) return state.SkipWithError("a shader not found");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        shaders = set.shader_count;
        shader_set_free(&set);
    }
    if (shaders != SCRIPT_FILES * SHADERS_PER_FILE) state.SkipWithError("shaders lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
}

// What a game's first lookup costs beyond reading: every script scanned, one shader read.
void BM_ShaderScriptsScan(benchmark::State& state) { scan_and_find(state, {looked_up()}); }
BENCHMARK(BM_ShaderScriptsScan)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same, then every shader found and so read into its records: the whole parse.
void BM_ShaderScriptsParse(benchmark::State& state) { scan_and_find(state, all_names()); }
BENCHMARK(BM_ShaderScriptsParse)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every script read through the file layer and handed to the set, which scans it and keeps its
// text; then `names` found and read.
void read_scan_and_find(benchmark::State& state, const std::vector<std::string>& names) {
    const std::vector<std::string> paths = script_paths();
    scripts();
    for (auto _ : state) {
        ShaderSet set{};
        for (const std::string& p : paths) {
            FileData f;
            ShaderSetAdd added;
            if (file_read_all(p.c_str(), &f) != FILE_READ_OK) return state.SkipWithError("cannot read a script");
            if (!shader_set_add_owned(&set, f.data, f.size, &added)) return state.SkipWithError("out of memory");
        }
        for (const std::string& n : names)
            if (!shader_set_find(&set, n.data(), n.size())) return state.SkipWithError("a shader not found");
        shader_set_free(&set);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
}

// What the first lookup in a game costs: its scripts read and scanned, one shader read.
void BM_ShaderScriptsFirstLookup(benchmark::State& state) { read_scan_and_find(state, {looked_up()}); }
BENCHMARK(BM_ShaderScriptsFirstLookup)->Unit(benchmark::kMicrosecond);

// For reference: the scripts read and scanned, then every shader of the game read.
void BM_ShaderScriptsReadAndParseAll(benchmark::State& state) { read_scan_and_find(state, all_names()); }
BENCHMARK(BM_ShaderScriptsReadAndParseAll)->Unit(benchmark::kMicrosecond);

// The viewer's own lookup in a game it has not read yet: the game root and its scripts/ folder
// found, the scripts listed, sorted, read and scanned, one shader read.
void BM_ShaderLookupFirstInGame(benchmark::State& state) {
    scripts();
    const std::string folder = model_folder();
    for (auto _ : state) {
        if (!shader_lookup(folder.c_str(), looked_up().data(), looked_up().size()))
            return state.SkipWithError("the shader is not found");
        shader_lookup_forget();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
}
BENCHMARK(BM_ShaderLookupFirstInGame)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
