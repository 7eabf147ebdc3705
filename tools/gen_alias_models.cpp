// Writes the Quake 1 and Quake 2 samples: models/q2/sample.md2 (a swaying, bending column drawn with
// strips and fans) with its skin.pcx and pain.pcx, and models/q1/sample.mdl (a wobbling orb with
// three palette skins and a frame group). Run as `gen_alias_models <folder>`.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "formats/vertex_normals.h"
#include "tools/fixture_bytes.h"
#include "tools/fixture_models.h"
#include "tools/tool_support.h"

namespace {

const double PI = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalized(Vec3 a) {
    double l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1 / l) : Vec3{0, 0, 1};
}

// Little-endian output, field by field.
// The table entry closest to a direction, which is what the normal byte stores.
uint8_t normal_index(Vec3 n) {
    int best = 0;
    double best_dot = -2;
    for (int i = 0; i < VERTEX_NORMAL_COUNT; i++) {
        Vec3 t = {vertex_normals[i][0], vertex_normals[i][1], vertex_normals[i][2]};
        double d = dot(t, n);
        if (d > best_dot) best_dot = d, best = i;
    }
    return static_cast<uint8_t>(best);
}

// Vertex normals as the average of the faces around each vertex.
std::vector<Vec3> vertex_normals_of(const std::vector<Vec3>& pos, const std::vector<int>& tris) {
    std::vector<Vec3> n(pos.size(), Vec3{0, 0, 0});
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        Vec3 a = pos[tris[i]], b = pos[tris[i + 1]], c = pos[tris[i + 2]];
        // Triangles are clockwise seen from outside, so the outward normal is (c - a) x (b - a).
        Vec3 f = cross(c - a, b - a);
        for (int k = 0; k < 3; k++) n[tris[i + k]] = n[tris[i + k]] + f;
    }
    for (Vec3& v : n) v = normalized(v);
    return n;
}

// True when a triangle is clockwise seen from outside (`outward` points away from the body):
// the viewer culls front faces, Quake's convention, so these are the faces it draws.
bool clockwise_from_outside(Vec3 a, Vec3 b, Vec3 c, Vec3 outward) { return dot(cross(b - a, c - a), outward) < 0; }

struct Packed {
    Vec3 scale, translate;
    std::vector<uint8_t> bytes; // x, y, z, normal per vertex
};

Packed pack(const std::vector<Vec3>& pos, const std::vector<Vec3>& normals, Vec3 lo, Vec3 hi) {
    Packed p;
    p.scale = {(hi.x - lo.x) / 255, (hi.y - lo.y) / 255, (hi.z - lo.z) / 255};
    p.translate = lo;
    auto q = [](double v, double l, double s) {
        long b = s > 0 ? std::lround((v - l) / s) : 0;
        return static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
    };
    for (size_t i = 0; i < pos.size(); i++) {
        p.bytes.push_back(q(pos[i].x, lo.x, p.scale.x));
        p.bytes.push_back(q(pos[i].y, lo.y, p.scale.y));
        p.bytes.push_back(q(pos[i].z, lo.z, p.scale.z));
        p.bytes.push_back(normal_index(normals[i]));
    }
    return p;
}

void bounds(const std::vector<Vec3>& pos, Vec3* lo, Vec3* hi) {
    for (const Vec3& v : pos) {
        lo->x = std::fmin(lo->x, v.x), lo->y = std::fmin(lo->y, v.y), lo->z = std::fmin(lo->z, v.z);
        hi->x = std::fmax(hi->x, v.x), hi->y = std::fmax(hi->y, v.y), hi->z = std::fmax(hi->z, v.z);
    }
}

// ---- MD2: a column with a head that sways, bends and turns -----------------------------------

constexpr int COL_SEGMENTS = 12, COL_RINGS = 10, COL_FRAMES = 20, Q2_SKIN_W = 128, Q2_SKIN_H = 64;
const double COL_RADIUS[COL_RINGS] = {7, 8, 8.5, 8, 7, 6, 5, 7.5, 8.5, 6};  // a body, a neck, a head
const double COL_HEIGHT[COL_RINGS] = {-26, -20, -13, -6, 1, 7, 11, 15, 21, 27}; // file z, model units

struct GlVertex {
    int vertex, st; // st indexes the texture-coordinate entries
};
struct Primitive {
    bool fan;
    std::vector<GlVertex> v;
};

