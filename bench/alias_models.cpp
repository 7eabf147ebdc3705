// Load speed of MD2 and MDL models: our parse and decode of every frame against a copy of the
// file's bytes plus a write of as many bytes as the decoded model holds (buffers allocated before
// timing), and against Assimp's import of the same file (which decodes one frame). Runs on the
// samples, on generated models of about 10 KB, on mid-sized ones and on the largest sizes of
// released games (an MD2 of 6 MB).
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/mem.h"
#include "formats/md2_parse.h"
#include "formats/mdl_parse.h"
#include "tests/support/temp_dir.h"
#include "tools/fixture_models.h"

namespace {

// ---- large models, written at start into a temporary folder ----------------------------------

// The grid the builders below write: set by use_grid before each one.
int LAT = 32, LON = 64, VERTS = LAT * LON, FRAMES = 200; // 2048 vertices, 200 frames
int SKIN_W = 256, SKIN_H = 128;                          // MDL skin

void use_grid(int lat, int lon, int frames, int skin_w, int skin_h) {
    LAT = lat, LON = lon, VERTS = lat * lon, FRAMES = frames, SKIN_W = skin_w, SKIN_H = skin_h;
}

// A ring-and-band grid on a wobbling sphere: bytes of vertex v in frame f.
void packed_vertex(int f, int v, uint8_t out[4]) {
    const int lat = v / LON, lon = v % LON;
    const double polar = M_PI * (lat + 0.5) / LAT, a = 2 * M_PI * lon / LON;
    const double r = 100 + 20 * std::sin(a * 3 + f * 0.1);
    out[0] = static_cast<uint8_t>(127.5 + r * std::sin(polar) * std::cos(a));
    out[1] = static_cast<uint8_t>(127.5 + r * std::sin(polar) * std::sin(a));
    out[2] = static_cast<uint8_t>(127.5 + 120 * std::cos(polar));
    out[3] = static_cast<uint8_t>((v * 7 + f) % 162);
}

std::vector<int> grid_triangles() {
    std::vector<int> t;
    for (int lat = 0; lat + 1 < LAT; lat++) {
        for (int lon = 0; lon < LON; lon++) {
            const int a = lat * LON + lon, b = lat * LON + (lon + 1) % LON, c = a + LON, d = b + LON;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    }
    return t;
}

std::vector<uint8_t> large_md2() {
    const std::vector<int> tris = grid_triangles();
    const int num_tris = static_cast<int>(tris.size() / 3);
    FixtureMd2 m;
    m.skin_width = 256;
    m.skin_height = 128;
    m.num_vertices = VERTS;
    m.skins = {""};
    for (int v = 0; v < VERTS; v++) m.st.push_back({static_cast<int16_t>((v % LON) * 4), static_cast<int16_t>((v / LON) * 4)});
    for (int i = 0; i < num_tris; i++) {
        std::vector<int16_t> tri;
        for (int r = 0; r < 2; r++)
            for (int k = 0; k < 3; k++) tri.push_back(static_cast<int16_t>(tris[3 * i + k]));
        m.tris.push_back(tri);
    }
    for (int f = 0; f < FRAMES; f++) {
        char name[16] = {};
        std::snprintf(name, sizeof name, "frame%d", f);
        FixtureMd2Frame frame = {{0.25f, 0.25f, 0.25f}, {-32, -32, -32}, name, {}};
        for (int v = 0; v < VERTS; v++) {
            uint8_t p[4];
            packed_vertex(f, v, p);
            frame.vertices.push_back({p[0], p[1], p[2], p[3]});
        }
        m.frames.push_back(frame);
    }
    for (int lat = 0; lat + 1 < LAT; lat++) {
        m.glcmds.push_back(2 * (LON + 1));
        for (int lon = 0; lon <= LON; lon++) {
            for (int row = 0; row < 2; row++) {
                m.glcmds.push_back(fixture_float_bits(lon / static_cast<float>(LON)));
                m.glcmds.push_back(fixture_float_bits((lat + row) / static_cast<float>(LAT)));
                m.glcmds.push_back(static_cast<uint32_t>((lat + row) * LON + lon % LON));
            }
        }
    }
    m.glcmds.push_back(0);
    return fixture_md2(m);
}

std::vector<uint8_t> large_mdl() {
    const std::vector<int> tris = grid_triangles();
    const int w = SKIN_W, h = SKIN_H;
    FixtureMdl m;
    for (int k = 0; k < 3; k++) m.scale[k] = 0.25f, m.translate[k] = -32;
    m.bounding_radius = 40;
    m.eye_position[2] = 24;
    m.skin_width = w;
    m.skin_height = h;
    m.num_verts = VERTS;
    m.size = 40;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = static_cast<uint8_t>(i);
    m.skins = {{0, {}, {picture}}};
    for (int v = 0; v < VERTS; v++) m.st.push_back({0, (v % LON) * 4, (v / LON) * 4});
    for (size_t i = 0; i < tris.size(); i += 3) m.tris.push_back({1, tris[i], tris[i + 1], tris[i + 2]});
    for (int f = 0; f < FRAMES; f++) {
        char name[16] = {};
        std::snprintf(name, sizeof name, "frame%d", f);
        FixtureMdlSimpleFrame frame = {{0, 0, 0, 0}, {255, 255, 255, 0}, name, {}};
        for (int v = 0; v < VERTS; v++) {
            uint8_t p[4];
            packed_vertex(f, v, p);
            frame.vertices.push_back({p[0], p[1], p[2], p[3]});
        }
        m.frames.push_back({false, {}, {}, {}, {frame}});
    }
    return fixture_mdl(m);
}

// ---- the three passes -------------------------------------------------------------------------

struct Subject {
    std::string name;
    std::string path;
    bool md2;
    std::vector<uint8_t> bytes;
    uint64_t decoded_bytes; // what the parsed model holds in its arrays
    int64_t frames;
};

std::vector<Subject>& subjects() {
    static std::vector<Subject> s;
    return s;
}

uint64_t md2_decoded_bytes(const Md2Model& m) {
    const Md2Header& h = m.header;
    return static_cast<uint64_t>(h.num_frames) * (sizeof(AliasFrame) + h.num_vertices * sizeof(DecodedVertex)) +
           h.num_skins * sizeof(Md2SkinName) + h.num_st * sizeof(Md2TexCoord) + h.num_tris * sizeof(Md2Triangle) +
           m.primitive_count * sizeof(Md2Primitive) + m.gl_vertex_count * sizeof(Md2GlVertex);
}

uint64_t mdl_decoded_bytes(const MdlModel& m) {
    const MdlHeader& h = m.header;
    return static_cast<uint64_t>(m.frame_count) * (sizeof(AliasFrame) + h.num_verts * sizeof(DecodedVertex)) +
           h.num_skins * (sizeof(MdlSkin) + static_cast<uint64_t>(h.skin_width) * h.skin_height) +
           h.num_verts * sizeof(MdlTexCoord) + h.num_tris * sizeof(MdlTriangle);
}

bool add_subject(const std::string& name, const std::string& path, bool md2) {
    FileData f;
    if (file_read_all(path.c_str(), &f) != FILE_READ_OK) {
        std::fprintf(stderr, "bench_alias_models: cannot read %s\n", path.c_str());
        return false;
    }
    Subject s{name, path, md2, std::vector<uint8_t>(f.data, f.data + f.size), 0, 0};
    file_data_free(&f);
    if (md2) {
        Md2Model m;
        Md2ParseResult r;
        if (!md2_parse(s.bytes.data(), s.bytes.size(), &m, &r)) std::fprintf(stderr, "%s: %s\n", name.c_str(), r.reason);
        s.decoded_bytes = md2_decoded_bytes(m);
        s.frames = m.header.num_frames;
        md2_release(&m);
    } else {
        MdlModel m;
        MdlParseResult r;
        if (!mdl_parse(s.bytes.data(), s.bytes.size(), &m, &r)) std::fprintf(stderr, "%s: %s\n", name.c_str(), r.reason);
        s.decoded_bytes = mdl_decoded_bytes(m);
        s.frames = m.frame_count;
        mdl_release(&m);
    }
    subjects().push_back(s);
    return true;
}

void parse(benchmark::State& state, const Subject* s) {
    for (auto _ : state) {
        if (s->md2) {
            Md2Model m;
            Md2ParseResult r;
            benchmark::DoNotOptimize(md2_parse(s->bytes.data(), s->bytes.size(), &m, &r));
            benchmark::DoNotOptimize(m.vertex_block);
            md2_release(&m);
        } else {
            MdlModel m;
            MdlParseResult r;
            benchmark::DoNotOptimize(mdl_parse(s->bytes.data(), s->bytes.size(), &m, &r));
            benchmark::DoNotOptimize(m.vertex_block);
            mdl_release(&m);
        }
    }
    state.counters["file_bytes"] = static_cast<double>(s->bytes.size());
    state.counters["frames"] = static_cast<double>(s->frames);
    state.counters["per_frame_us"] =
        benchmark::Counter(static_cast<double>(state.iterations() * s->frames), benchmark::Counter::kIsRate |
                                                                                     benchmark::Counter::kInvert);
}

// The floor: the file's bytes copied once, and as many bytes as the decoded model holds written
// once (copies of the file, back to back). Both buffers are allocated and touched before timing.
void memory_bound(benchmark::State& state, const Subject* s) {
    const uint64_t size = s->bytes.size();
    std::vector<uint8_t> copy(size), out(s->decoded_bytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), s->bytes.data(), size);
        for (uint64_t done = 0; done < out.size();) {
            const uint64_t n = std::min<uint64_t>(size, out.size() - done);
            std::memcpy(out.data() + done, copy.data(), n);
            done += n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// Not a baseline of the goals, an explanation: the same pass with the decoded model's bytes written
// into a block allocated in the loop, fresh as the parser's, so that the first touch of its pages
// (the kernel's share of a large model's load) is timed as it is in the parse.
void memory_bound_fresh(benchmark::State& state, const Subject* s) {
    const uint64_t size = s->bytes.size();
    std::vector<uint8_t> copy(size);
    for (auto _ : state) {
        std::memcpy(copy.data(), s->bytes.data(), size);
        uint8_t* out = static_cast<uint8_t*>(mem_alloc(s->decoded_bytes));
        for (uint64_t done = 0; done < s->decoded_bytes;) {
            const uint64_t n = std::min<uint64_t>(size, s->decoded_bytes - done);
            std::memcpy(out + done, copy.data(), n);
            done += n;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        mem_free(out);
    }
}

void assimp_import(benchmark::State& state, const Subject* s) {
    Assimp::Importer importer;
    for (auto _ : state) {
        const aiScene* scene = importer.ReadFile(s->path, 0);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene);
        importer.FreeScene();
    }
    state.counters["frames"] = 1; // the peer decodes the first frame only
}

} // namespace

int main(int argc, char** argv) {
    const std::string samples = SORVA_SAMPLES_DIR;
    const TempDir temp;
    const std::filesystem::path dir = temp.path;
    if (dir.empty()) return 1;
    // Generated sizes: about 10 KB, 1.6 MB (the MDL with its skin 1.7 MB), and an MD2 of 6 MB,
    // the largest that released games ship (their MDL files stay far smaller).
    struct Size {
        const char* name;
        int lat, lon, frames, skin_w, skin_h;
        bool mdl_too;
    };
    const Size sizes[] = {{"small", 4, 8, 50, 32, 16, true},
                          {"large", 32, 64, 200, 256, 128, true},
                          {"huge", 32, 64, 750, 256, 128, false}};
    bool ok = add_subject("sample_md2", samples + "/models/q2/sample.md2", true);
    ok &= add_subject("sample_mdl", samples + "/models/q1/sample.mdl", false);
    for (const Size& z : sizes) {
        use_grid(z.lat, z.lon, z.frames, z.skin_w, z.skin_h);
        for (bool md2 : {true, false}) {
            if (!md2 && !z.mdl_too) continue;
            const std::vector<uint8_t> bytes = md2 ? large_md2() : large_mdl();
            const std::string name = std::string(z.name) + (md2 ? "_md2" : "_mdl");
            const std::filesystem::path path = dir / (std::string(z.name) + (md2 ? ".md2" : ".mdl"));
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            ok &= add_subject(name, path.string(), md2);
        }
    }
    if (ok) {
        for (const Subject& s : subjects()) {
            benchmark::RegisterBenchmark(("parse/" + s.name).c_str(), parse, &s)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("memcpy_pass/" + s.name).c_str(), memory_bound, &s)
                ->Unit(benchmark::kMicrosecond);
            if (s.bytes.size() > 4000000)
                benchmark::RegisterBenchmark(("memcpy_pass_fresh/" + s.name).c_str(), memory_bound_fresh, &s)
                    ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("assimp/" + s.name).c_str(), assimp_import, &s)->Unit(benchmark::kMicrosecond);
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return ok ? 0 : 1;
}
