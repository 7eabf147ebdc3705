// The MD3 parser on small files built here: block layouts found through their offsets, index
// clamping, tag counts, malformed files refused with their reason, and allocation failures.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/bin.h"
#include "base/mem.h"
#include "formats/md3_parse.h"
#include "tools/fixture_bytes.h"
#include "tools/fixture_models.h"

namespace {

using Bytes = std::vector<uint8_t>;

// frames is the surface's own vertex frame count, kept apart from Fixture::frames so that a test
// can give a surface fewer frames than its model.
struct FixtureSurface {
    std::string name;
    int frames;
    int verts;
    std::vector<int32_t> tris; // three per triangle
};

enum Layout {
    LAYOUT_SEQUENTIAL,         // header, frames, tags, surfaces: shaders, tris, st, vertices
    LAYOUT_TRIS_FIRST,         // surfaces as most writers do: tris, shaders, st, vertices
    LAYOUT_SURFACES_FIRST,     // header, surfaces, tags, frames; vertices before st in a surface
};

// Vertex v of frame f of surface s has x = 64 * (100 s + 10 f + v) / 64 units, so every
// value tells where it came from. Texture coordinate v is (v, -v).
struct Fixture {
    int frames = 3;
    int tags = 2;
    // Body has 4 vertices and head 3, so a stride taken from the wrong surface reads a wrong
    // value.
    std::vector<FixtureSurface> surfaces = {
        {"body", 3, 4, {0, 1, 2, 2, 3, 0}},
        {"head", 3, 3, {0, 1, 2}},
    };

    // Fills a FixtureMd3 from the fields above, has fixture_md3 serialise it and then patches the
    // header. LAYOUT_TRIS_FIRST sets no order here and takes the one FixtureMd3 starts with.
    Bytes bytes(Layout layout = LAYOUT_TRIS_FIRST) const {
        FixtureMd3 m;
        m.name = "models/test/fixture.md3";
        if (layout == LAYOUT_SEQUENTIAL)
            m.surface_order = {FIXTURE_MD3_SHADERS, FIXTURE_MD3_TRIANGLES, FIXTURE_MD3_ST, FIXTURE_MD3_VERTICES};
        if (layout == LAYOUT_SURFACES_FIRST) {
            m.order = {FIXTURE_MD3_SURFACES, FIXTURE_MD3_TAGS, FIXTURE_MD3_FRAMES};
            m.surface_order = {FIXTURE_MD3_VERTICES, FIXTURE_MD3_TRIANGLES, FIXTURE_MD3_ST, FIXTURE_MD3_SHADERS};
        }
        for (int f = 0; f < frames; f++) {
            const float v = static_cast<float>(f);
            m.frames.push_back({{v, v, v}, {v, v, v}, {v, v, v}, v, "frame" + std::to_string(f)});
            // The frame gets a tag list even when tags is 0. A tag's x origin is 10 f + t, so tag
            // 1 of frame 2 sits at 21.
            std::vector<FixtureMd3Tag>& frame_tags = m.tags.emplace_back();
            for (int t = 0; t < tags; t++)
                frame_tags.push_back({"tag_" + std::to_string(t), {10.0f * f + t, 1.0f, 2.0f}});
        }
        for (size_t index = 0; index < surfaces.size(); index++) {
            const FixtureSurface& s = surfaces[index];
            FixtureMd3Surface& out = m.surfaces.emplace_back();
            out.name = s.name;
            out.shaders = {{"shader_" + s.name, 7}};
            out.triangles = s.tris;
            // The negated t makes a swap of s and t, or a flipped t, visible.
            for (int v = 0; v < s.verts; v++) out.st.insert(out.st.end(), {static_cast<float>(v), -static_cast<float>(v)});
            // Runs over the surface's own frames, not the model's. y repeats the frame number and
            // z is the negated vertex number, which checks that the 16-bit coordinates keep their
            // sign.
            for (int f = 0; f < s.frames; f++) {
                std::vector<FixtureMd3Vertex>& vertices = out.frames.emplace_back();
                for (int v = 0; v < s.verts; v++)
                    vertices.push_back({static_cast<int16_t>(100 * index + 10 * f + v), static_cast<int16_t>(f),
                                        static_cast<int16_t>(-v), 0x1234});
            }
        }
        Bytes out = fixture_md3(m);
        // With frames at 0 the header still claims tags. The tag count test below needs that claim
        // to show that the parser drops it.
        fixture_set32(out, 80, static_cast<uint32_t>(tags)); // the tag count even where no frame holds tags
        return out;
    }
};

// Byte offset of surface i's header in a LAYOUT_TRIS_FIRST file of the default fixture.
size_t surface_offset(const Bytes& file, int index) {
    // Starts at the surface offset in byte 100 of the file header, then passes a surface by adding
    // the end offset in byte 104 of its header, which counts from that surface's own start. The
    // offsets are used as read, so the file must be well formed.
    size_t at = static_cast<size_t>(bin_get_s32le(file.data() + 100));
    for (int i = 0; i < index; i++) at += static_cast<size_t>(bin_get_s32le(file.data() + at + 104));
    return at;
}

// Holds the parsed model for one scope. Several tests pass a temporary byte vector and read the
// model afterwards, so the model must not point into the input bytes.
struct Parsed {
    Md3Model* model;
    Md3ParseStatus status;
    explicit Parsed(const Bytes& b) { model = md3_parse(b.data(), b.size(), &status); }
    ~Parsed() { md3_model_destroy(model); }
};

} // namespace