int ring_vertex(int ring, int seg) { return ring * COL_SEGMENTS + (seg % COL_SEGMENTS); }
int ring_st(int ring, int seg) { return ring * (COL_SEGMENTS + 1) + seg; }
const int COL_BOTTOM = COL_RINGS * COL_SEGMENTS, COL_TOP = COL_BOTTOM + 1, COL_VERTICES = COL_TOP + 1;
const int ST_BOTTOM = COL_RINGS * (COL_SEGMENTS + 1), ST_TOP = ST_BOTTOM + 1;

// Vertex positions of one frame: each ring swings sideways more the higher it sits, turns about
// the column's axis, and the whole figure breathes.
std::vector<Vec3> column_frame(int frame) {
    const double phase = 2 * PI * frame / COL_FRAMES;
    std::vector<Vec3> pos(COL_VERTICES);
    auto centre = [&](double z) {
        double u = (z - COL_HEIGHT[0]) / (COL_HEIGHT[COL_RINGS - 1] - COL_HEIGHT[0]);
        return Vec3{14 * std::sin(phase) * u * u, 6 * std::sin(2 * phase) * u * u, z};
    };
    for (int r = 0; r < COL_RINGS; r++) {
        const double breathe = 1 + 0.08 * std::sin(phase * 2 + r * 0.7);
        const double turn = 0.6 * std::sin(phase) * r / (COL_RINGS - 1);
        const Vec3 c = centre(COL_HEIGHT[r]);
        for (int s = 0; s < COL_SEGMENTS; s++) {
            const double a = 2 * PI * s / COL_SEGMENTS + turn;
            pos[ring_vertex(r, s)] = c + Vec3{std::cos(a), std::sin(a), 0} * (COL_RADIUS[r] * breathe);
        }
    }
    pos[COL_BOTTOM] = centre(COL_HEIGHT[0] - 2);
    pos[COL_TOP] = centre(COL_HEIGHT[COL_RINGS - 1] + 3);
    return pos;
}

// Strips between rings and a fan over each end, wound so that every triangle is clockwise from
// outside on the unbent figure (checked, and swapped where needed, by `wound_right`).
std::vector<Primitive> column_primitives() {
    std::vector<Primitive> prims;
    for (int r = 0; r + 1 < COL_RINGS; r++) {
        Primitive p{false, {}};
        for (int s = 0; s <= COL_SEGMENTS; s++) {
            p.v.push_back({ring_vertex(r, s), ring_st(r, s)});
            p.v.push_back({ring_vertex(r + 1, s), ring_st(r + 1, s)});
        }
        prims.push_back(p);
    }
    Primitive bottom{true, {{COL_BOTTOM, ST_BOTTOM}}}, top{true, {{COL_TOP, ST_TOP}}};
    for (int s = 0; s <= COL_SEGMENTS; s++) {
        bottom.v.push_back({ring_vertex(0, s), ring_st(0, s)});
        top.v.push_back({ring_vertex(COL_RINGS - 1, s), ring_st(COL_RINGS - 1, s)});
    }
    prims.push_back(bottom);
    prims.push_back(top);
    return prims;
}

// The triangles a strip or fan draws, in GL's order and winding.
std::vector<GlVertex> expand(const Primitive& p) {
    std::vector<GlVertex> out;
    for (size_t k = 0; k + 2 < p.v.size(); k++) {
        if (p.fan) {
            out.insert(out.end(), {p.v[0], p.v[k + 1], p.v[k + 2]});
        } else if (k % 2 == 0) {
            out.insert(out.end(), {p.v[k], p.v[k + 1], p.v[k + 2]});
        } else {
            out.insert(out.end(), {p.v[k + 1], p.v[k], p.v[k + 2]});
        }
    }
    return out;
}

