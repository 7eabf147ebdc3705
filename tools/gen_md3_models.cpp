// Writes the MD3 samples: lantern.md3 (three surfaces, two tags, animated) with its images, and a
// complete player folder players/sample/ (legs, torso, head, default skins, Targa and JPEG skins,
// animation.cfg).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tools/fixture_models.h"
#include "tools/tool_support.h"

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// One surface being built: vertices of frame 0 are built by the shape functions, and every
// frame's vertices come from a per-frame transform of those.
struct Surface {
    std::string name;
    std::vector<Vec3> base;     // vertex positions before animation
    std::vector<int> part;      // which moving part each vertex belongs to
    std::vector<float> st;      // s, t per vertex
    std::vector<int> tris;      // three indices per triangle
    std::vector<std::vector<Vec3>> frames;
};

struct Tag {
    std::string name;
    Vec3 origin;
    Vec3 axis[3];
};

struct Model {
    std::string filename;
    int num_frames = 1;
    std::vector<Surface> surfaces;
    std::vector<std::vector<Tag>> tags; // [frame][tag]
};

// A quad given counter-clockwise as seen from outside. The viewer culls front faces (Quake's
// convention), so triangles are written clockwise as seen from outside.
void add_quad(Surface& s, int part, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    const int first = static_cast<int>(s.base.size());
    const Vec3 corners[4] = {a, b, c, d};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; i++) {
        s.base.push_back(corners[i]);
        s.part.push_back(part);
        s.st.push_back(uv[i][0]);
        s.st.push_back(uv[i][1]);
    }
    const int order[6] = {0, 2, 1, 0, 3, 2};
    for (int i : order) s.tris.push_back(first + i);
}

void add_box(Surface& s, int part, Vec3 lo, Vec3 hi) {
    const Vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    add_quad(s, part, p[4], p[5], p[6], p[7]); // top (+z)
    add_quad(s, part, p[3], p[2], p[1], p[0]); // bottom
    add_quad(s, part, p[0], p[1], p[5], p[4]); // -y
    add_quad(s, part, p[2], p[3], p[7], p[6]); // +y
    add_quad(s, part, p[1], p[2], p[6], p[5]); // +x
    add_quad(s, part, p[3], p[0], p[4], p[7]); // -x
}

// An upright prism of `sides` sides around the z axis, from z0 to z1, with its top capped.
void add_prism(Surface& s, int part, int sides, float radius, float z0, float z1) {
    const float pi = 3.14159265f;
    for (int i = 0; i < sides; i++) {
        const float a0 = 2 * pi * i / sides, a1 = 2 * pi * (i + 1) / sides;
        const Vec3 b0 = {radius * std::cos(a0), radius * std::sin(a0), z0};
        const Vec3 b1 = {radius * std::cos(a1), radius * std::sin(a1), z0};
        add_quad(s, part, b0, b1, {b1.x, b1.y, z1}, {b0.x, b0.y, z1});
        // top cap as a thin quad from the centre, wound as the sides are
        add_quad(s, part, {b0.x, b0.y, z1}, {b1.x, b1.y, z1}, {0, 0, z1}, {0, 0, z1});
    }
}

Vec3 rotate_x(Vec3 p, Vec3 pivot, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float y = p.y - pivot.y, z = p.z - pivot.z;
    return {p.x, pivot.y + y * std::cos(a) - z * std::sin(a), pivot.z + y * std::sin(a) + z * std::cos(a)};
}

Vec3 rotate_z(Vec3 p, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z};
}

Tag make_tag(const char* name, Vec3 origin, float yaw_degrees) {
    Tag t;
    t.name = name;
    t.origin = origin;
    t.axis[0] = rotate_z({1, 0, 0}, yaw_degrees);
    t.axis[1] = rotate_z({0, 1, 0}, yaw_degrees);
    t.axis[2] = {0, 0, 1};
    return t;
}

// ---- the MD3 file ----------------------------------------------------------------------------