TEST(Md3Parse, EveryLayoutIsFoundThroughItsOffsets) {
    const Fixture fx;
    // The same values are expected from three arrangements, so a parser that assumes one fixed
    // order of blocks fails here.
    for (Layout layout : {LAYOUT_SEQUENTIAL, LAYOUT_TRIS_FIRST, LAYOUT_SURFACES_FIRST}) {
        SCOPED_TRACE(layout);
        Parsed p(fx.bytes(layout));
        // Fatal on failure, because the lines below dereference the model.
        ASSERT_NE(p.model, nullptr) << p.status.reason;
        const Md3Model* m = p.model;
        EXPECT_TRUE(p.status.ok);
        EXPECT_EQ(std::string(m->header.id, 4), "IDP3");
        EXPECT_EQ(m->header.version, 15);
        EXPECT_STREQ(m->header.filename, "models/test/fixture.md3");
        EXPECT_EQ(m->num_frames, 3);
        EXPECT_EQ(m->num_tags, 2);
        EXPECT_EQ(m->num_surfaces, 2);
        EXPECT_STREQ(m->frames[2].name, "frame2");
        EXPECT_EQ(m->frames[1].radius, 1.0f);
        // tag i of frame f at f * num_tags + i
        EXPECT_STREQ(m->tags[0].name, "tag_0");
        // 5 is 2 * 2 + 1, tag 1 of frame 2, whose x origin is 10 * 2 + 1 = 21.
        EXPECT_STREQ(m->tags[5].name, "tag_1");
        EXPECT_EQ(m->tags[5].origin[0], 21.0f);
        // The fixture passes no axes for its tags, so this 1 is the default of FixtureMd3Tag
        // carried through the file.
        EXPECT_EQ(m->tags[5].axis[1][1], 1.0f);
        const Md3Surface& head = m->surfaces[1];
        EXPECT_STREQ(head.header.name, "head");
        EXPECT_STREQ(head.shaders[0].name, "shader_head");
        EXPECT_EQ(head.shaders[0].shader_index, 7);
        EXPECT_EQ(head.header.num_tris, 1);
        EXPECT_EQ(head.triangles[0].index[2], 2);
        EXPECT_EQ(head.tex_coords[2].t, -2.0f);
        // vertex v of frame f at f * num_verts + v
        const Md3Vertex& v = head.vertices[2 * 3 + 1];
        // 100 * 1 + 10 * 2 + 1, for surface 1, frame 2, vertex 1.
        EXPECT_EQ(v.x, 121);
        EXPECT_EQ(v.y, 2);
        EXPECT_EQ(v.z, -1);
        EXPECT_EQ(v.normal, 0x1234);
        // Body has 4 vertices in a frame, so 4 * 2 + 3 is vertex 3 of frame 2 and x is 0 + 20 + 3.
        EXPECT_EQ(m->surfaces[0].vertices[4 * 2 + 3].x, 23);
    }
}