// Reverses a primitive whose first triangle faces inward; false if any triangle still does.
bool wound_right(Primitive& p, const std::vector<Vec3>& pos) {
    auto outward = [&](const GlVertex* t) {
        Vec3 c = (pos[t[0].vertex] + pos[t[1].vertex] + pos[t[2].vertex]) * (1.0 / 3);
        if (p.fan) return Vec3{0, 0, c.z > 0 ? 1.0 : -1.0};
        return Vec3{c.x, c.y, 0};
    };
    auto first_ok = [&]() {
        std::vector<GlVertex> t = expand(p);
        return clockwise_from_outside(pos[t[0].vertex], pos[t[1].vertex], pos[t[2].vertex], outward(t.data()));
    };
    if (!first_ok()) {
        if (p.fan) {
            std::vector<GlVertex> rim(p.v.begin() + 1, p.v.end());
            p.v.assign(1, p.v[0]);
            p.v.insert(p.v.end(), rim.rbegin(), rim.rend());
        } else {
            for (size_t k = 0; k + 1 < p.v.size(); k += 2) std::swap(p.v[k], p.v[k + 1]);
        }
    }
    std::vector<GlVertex> t = expand(p);
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const Vec3 a = pos[t[i].vertex], b = pos[t[i + 1].vertex], c = pos[t[i + 2].vertex];
        if (dot(cross(b - a, c - a), cross(b - a, c - a)) < 1e-9) continue; // degenerate
        if (!clockwise_from_outside(a, b, c, outward(&t[i]))) return false;
    }
    return true;
}

// Texel coordinates of the column's skin: s around, t from the top of the head down.
void column_st(int* s, int* t, int index) {
    if (index == ST_BOTTOM) {
        *s = Q2_SKIN_W / 2, *t = Q2_SKIN_H - 2;
    } else if (index == ST_TOP) {
        *s = Q2_SKIN_W / 2, *t = 1;
    } else {
        const int r = index / (COL_SEGMENTS + 1), seg = index % (COL_SEGMENTS + 1);
        *s = seg * Q2_SKIN_W / COL_SEGMENTS;
        *t = 2 + (COL_RINGS - 1 - r) * (Q2_SKIN_H - 4) / (COL_RINGS - 1);
    }
}

bool write_md2(const std::string& path) {
    std::vector<Primitive> prims = column_primitives();
    const std::vector<Vec3> rest = column_frame(0);
    for (Primitive& p : prims) {
        if (!wound_right(p, rest)) {
            std::fprintf(stderr, "gen_alias_models: a column primitive faces inward\n");
            return false;
        }
    }
    std::vector<int> tri_vertices, tri_st;
    for (const Primitive& p : prims) {
        for (const GlVertex& v : expand(p)) tri_vertices.push_back(v.vertex), tri_st.push_back(v.st);
    }
    std::vector<std::vector<Vec3>> frames;
    for (int f = 0; f < COL_FRAMES; f++) frames.push_back(column_frame(f));
    const int num_st = ST_TOP + 1, num_tris = static_cast<int>(tri_vertices.size() / 3);
    int num_glcmds = 1;
    for (const Primitive& p : prims) num_glcmds += 1 + 3 * static_cast<int>(p.v.size());

    FixtureMd2 m;
    m.skin_width = Q2_SKIN_W;
    m.skin_height = Q2_SKIN_H;
    m.num_vertices = COL_VERTICES;
    m.skins = {"models/q2/skin.pcx"};
    for (int i = 0; i < num_st; i++) {
        int s, t;
        column_st(&s, &t, i);
        m.st.push_back({static_cast<int16_t>(s), static_cast<int16_t>(t)});
    }
    for (int i = 0; i < num_tris; i++) {
        std::vector<int16_t> tri;
        for (int k = 0; k < 3; k++) tri.push_back(static_cast<int16_t>(tri_vertices[3 * i + k]));
        for (int k = 0; k < 3; k++) tri.push_back(static_cast<int16_t>(tri_st[3 * i + k]));
        m.tris.push_back(tri);
    }
    for (int f = 0; f < COL_FRAMES; f++) {
        Vec3 lo = {1e9, 1e9, 1e9}, hi = {-1e9, -1e9, -1e9};
        bounds(frames[f], &lo, &hi);
        const Packed p = pack(frames[f], vertex_normals_of(frames[f], tri_vertices), lo, hi);
        char name[16];
        std::snprintf(name, sizeof name, "bend%02d", f + 1);
        FixtureMd2Frame frame = {{static_cast<float>(p.scale.x), static_cast<float>(p.scale.y), static_cast<float>(p.scale.z)},
                                 {static_cast<float>(p.translate.x), static_cast<float>(p.translate.y),
                                  static_cast<float>(p.translate.z)},
                                 name,
                                 {}};
        for (size_t i = 0; i + 3 < p.bytes.size(); i += 4)
            frame.vertices.push_back({p.bytes[i], p.bytes[i + 1], p.bytes[i + 2], p.bytes[i + 3]});
        m.frames.push_back(frame);
    }
    for (const Primitive& p : prims) {
        const int n = static_cast<int>(p.v.size());
        m.glcmds.push_back(static_cast<uint32_t>(p.fan ? -n : n));
        for (const GlVertex& v : p.v) {
            int s, t;
            column_st(&s, &t, v.st);
            m.glcmds.push_back(fixture_float_bits(static_cast<float>((s + 0.5) / Q2_SKIN_W)));
            m.glcmds.push_back(fixture_float_bits(static_cast<float>((t + 0.5) / Q2_SKIN_H)));
            m.glcmds.push_back(static_cast<uint32_t>(v.vertex));
        }
    }
    m.glcmds.push_back(0);
    if (static_cast<int>(m.glcmds.size()) != num_glcmds) return false;
    return tool_write_file(path, fixture_md2(m));
}