// The model as the shared writer takes it: each frame's bounds from the vertices before they are
// rounded to 1/64 units, a radius of 32, and one shader a surface named after it.
FixtureMd3 md3_record(const Model& m) {
    FixtureMd3 out;
    out.name = m.filename;
    for (int f = 0; f < m.num_frames; f++) {
        Vec3 lo = {1e9f, 1e9f, 1e9f}, hi = {-1e9f, -1e9f, -1e9f};
        for (const Surface& s : m.surfaces)
            for (const Vec3& p : s.frames[f]) {
                lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
                hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
            }
        out.frames.push_back({{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}, {0, 0, 0}, 32.0f, "frame" + std::to_string(f)});
    }
    for (const std::vector<Tag>& frame_tags : m.tags) {
        std::vector<FixtureMd3Tag>& tags = out.tags.emplace_back();
        for (const Tag& t : frame_tags) {
            FixtureMd3Tag& tag = tags.emplace_back();
            tag.name = t.name;
            tag.origin[0] = t.origin.x, tag.origin[1] = t.origin.y, tag.origin[2] = t.origin.z;
            for (int i = 0; i < 3; i++) {
                tag.axis[i][0] = t.axis[i].x;
                tag.axis[i][1] = t.axis[i].y;
                tag.axis[i][2] = t.axis[i].z;
            }
        }
    }
    for (const Surface& s : m.surfaces) {
        FixtureMd3Surface& surface = out.surfaces.emplace_back();
        surface.name = s.name;
        surface.shaders = {{"models/sorva/" + s.name, 0}};
        surface.triangles.assign(s.tris.begin(), s.tris.end());
        surface.st = s.st;
        auto units = [](float v) { return static_cast<int16_t>(std::lround(v * 64)); };
        for (const std::vector<Vec3>& frame : s.frames) {
            std::vector<FixtureMd3Vertex>& vertices = surface.frames.emplace_back();
            for (const Vec3& p : frame) vertices.push_back({units(p.x), units(p.y), units(p.z), 0});
        }
    }
    return out;
}

// Fills every surface's frames by moving each vertex with move(frame, part, position).
template <class Move>
void animate(Model& m, Move move) {
    for (Surface& s : m.surfaces) {
        s.frames.assign(m.num_frames, {});
        for (int f = 0; f < m.num_frames; f++)
            for (size_t v = 0; v < s.base.size(); v++) s.frames[f].push_back(move(f, s.part[v], s.base[v]));
    }
}

// ---- images -----------------------------------------------------------------------------------

// A size x size RGBA image: a base colour with a lighter stripe pattern, so skins are told apart.
std::vector<uint8_t> pattern_rgba(int size, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const bool stripe = ((x + y) / 8) % 2 == 0;
            uint8_t* p = &px[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = static_cast<uint8_t>(stripe ? r : r * 3 / 4);
            p[1] = static_cast<uint8_t>(stripe ? g : g * 3 / 4);
            p[2] = static_cast<uint8_t>(stripe ? b : b * 3 / 4);
            p[3] = 255;
        }
    return px;
}