TEST(Md3Parse, TagCountIsZeroWithoutTagBlockOrFrames) {
    Fixture fx;
    Bytes b = fx.bytes();
    // The tag count in the file stays 2. A tag offset equal to the surface offset is what marks
    // the block as absent.
    fixture_set32(b, 96, bin_get_s32le(b.data() + 100)); // ofs_tags = ofs_surfaces
    Parsed no_block(b);
    ASSERT_NE(no_block.model, nullptr) << no_block.status.reason;
    EXPECT_EQ(no_block.model->num_tags, 0);
    // The kept copy of the header is corrected too, so code that reads either count sees 0.
    EXPECT_EQ(no_block.model->header.num_tags, 0);

    fx.frames = 0; // no frames: there are no tag records to read
    // A surface that has triangles but no vertex frames is refused, so one frame stays in each.
    for (FixtureSurface& s : fx.surfaces) s.frames = 1;
    Parsed no_frames(fx.bytes());
    ASSERT_NE(no_frames.model, nullptr) << no_frames.status.reason;
    EXPECT_EQ(no_frames.model->num_frames, 0);
    EXPECT_EQ(no_frames.model->num_tags, 0);
}

TEST(Md3Parse, OutOfRangeTriangleIndicesBecomeZero) {
    // Body's valid indices are 0 to 3, so 3 and 4 lie on the two sides of the limit. A bad index
    // becomes 0, not the nearest valid one, and the file still loads.
    struct Case {
        int32_t index;
        int32_t stored;
    } cases[] = {{0, 0}, {3, 3}, {4, 0}, {5, 0}, {1000000, 0}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Fixture fx; // body has 4 vertices
        // The 1 in the middle must come through unchanged: the replacement works on one index, not
        // on the whole triangle.
        fx.surfaces[0].tris = {c.index, 1, c.index};
        Parsed p(fx.bytes());
        ASSERT_NE(p.model, nullptr) << p.status.reason;
        const Md3Triangle& t = p.model->surfaces[0].triangles[0];
        EXPECT_EQ(t.index[0], c.stored);
        EXPECT_EQ(t.index[1], 1);
        EXPECT_EQ(t.index[2], c.stored);
    }
}

TEST(Md3Parse, ModelsWithoutSurfacesOrWithShortSurfacesLoad) {
    Fixture none;
    // Frames and tags alone make a valid model, which must not be taken for a truncated one.
    none.surfaces.clear();
    Parsed empty(none.bytes());
    ASSERT_NE(empty.model, nullptr) << empty.status.reason;
    EXPECT_EQ(empty.model->num_surfaces, 0);

    // One vertex frame for a three-frame model: drawing keeps to the surface's last frame.
    Fixture short_surface;
    short_surface.surfaces[1].frames = 1;
    Parsed p(short_surface.bytes());
    ASSERT_NE(p.model, nullptr) << p.status.reason;
    const Md3Surface* s = &p.model->surfaces[1];
    // Head has one vertex frame, so model frames 0 and 2 both map to 0, while body has three and
    // keeps 2. Using the model frame unclamped would index past the end of head's vertices.
    EXPECT_EQ(md3_surface_frame(s, 0), 0);
    EXPECT_EQ(md3_surface_frame(s, 2), 0);
    EXPECT_EQ(md3_surface_frame(&p.model->surfaces[0], 2), 2);
}