// The column's skins, in a PCX palette of our own: a banded robe, a face on the head, and for
// "pain.pcx" the same figure flushed red with scratches.
bool write_q2_skin(const std::string& path, bool pain) {
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 256; i++) {
        const int ramp = i / 32, step = i % 32;
        const double bases[8][3] = {{0.9, 0.8, 0.6}, {0.2, 0.4, 0.8}, {0.9, 0.7, 0.1}, {0.3, 0.6, 0.3},
                                    {0.8, 0.1, 0.1}, {0.2, 0.2, 0.2}, {0.6, 0.3, 0.7}, {1.0, 1.0, 1.0}};
        for (int k = 0; k < 3; k++) {
            double v = bases[ramp][k] * (0.25 + 0.75 * step / 31.0);
            if (pain && k == 0) v = std::fmin(1.0, v + 0.35);
            palette[3 * i + k] = static_cast<uint8_t>(std::lround(std::fmin(1.0, v) * 255));
        }
    }
    std::vector<uint8_t> px(Q2_SKIN_W * Q2_SKIN_H);
    for (int y = 0; y < Q2_SKIN_H; y++) {
        for (int x = 0; x < Q2_SKIN_W; x++) {
            const int shade = 12 + static_cast<int>(19 * (0.5 + 0.5 * std::cos(2 * PI * x / Q2_SKIN_W)));
            int ramp = y < 22 ? 0 : (y / 6) % 2 ? 1 : 2; // skin tone on the head, banded robe below
            if (y >= 22 && x % 32 < 3) ramp = 3;          // seams of the robe
            // A face at longitude 270 degrees, towards the viewer's camera before any turn.
            if (y < 22 && y > 8 && y < 13 && (std::abs(x - 88) < 4 || std::abs(x - 104) < 4)) ramp = 5; // eyes
            if (y < 22 && y > 15 && y < 18 && std::abs(x - 96) < 7) ramp = 4;                          // mouth
            if (pain && ((x + 2 * y) % 23 == 0 || (x - y + 64) % 29 == 0)) ramp = 4;                 // scratches
            px[y * Q2_SKIN_W + x] = static_cast<uint8_t>(ramp * 32 + shade);
        }
    }
    return tool_write_file(path, fixture_encode_pcx(px.data(), Q2_SKIN_W, Q2_SKIN_H, palette.data()));
}

// ---- MDL: an orb that wobbles, with a frame group of a twirl ----------------------------------

constexpr int ORB_LON = 12, ORB_LAT = 7, ORB_SIMPLE_FRAMES = 12, ORB_GROUP_FRAMES = 4, Q1_SKIN_W = 128, Q1_SKIN_H = 64;
const int ORB_NORTH = ORB_LAT * ORB_LON, ORB_SOUTH = ORB_NORTH + 1, ORB_VERTICES = ORB_SOUTH + 1;
const double ORB_RADIUS = 22;

int orb_vertex(int lat, int lon) { return lat * ORB_LON + (lon % ORB_LON); }

// Unit-sphere direction of a vertex; longitude 0 faces +x, the model's front.
Vec3 orb_direction(int v) {
    if (v == ORB_NORTH) return {0, 0, 1};
    if (v == ORB_SOUTH) return {0, 0, -1};
    const int lat = v / ORB_LON, lon = v % ORB_LON;
    const double polar = PI * (lat + 1) / (ORB_LAT + 1), a = 2 * PI * lon / ORB_LON;
    return {std::sin(polar) * std::cos(a), std::sin(polar) * std::sin(a), std::cos(polar)};
}