std::vector<uint8_t> rgba_to_rgb(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

bool write_tga(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b, int bits, bool rle) {
    std::vector<uint8_t> px = pattern_rgba(size, r, g, b);
    return tool_write_file(path, fixture_encode_tga(px.data(), size, size, bits, rle, false));
}

bool write_jpg(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb = rgba_to_rgb(pattern_rgba(size, r, g, b));
    return tool_write_file(path, fixture_encode_jpeg(rgb.data(), size, size, {.quality = 90}));
}

// ---- the models -------------------------------------------------------------------------------

// A lantern: a square base, an eight-sided glass column that turns, and a cap that bobs.
Model lantern() {
    Model m;
    m.filename = "models/sorva/lantern.md3";
    m.num_frames = 24;
    Surface base{"lantern_base"}, glass{"lantern_glass"}, cap{"lantern_cap"};
    add_box(base, 0, {-10, -10, -16}, {10, 10, -12});
    add_prism(glass, 1, 8, 7, -12, 8);
    add_box(cap, 2, {-9, -9, 8}, {9, 9, 11});
    add_box(cap, 2, {-3, -3, 11}, {3, 3, 16});
    m.surfaces = {base, glass, cap};
    animate(m, [&](int f, int part, Vec3 p) {
        const float phase = 2 * 3.14159265f * f / m.num_frames;
        if (part == 1) return rotate_z(p, 360.0f * f / m.num_frames / 8);
        if (part == 2) return p + Vec3{0, 0, 1.5f * std::sin(phase)};
        return p;
    });
    for (int f = 0; f < m.num_frames; f++) {
        const float phase = 2 * 3.14159265f * f / m.num_frames;
        m.tags.push_back({make_tag("tag_top", {0, 0, 16 + 1.5f * std::sin(phase)}, 0),
                          make_tag("tag_side", {10, 0, -14}, 15.0f * f / m.num_frames)});
    }
    return m;
}

Vec3 rotate_y(Vec3 p, Vec3 pivot, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float x = p.x - pivot.x, z = p.z - pivot.z;
    return {pivot.x + x * std::cos(a) + z * std::sin(a), p.y, pivot.z - x * std::sin(a) + z * std::cos(a)};
}

// A tag tipped sideways by `tilt` degrees about the y axis through `pivot`, turned by `yaw` first.
Tag tilted_tag(const char* name, Vec3 origin, float yaw, Vec3 pivot, float tilt) {
    Tag t = make_tag(name, rotate_y(origin, pivot, tilt), yaw);
    for (Vec3& a : t.axis) a = rotate_y(a, {0, 0, 0}, tilt);
    return t;
}

// The sample player's frames, shared by its animation.cfg: both parts fall over in frames 0..7
// (frame 0 lying on its side, frame 7 upright, played backwards), the legs walk in 8..27 and
// idle in 28..39, the torso gestures in 8..19 and stands in 20..29.
const int PLAYER_DEATH_FRAMES = 8;
const int LEGS_WALK_FIRST = 8, LEGS_IDLE_FIRST = 28, LEGS_FRAMES = 40;
const int TORSO_STAND_FIRST = 20, TORSO_FRAMES = 30;
const Vec3 feet = {0, 0, -24};

float death_tilt(int f) { return f < PLAYER_DEATH_FRAMES ? 90.0f * (PLAYER_DEATH_FRAMES - 1 - f) / (PLAYER_DEATH_FRAMES - 1) : 0; }

// Swing of the legs (walk and idle) in degrees, 0 at the first frame of each.
float legs_swing(int f) {
    const float pi = 3.14159265f;
    if (f >= LEGS_IDLE_FIRST) return 10.0f * std::sin(2 * pi * (f - LEGS_IDLE_FIRST) / (LEGS_FRAMES - LEGS_IDLE_FIRST));
    if (f >= LEGS_WALK_FIRST) return 25.0f * std::sin(2 * pi * (f - LEGS_WALK_FIRST) / (LEGS_IDLE_FIRST - LEGS_WALK_FIRST));
    return 0;
}

// Legs from z = -24 up to the hips at z = 0; tag_torso just above the hips, tipped with the legs.
Model player_lower() {
    Model m;
    m.filename = "models/players/sample/lower.md3";
    m.num_frames = LEGS_FRAMES;
    Surface legs{"l_legs"}, belt{"l_belt"};
    add_box(legs, 1, {-7, -3, -24}, {-1, 3, -2});
    add_box(legs, 2, {1, -3, -24}, {7, 3, -2});
    add_box(belt, 0, {-8, -4, -2}, {8, 4, 1});
    m.surfaces = {legs, belt};
    animate(m, [&](int f, int part, Vec3 p) {
        const float swing = legs_swing(f);
        if (part == 1) p = rotate_x(p, {0, 0, -2}, swing);
        if (part == 2) p = rotate_x(p, {0, 0, -2}, -swing);
        return rotate_y(p, feet, death_tilt(f));
    });
    for (int f = 0; f < m.num_frames; f++) {
        const float bob = 0.8f * std::fabs(std::sin(3.14159265f * legs_swing(f) / 25.0f));
        m.tags.push_back({tilted_tag("tag_torso", {0, 0, 1 + bob}, 0, feet, death_tilt(f))});
    }
    return m;
}

// A torso from its tag up to the shoulders, arms swinging; tag_head on top, tag_weapon at a hand.
Model player_upper() {
    Model m;
    m.filename = "models/players/sample/upper.md3";
    m.num_frames = TORSO_FRAMES;
    Surface torso{"u_torso"}, arms{"u_arms"};
    add_box(torso, 0, {-8, -4, 0}, {8, 4, 18});
    add_box(arms, 1, {-12, -2.5f, 2}, {-8, 2.5f, 17});
    add_box(arms, 2, {8, -2.5f, 2}, {12, 2.5f, 17});
    m.surfaces = {torso, arms};
    const float pi = 3.14159265f;
    auto swing = [&](int f) {
        if (f >= TORSO_STAND_FIRST) return 12.0f * std::sin(2 * pi * (f - TORSO_STAND_FIRST) / (TORSO_FRAMES - TORSO_STAND_FIRST));
        if (f >= PLAYER_DEATH_FRAMES) return 40.0f * std::sin(2 * pi * (f - PLAYER_DEATH_FRAMES) / (TORSO_STAND_FIRST - PLAYER_DEATH_FRAMES));
        return 0.0f;
    };
    animate(m, [&](int f, int part, Vec3 p) {
        if (part == 1) return rotate_x(p, {0, 0, 16}, -swing(f));
        if (part == 2) return rotate_x(p, {0, 0, 16}, swing(f));
        return p;
    });
    for (int f = 0; f < m.num_frames; f++) {
        const float turn = f >= TORSO_STAND_FIRST ? 10.0f * std::sin(2 * pi * (f - TORSO_STAND_FIRST) / (TORSO_FRAMES - TORSO_STAND_FIRST)) : 0.0f;
        m.tags.push_back({make_tag("tag_head", {0, 0, 19}, turn), make_tag("tag_weapon", {10, 0, 2}, 0),
                          make_tag("tag_torso", {0, 0, 0}, 0)});
    }
    return m;
}

// The legs' lines count frames as if the torso's 22 frames from TORSO_GESTURE on came first:
// LEGS_WALKCR at 30 is frame 8 of lower.md3.
const char* const player_animation_cfg =
    "// animation config file of the sample player\n"
    "sex m\n"
    "headoffset 0 0 0\n"
    "footsteps normal\n"
    "\n"
    "0\t-8\t0\t15\t\t// BOTH_DEATH1  falls over: 7 down to 0\n"
    "0\t1\t0\t15\t\t// BOTH_DEAD1\n"
    "0\t-8\t0\t15\t\t// BOTH_DEATH2\n"
    "0\t1\t0\t15\t\t// BOTH_DEAD2\n"
    "0\t-8\t0\t15\t\t// BOTH_DEATH3\n"
    "0\t1\t0\t15\t\t// BOTH_DEAD3\n"
    "\n"
    "8\t12\t0\t15\t\t// TORSO_GESTURE\n"
    "8\t6\t0\t15\t\t// TORSO_ATTACK\n"
    "14\t6\t0\t15\t\t// TORSO_ATTACK2\n"
    "8\t4\t0\t15\t\t// TORSO_DROP\n"
    "12\t4\t0\t15\t\t// TORSO_RAISE\n"
    "20\t10\t10\t10\t\t// TORSO_STAND\n"
    "20\t10\t10\t10\t\t// TORSO_STAND2\n"
    "\n"
    "30\t20\t20\t20\t\t// LEGS_WALKCR\n"
    "30\t20\t20\t20\t\t// LEGS_WALK\n"
    "30\t20\t20\t30\t\t// LEGS_RUN\n"
    "30\t-20\t20\t20\t\t// LEGS_BACK\n"
    "50\t12\t12\t10\t\t// LEGS_SWIM\n"
    "30\t5\t0\t15\t\t// LEGS_JUMP\n"
    "35\t5\t0\t15\t\t// LEGS_LAND\n"
    "30\t5\t0\t15\t\t// LEGS_JUMPB\n"
    "35\t5\t0\t15\t\t// LEGS_LANDB\n"
    "50\t12\t12\t10\t\t// LEGS_IDLE\n"
    "50\t12\t12\t10\t\t// LEGS_IDLECR\n"
    "50\t12\t12\t10\t\t// LEGS_TURN\n";

// A head of one frame: a block with a visor.
Model player_head() {
    Model m;
    m.filename = "models/players/sample/head.md3";
    m.num_frames = 1;
    Surface head{"h_head"}, visor{"h_visor"};
    add_box(head, 0, {-5, -5, 0}, {5, 5, 11});
    add_box(visor, 0, {-4, -6, 5}, {4, -5, 8});
    m.surfaces = {head, visor};
    animate(m, [](int, int, Vec3 p) { return p; });
    m.tags.push_back({make_tag("tag_head", {0, 0, 0}, 0)});
    return m;
}

bool write_model(const std::string& path, const Model& m) { return tool_write_file(path, fixture_md3(md3_record(m))); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_md3_models <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= write_model(dir + "/lantern.md3", lantern());
    ok &= write_tga(dir + "/lantern_base.tga", 32, 150, 110, 60, 24, true);
    ok &= write_jpg(dir + "/lantern_glass.jpg", 32, 230, 210, 90);
    ok &= tool_write_text(dir + "/lantern.skin",
                          "lantern_base,models/sorva/lantern_base.tga\n"
                          "lantern_glass,models/sorva/lantern_glass.jpg\n");

    const std::string player = dir + "/players/sample";
    ::mkdir((dir + "/players").c_str(), 0755);
    ::mkdir(player.c_str(), 0755);
    ok &= write_model(player + "/lower.md3", player_lower());
    ok &= write_model(player + "/upper.md3", player_upper());
    ok &= write_model(player + "/head.md3", player_head());
    ok &= tool_write_text(player + "/animation.cfg", player_animation_cfg);
    ok &= tool_write_text(player + "/lower_default.skin",
                          "tag_torso,\n"
                          "l_legs,models/players/sample/legs.tga\n"
                          "l_belt,models/players/sample/belt.tga\n");
    ok &= tool_write_text(player + "/upper_default.skin",
                          "// torso and arms\n"
                          "tag_head,\n"
                          "tag_weapon,\n"
                          "tag_torso,\n"
                          "u_torso,models/players/sample/torso.tga\n"
                          "u_arms,models/players/sample/arms.jpg\n");
    ok &= tool_write_text(player + "/head_default.skin",
                          "tag_head,\n"
                          "h_head,models/players/sample/head.jpg\n"
                          "h_visor,models/players/sample/visor.tga\n");
    ok &= write_tga(player + "/legs.tga", 64, 40, 70, 200, 24, true);
    ok &= write_tga(player + "/belt.tga", 32, 90, 60, 30, 32, false);
    ok &= write_tga(player + "/torso.tga", 64, 200, 40, 40, 24, false);
    ok &= write_jpg(player + "/arms.jpg", 32, 220, 150, 120);
    ok &= write_jpg(player + "/head.jpg", 64, 50, 190, 60);
    ok &= write_tga(player + "/visor.tga", 32, 20, 20, 20, 32, true);
    if (!ok) {
        std::fprintf(stderr, "gen_md3_models: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