TEST(Md3Parse, MalformedFilesAreRefusedWithTheirReason) {
    // Offsets are taken from the intact file, before a case overwrites the fields that
    // surface_offset follows. In this layout vertices come last in a surface, which is why losing
    // the final byte is reported against the vertices of surface 1.
    const Bytes good = Fixture().bytes();
    const size_t s0 = surface_offset(good, 0);
    const size_t s1 = surface_offset(good, 1);
    // Some reasons depend on the order of the parser's checks. A huge vertex count is caught at
    // the texture coordinates, before the vertices are looked at, and a bad end offset in surface
    // 0 is reported as the header of surface 1, because that is where it leads.
    struct Case {
        const char* name;
        size_t at;       // header field to overwrite, or SIZE_MAX to truncate
        int32_t value;   // the new value, or the new file length
        const char* reason;
    } cases[] = {
        {"empty file", SIZE_MAX, 0, "truncated header"},
        {"short header", SIZE_MAX, 107, "truncated header"},
        {"negative frames", 76, -1, "has a negative frame count -1"},
        {"negative tags", 80, -2, "has a negative tag count -2"},
        {"negative surfaces", 84, -3, "has a negative surface count -3"},
        {"frames past the end", 92, 1 << 30, "frames outside the file"},
        {"negative frame offset", 92, -56, "frames outside the file"},
        {"too many frames", 76, INT_MAX, "frames outside the file"},
        {"too many tags", 80, INT_MAX, "tags outside the file"},
        {"too many surfaces", 84, INT_MAX, "surfaces outside the file"},
        {"surface offset past the end", 100, INT_MAX, "surfaces outside the file"},
        {"surface negative count", s0 + 80, -1, "surface 0 has a negative count"},
        {"triangles without vertices", s0 + 80, 0, "surface 0 has triangles but no vertices"},
        {"triangles without frames", s1 + 72, 0, "surface 1 has triangles but no vertices"},
        {"triangle offset negative", s0 + 88, -100000, "surface 0 triangles outside the file"},
        {"too many triangles", s0 + 84, INT_MAX, "surface 0 triangles outside the file"},
        {"shaders past the end", s1 + 92, 1 << 30, "surface 1 shaders outside the file"},
        {"too many vertices", s0 + 80, INT_MAX, "surface 0 texture coordinates outside the file"},
        {"too many vertex frames", s1 + 72, INT_MAX, "surface 1 vertices outside the file"},
        {"next surface past the end", s0 + 104, INT_MAX, "surface 1 header outside the file"},
        {"truncated in the last surface", SIZE_MAX, static_cast<int32_t>(good.size() - 1),
         "surface 1 vertices outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        // Here value is a length: 107 is one byte less than the header needs.
        if (c.at == SIZE_MAX) b.resize(static_cast<size_t>(c.value));
        else fixture_set32(b, c.at, c.value);
        Parsed p(b);
        EXPECT_EQ(p.model, nullptr);
        EXPECT_FALSE(p.status.ok);
        // The whole text is compared, so rewording a reason or reordering checks in the parser
        // means changing the table too.
        EXPECT_STREQ(p.status.reason, c.reason);
        // header_read says whether the 108 header bytes were there, and stays true when a later
        // check refuses the file.
        EXPECT_EQ(p.status.header_read, b.size() >= 108);
    }
}

TEST(Md3Parse, EveryAllocationFailureIsReportedAndLeavesNothing) {
    const Bytes b = Fixture().bytes();
    const uint64_t live = mem_live_blocks();
    // Fails allocation 1, then 2, and so on. The first n that parses was not reached by any
    // allocation, so by then every point of failure has been tried.
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        mem_fail_nth(n);
        Md3ParseStatus status;
        Md3Model* m = md3_parse(b.data(), b.size(), &status);
        // Disarmed before the model is destroyed and the results are checked, so the injected
        // failure is confined to md3_parse.
        mem_fail_nth(0);
        if (m) {
            md3_model_destroy(m);
            EXPECT_EQ(mem_live_blocks(), live);
            EXPECT_GT(n, 4u); // model, frames, tags, surfaces, children at least
            break;
        }
        EXPECT_NE(std::strstr(status.reason, "cannot be allocated"), nullptr) << status.reason;
        EXPECT_EQ(mem_live_blocks(), live) << "blocks left behind by a failed parse";
        // Stops the otherwise endless loop if the parse keeps failing.
        ASSERT_LT(n, 100u);
    }
}

TEST(Md3Parse, TagMatrixPlacesChildPointsOnTheTagAxes) {
    Md3Tag tag{};
    const float origin[3] = {5, -3, 12};
    // The turn is not symmetric, so a transposed matrix would give other points.
    const float axis[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}; // a quarter turn, z stretched
    std::memcpy(tag.origin, origin, sizeof origin);
    std::memcpy(tag.axis, axis, sizeof axis);
    float m[16];
    md3_tag_matrix(&tag, m);
    // The zero point tests the translation alone and (1, 0, 0) adds just the first axis. For (2,
    // 3, 4) the result is (5, -3, 12) + 2 (0, 1, 0) + 3 (-1, 0, 0) + 4 (0, 0, 2) = (2, -1, 20).
    const float points[][3] = {{0, 0, 0}, {1, 0, 0}, {2, 3, 4}, {-1, 0.5f, -2}};
    for (const auto& p : points) {
        for (int row = 0; row < 4; row++) {
            // column-major: element (row, col) is m[4 * col + row]
            const float got = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
            // axis[i] is a row of the tag but becomes column i of the matrix. Row 3 must give 1,
            // so that the transformed point keeps a w of 1.
            const float want =
                row == 3 ? 1.0f : origin[row] + p[0] * axis[0][row] + p[1] * axis[1][row] + p[2] * axis[2][row];
            EXPECT_FLOAT_EQ(got, want) << "row " << row;
        }
    }
}