// Lobes that run round the orb, and in the group a turn about its vertical axis.
std::vector<Vec3> orb_frame(double phase, double twirl) {
    std::vector<Vec3> pos(ORB_VERTICES);
    for (int v = 0; v < ORB_VERTICES; v++) {
        const Vec3 d = orb_direction(v);
        const double lobes = 1 + 0.18 * std::sin(3 * std::atan2(d.y, d.x) + phase) * (1 - d.z * d.z);
        const double squash = 1 + 0.12 * std::sin(phase);
        Vec3 p = {d.x * lobes * ORB_RADIUS, d.y * lobes * ORB_RADIUS, d.z * ORB_RADIUS * squash};
        const double c = std::cos(twirl), s = std::sin(twirl);
        pos[v] = {p.x * c - p.y * s, p.x * s + p.y * c, p.z + 4 * std::sin(phase)};
    }
    return pos;
}

// The orb's triangles (write_mdl sets their winding); longitudes 3 and 9 (x = 0) and the poles
// form the seam.
std::vector<int> orb_triangles() {
    std::vector<int> t;
    for (int lon = 0; lon < ORB_LON; lon++) {
        t.insert(t.end(), {ORB_NORTH, orb_vertex(0, lon), orb_vertex(0, lon + 1)});
        for (int lat = 0; lat + 1 < ORB_LAT; lat++) {
            const int a = orb_vertex(lat, lon), b = orb_vertex(lat, lon + 1);
            const int c = orb_vertex(lat + 1, lon), d = orb_vertex(lat + 1, lon + 1);
            t.insert(t.end(), {a, c, b, b, c, d});
        }
        t.insert(t.end(), {ORB_SOUTH, orb_vertex(ORB_LAT - 1, lon + 1), orb_vertex(ORB_LAT - 1, lon)});
    }
    return t;
}

bool on_seam(int v) { return v >= ORB_NORTH || v % ORB_LON == 3 || v % ORB_LON == 9; }

// The skin's left half is the front (x >= 0) seen from the front, the right half the back.
void orb_st(int v, int* s, int* t) {
    const Vec3 d = orb_direction(v);
    const double half = Q1_SKIN_W / 2.0;
    *s = static_cast<int>(std::lround((0.5 - 0.48 * d.y) * (half - 1)));
    *t = static_cast<int>(std::lround((0.5 - 0.48 * d.z) * (Q1_SKIN_H - 1)));
    if (!on_seam(v) && d.x < 0) *s += Q1_SKIN_W / 2;
}

// Palette indices into the sixteen ramps of sixteen of "palette.lmp": ramp * 16 + step.
std::vector<uint8_t> orb_skin(int which) {
    std::vector<uint8_t> px(Q1_SKIN_W * Q1_SKIN_H);
    const int ramps[3][2] = {{1, 3}, {5, 14}, {9, 7}}; // red and yellow, green and olive, blue and cyan
    for (int y = 0; y < Q1_SKIN_H; y++) {
        for (int x = 0; x < Q1_SKIN_W; x++) {
            const int hx = x % (Q1_SKIN_W / 2);
            const double dx = (hx - 32) / 32.0, dy = (y - 32) / 32.0;
            const int step = 4 + static_cast<int>(11 * std::fmax(0.0, 1 - 0.8 * (dx * dx + dy * dy)));
            int ramp = ramps[which][((which == 0 ? y / 8 : which == 1 ? (x / 8 + y / 8) : x / 16) % 2)];
            const bool front = x < Q1_SKIN_W / 2;
            if (front && y > 22 && y < 30 && (std::abs(hx - 24) < 4 || std::abs(hx - 40) < 4)) ramp = 0; // eyes
            px[y * Q1_SKIN_W + x] = static_cast<uint8_t>(ramp * 16 + (ramp == 0 ? 15 : step));
        }
    }
    return px;
}

