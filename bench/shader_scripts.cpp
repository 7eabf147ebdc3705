// Shader scripts: reading every script of a game with 2,000 shaders into one set, against reading
// the same files into memory (buffers allocated beforehand), through the file layer as the viewer
// reads them, and out of a .pk3 of deflated members as a game ships them. The scripts are
// generated once into bench-cache/ beside the build's bench/ folder: 20 files of 100 shaders, each
// of one to three stages with blends, tcMods, environment maps, animMaps, deforms, comments and
// editor keywords as a game's scripts have them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/file.h"
#include "formats/shader_parse.h"
#include "tests/support/archive_writer.h"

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

std::string one_shader(Random* r, int file, int index) {
    const std::string base = "models/mapobjects/set" + std::to_string(file) + "/item" + std::to_string(index);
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

std::vector<std::string> script_paths() {
    std::vector<std::string> paths;
    for (int f = 0; f < SCRIPT_FILES; f++) paths.push_back((cache_dir() / ("set" + std::to_string(f) + ".shader")).string());
    return paths;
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
    if (fs::exists(dir / "complete")) return true;
    fs::create_directories(dir / "game");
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

// The scripts' bytes, read once for the parse alone.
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

// Every script's bytes in memory into one set: the parse, the copies of the names and the index.
void BM_ShaderScriptsParse(benchmark::State& state) {
    const std::vector<std::string>& texts = scripts();
    int32_t shaders = 0;
    for (auto _ : state) {
        ShaderSet set{};
        for (const std::string& t : texts) {
            ShaderSetAdd added;
            if (!shader_set_add(&set, t.data(), t.size(), &added)) return state.SkipWithError("out of memory");
        }
        shaders = set.shader_count;
        benchmark::DoNotOptimize(shader_set_find(&set, "models/mapobjects/set3/item7", 28));
        shader_set_free(&set);
    }
    if (shaders != SCRIPT_FILES * SHADERS_PER_FILE) state.SkipWithError("shaders lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
}
BENCHMARK(BM_ShaderScriptsParse)->Unit(benchmark::kMicrosecond);

// What the first lookup of a game costs: read through the file layer, then parsed into the set.
void BM_ShaderScriptsReadAndParse(benchmark::State& state) {
    const std::vector<std::string> paths = script_paths();
    scripts();
    for (auto _ : state) {
        ShaderSet set{};
        for (const std::string& p : paths) {
            FileData f;
            ShaderSetAdd added;
            if (file_read_all(p.c_str(), &f) != FILE_READ_OK) return state.SkipWithError("cannot read a script");
            shader_set_add(&set, reinterpret_cast<const char*>(f.data), f.size, &added);
            file_data_free(&f);
        }
        shader_set_free(&set);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
}
BENCHMARK(BM_ShaderScriptsReadAndParse)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