bool write_mdl(const std::string& path) {
    std::vector<int> tris = orb_triangles();
    const std::vector<Vec3> rest = orb_frame(0, 0);
    for (size_t i = 0; i < tris.size(); i += 3) {
        const Vec3 a = rest[tris[i]], b = rest[tris[i + 1]], c = rest[tris[i + 2]];
        if (!clockwise_from_outside(a, b, c, (a + b + c) * (1.0 / 3))) std::swap(tris[i + 1], tris[i + 2]);
    }
    std::vector<std::vector<Vec3>> frames;
    for (int f = 0; f < ORB_SIMPLE_FRAMES; f++) frames.push_back(orb_frame(2 * PI * f / ORB_SIMPLE_FRAMES, 0));
    for (int f = 0; f < ORB_GROUP_FRAMES; f++) frames.push_back(orb_frame(0, 2 * PI * (f + 1) / (ORB_GROUP_FRAMES + 1)));
    Vec3 lo = {1e9, 1e9, 1e9}, hi = {-1e9, -1e9, -1e9};
    for (const auto& f : frames) bounds(f, &lo, &hi);
    const int num_tris = static_cast<int>(tris.size() / 3);

    const Packed first = pack(frames[0], vertex_normals_of(frames[0], tris), lo, hi);
    FixtureMdl m;
    const float scale[3] = {static_cast<float>(first.scale.x), static_cast<float>(first.scale.y),
                            static_cast<float>(first.scale.z)};
    const float translate[3] = {static_cast<float>(lo.x), static_cast<float>(lo.y), static_cast<float>(lo.z)};
    for (int k = 0; k < 3; k++) m.scale[k] = scale[k], m.translate[k] = translate[k];
    m.bounding_radius = static_cast<float>(ORB_RADIUS * 1.3);
    m.eye_position[2] = 24;
    m.skin_width = Q1_SKIN_W;
    m.skin_height = Q1_SKIN_H;
    m.num_verts = ORB_VERTICES;
    m.size = static_cast<float>(ORB_RADIUS);
    for (int k = 0; k < 3; k++) m.skins.push_back({0, {}, {orb_skin(k)}});
    for (int v = 0; v < ORB_VERTICES; v++) {
        int s, t;
        orb_st(v, &s, &t);
        m.st.push_back({on_seam(v) ? 32 : 0, s, t});
    }
    for (int i = 0; i < num_tris; i++) {
        const Vec3 c = rest[tris[3 * i]] + rest[tris[3 * i + 1]] + rest[tris[3 * i + 2]];
        m.tris.push_back({c.x > 0 ? 1 : 0, tris[3 * i], tris[3 * i + 1], tris[3 * i + 2]});
    }
    auto simple_frame = [&](const std::vector<Vec3>& pos, const char* name) {
        const Packed p = pack(pos, vertex_normals_of(pos, tris), lo, hi);
        FixtureMdlSimpleFrame frame = {{0, 0, 0, 0}, {255, 255, 255, 0}, name, {}}; // bounds, packed
        for (size_t i = 0; i + 3 < p.bytes.size(); i += 4)
            frame.vertices.push_back({p.bytes[i], p.bytes[i + 1], p.bytes[i + 2], p.bytes[i + 3]});
        return frame;
    };
    char name[16];
    for (int f = 0; f < ORB_SIMPLE_FRAMES; f++) {
        std::snprintf(name, sizeof name, "pulse%d", f + 1);
        m.frames.push_back({false, {}, {}, {}, {simple_frame(frames[f], name)}});
    }
    FixtureMdlFrame group = {true, {0, 0, 0, 0}, {255, 255, 255, 0}, {}, {}}; // the group counts as one entry
    for (int f = 0; f < ORB_GROUP_FRAMES; f++) {
        group.intervals.push_back(static_cast<float>(0.1 * (f + 1)));
        std::snprintf(name, sizeof name, "twirl%d", f + 1);
        group.frames.push_back(simple_frame(frames[ORB_SIMPLE_FRAMES + f], name));
    }
    m.frames.push_back(group);
    return tool_write_file(path, fixture_mdl(m));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_alias_models <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    ::mkdir((dir + "/models").c_str(), 0755);
    ::mkdir((dir + "/models/q2").c_str(), 0755);
    ::mkdir((dir + "/models/q1").c_str(), 0755);
    bool ok = true;
    ok = ok && write_md2(dir + "/models/q2/sample.md2");
    ok = ok && write_q2_skin(dir + "/models/q2/skin.pcx", false);
    ok = ok && write_q2_skin(dir + "/models/q2/pain.pcx", true);
    ok = ok && write_mdl(dir + "/models/q1/sample.mdl");
    if (!ok) {
        std::fprintf(stderr, "gen_alias_models: cannot write the samples into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
