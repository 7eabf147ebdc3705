// The MDL parse layer: decoding, skin and frame groups read where they are, and every refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "formats/mdl_parse.h"
#include "tools/fixture_bytes.h"
#include "tools/fixture_models.h"

namespace {

// Byte offsets into a finished file, used to patch in values that disagree with the data behind
// them.
enum HeaderOffset {
    H_SCALE = 8, H_TRANSLATE = 20, H_NUM_SKINS = 48, H_SKIN_WIDTH = 52, H_SKIN_HEIGHT = 56, H_NUM_VERTS = 60,
    H_NUM_TRIS = 64, H_NUM_FRAMES = 68,
};

using PackedVertex = FixtureMd2Vertex;
// vertices may be shorter than num_verts. The frame still takes up room for num_verts packed
// vertices in the file, as the 12 bytes counted for an empty list in the refusal table show.
struct SimpleFrame {
    std::string name;
    std::vector<PackedVertex> vertices;
};
struct FrameEntry {
    bool group;
    std::vector<SimpleFrame> frames; // one for a simple frame
};
// group is the number written to the file: 0 for a single picture, while a nonzero value makes
// bytes() add intervals.
struct Skin {
    int32_t group;
    std::vector<std::vector<uint8_t>> pictures; // one for a single skin
};

// Eight bytes fill one 4x2 skin at a byte per pixel. picture(20) is 20 to 27, so a pixel value
// tells which picture it came from.
std::vector<uint8_t> picture(uint8_t first) {
    std::vector<uint8_t> p(8);
    for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(first + i);
    return p;
}

// A small valid MDL: three skins, three vertices, two triangles, two simple frames. Frames are
// bounded by (1, 2, 3) and (200, 201, 202), groups by 0 and 255; the intervals run 0.1, 0.2, ...
struct MdlBuilder {
    // Scale 1 and translation 0 make a decoded coordinate equal to its packed byte, so tests that
    // leave them alone can compare plain numbers.
    float scale[3] = {1, 1, 1};
    float translate[3] = {0, 0, 0};
    int32_t skin_width = 4, skin_height = 2;
    // Written as given, not counted from st or the frames, so a test that resizes those lists must
    // keep it in step.
    int32_t num_verts = 3;
    std::vector<Skin> skins = {{0, {picture(10)}}, {0, {picture(20)}}, {0, {picture(30)}}};
    // An entry is the seam flag, s, then t.
    std::vector<std::vector<int32_t>> st = {{0, 0, 0}, {1, 2, 0}, {0, 3, 1}};
    // An entry is the front-facing flag and then three vertex numbers, which must lie below
    // num_verts or the file is refused.
    std::vector<std::vector<int32_t>> tris = {{1, 0, 1, 2}, {0, 2, 1, 0}};
    std::vector<FrameEntry> frames = {
        {false, {{"walk1", {{0, 0, 0, 0}, {1, 2, 3, 1}, {4, 5, 6, 2}}}}},
        {false, {{"walk2", {{7, 8, 9, 3}, {10, 11, 12, 4}, {13, 14, 15, 5}}}}},
    };

    static std::vector<float> intervals(size_t n) {
        std::vector<float> out;
        for (size_t i = 0; i < n; i++) out.push_back(0.1f * (i + 1));
        return out;
    }

    // Reads the fields afresh on each call, so a test can change the builder and call again for a
    // new file.
    std::vector<uint8_t> bytes() const {
        FixtureMdl m;
        for (int k = 0; k < 3; k++) m.scale[k] = scale[k], m.translate[k] = translate[k];
        m.skin_width = skin_width;
        m.skin_height = skin_height;
        m.num_verts = num_verts;
        // The number of intervals follows the number of pictures, so a group without pictures has
        // none. A single skin gets an empty list.
        for (const Skin& s : skins) m.skins.push_back({s.group, s.group ? intervals(s.pictures.size()) : std::vector<float>{}, s.pictures});
        m.st = st;
        m.tris = tris;
        for (const FrameEntry& e : frames) {
            FixtureMdlFrame out;
            out.group = e.group;
            if (e.group) {
                for (int k = 0; k < 3; k++) out.max[k] = 255;
                out.intervals = intervals(e.frames.size());
            }
            for (const SimpleFrame& f : e.frames) out.frames.push_back({{1, 2, 3, 0}, {200, 201, 202, 0}, f.name, f.vertices});
            m.frames.push_back(out);
        }
        return fixture_mdl(m);
    }
};

// Neither model nor result is set here, so mdl_parse has to leave both usable even when it
// refuses: the tests then read model.loaded and the reason, and the destructor passes the model to
// mdl_release in either case.
struct Parsed {
    MdlModel model;
    MdlParseResult result;
    bool ok;
    explicit Parsed(const std::vector<uint8_t>& b) { ok = mdl_parse(b.data(), b.size(), &model, &result); }
    ~Parsed() { mdl_release(&model); }
};

std::vector<uint8_t> pixels_of(const MdlModel& m, int skin) {
    // The pixels must not be null, so a skin whose allocation failed is checked directly instead.
    const uint8_t* p = m.skins[skin].pixels;
    return std::vector<uint8_t>(p, p + m.header.skin_width * m.header.skin_height);
}

// The sections after the skins, as the default builder writes them, read back intact.
void expect_default_sections(const MdlModel& m) {
    // A skin passed over by the wrong length would shift the values seen here.
    EXPECT_EQ(m.tex_coords[1].on_seam, 1);
    EXPECT_EQ(m.tex_coords[1].s, 2);
    EXPECT_EQ(m.tex_coords[2].t, 1);
    EXPECT_EQ(m.triangles[1].faces_front, 0);
    EXPECT_EQ(m.triangles[1].vertex[0], 2);
    EXPECT_EQ(m.triangles[1].vertex[1], 1);
}

} // namespace

TEST(MdlParse, DecodesTheWorkedVertexInTheFilesAxes) {
    MdlBuilder m;
    m.scale[0] = 0.5f, m.scale[1] = 0.25f, m.scale[2] = 2;
    m.translate[0] = -1, m.translate[1] = 4, m.translate[2] = 8;
    // Normal indices 0 and 161 are the first and last of the 162 entries in Quake's table, and 200
    // lies beyond it.
    m.frames = {{false, {{"f", {{10, 20, 30, 0}, {0, 0, 0, 161}, {9, 9, 9, 200}}}}}};
    Parsed p(m.bytes());
    ASSERT_TRUE(p.ok) << p.result.reason;
    const DecodedVertex* v = p.model.frames[0].vertices;
    // x is 10 * 0.5 - 1 = 4, y is 20 * 0.25 + 4 = 9 and z is 30 * 2 + 8 = 68. The scales and
    // offsets differ by axis, so mixed-up axes would show.
    EXPECT_FLOAT_EQ(v[0].x, 4);
    EXPECT_FLOAT_EQ(v[0].y, 9);
    EXPECT_FLOAT_EQ(v[0].z, 68);
    EXPECT_FLOAT_EQ(v[0].nx, -0.525731f);
    EXPECT_FLOAT_EQ(v[0].ny, 0);
    EXPECT_FLOAT_EQ(v[0].nz, 0.850651f);
    EXPECT_FLOAT_EQ(v[1].nx, -0.688191f);
    EXPECT_EQ(v[2].nx, 0); // 200 names no entry
    EXPECT_EQ(v[2].nz, 0);
}

TEST(MdlParse, ReadsSkinsCoordinatesTrianglesAndFramesStraightThrough) {
    MdlBuilder m;
    // Sixteen characters fill the name field and leave no room for a zero, so the parser has to
    // end the string itself in a larger buffer.
    m.frames[1].frames[0].name = "exactly16chars!!";
    Parsed p(m.bytes());
    ASSERT_TRUE(p.ok) << p.result.reason;
    EXPECT_EQ(std::string(p.model.header.ident, 4), "IDPO");
    EXPECT_EQ(p.result.skins_read, 3);
    EXPECT_EQ(pixels_of(p.model, 0), picture(10));
    EXPECT_EQ(pixels_of(p.model, 2), picture(30));
    expect_default_sections(p.model);
    ASSERT_EQ(p.model.frame_count, 2);
    EXPECT_STREQ(p.model.frames[0].name, "walk1");
    EXPECT_STREQ(p.model.frames[1].name, "exactly16chars!!");
    EXPECT_FLOAT_EQ(p.model.frames[1].vertices[2].z, 15);
}

TEST(MdlParse, SkinGroupGivesItsFirstPictureAndTheRestIsReadInPlace) {
    MdlBuilder m;
    m.skins[0] = {1, {picture(40), picture(50), picture(60)}};
    // A group of one picture still has a count and an interval before its pixels, unlike a single
    // skin.
    m.skins[2] = {1, {picture(70)}};
    Parsed p(m.bytes());
    ASSERT_TRUE(p.ok) << p.result.reason;
    EXPECT_EQ(p.model.skins[0].group, 1);
    // The picture count of the file is kept, although pixels gives the first picture.
    EXPECT_EQ(p.model.skins[0].pictures, 3);
    EXPECT_EQ(pixels_of(p.model, 0), picture(40));
    EXPECT_EQ(p.model.skins[1].group, 0);
    // Skin 1 begins after all three pictures of skin 0. Going on from the end of the first picture
    // would misplace this skin and what follows it.
    EXPECT_EQ(pixels_of(p.model, 1), picture(20));
    EXPECT_EQ(pixels_of(p.model, 2), picture(70));
    expect_default_sections(p.model);
    ASSERT_EQ(p.model.frame_count, 2);
    EXPECT_STREQ(p.model.frames[1].name, "walk2");
    EXPECT_FLOAT_EQ(p.model.frames[1].vertices[1].y, 11);
}

TEST(MdlParse, EveryFrameOfAFrameGroupIsAFrameInFileOrder) {
    MdlBuilder m;
    m.frames = {
        {false, {{"a", {{1, 1, 1, 0}}}}},
        {true, {{"b1", {{2, 2, 2, 0}}}, {"b2", {{3, 3, 3, 0}}}, {"b3", {{4, 4, 4, 0}}}}},
        {false, {{"c", {{5, 5, 5, 0}, {0, 0, 0, 0}, {6, 7, 8, 9}}}}},
        {true, {{"d1", {{9, 9, 9, 0}}}}},
    };
    Parsed p(m.bytes());
    ASSERT_TRUE(p.ok) << p.result.reason;
    // The header keeps the number of entries in the file, 4, while frame_count counts the opened
    // frames, 1 + 3 + 1 + 1 = 6. Loops over frames must use frame_count.
    ASSERT_EQ(p.model.header.num_frames, 4);
    ASSERT_EQ(p.model.frame_count, 6);
    const char* names[] = {"a", "b1", "b2", "b3", "c", "d1"};
    const float xs[] = {1, 2, 3, 4, 5, 9};
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(p.model.frames[i].name, names[i]);
        EXPECT_FLOAT_EQ(p.model.frames[i].vertices[0].x, xs[i]);
    }
    EXPECT_FLOAT_EQ(p.model.frames[4].vertices[2].z, 8);
}

TEST(MdlParse, ShortFileReadsMissingPartsAsZero) {
    MdlBuilder m;
    std::vector<uint8_t> full = m.bytes();
    // The last 12 bytes are the three packed vertices of walk2. Losing 6 keeps vertex 0, leaves x
    // and y of vertex 1 and drops vertex 2, which must read as 0 and not as leftover memory.
    std::vector<uint8_t> cut(full.begin(), full.end() - 6); // inside the last frame's vertices
    Parsed p(cut);
    ASSERT_TRUE(p.ok) << p.result.reason;
    ASSERT_EQ(p.model.frame_count, 2);
    EXPECT_FLOAT_EQ(p.model.frames[1].vertices[0].x, 7);
    EXPECT_FLOAT_EQ(p.model.frames[1].vertices[2].x, 0);
    EXPECT_STREQ(p.model.frames[1].name, "walk2");
}

TEST(MdlParse, RefusesWhatCannotBeReadSensibly) {
    struct Case {
        const char* name;
        // A plain function pointer, which lambdas without captures convert to. A case patches b
        // directly or changes the builder and rebuilds b; a patch has to follow the rebuild, which
        // replaces the bytes.
        void (*change)(MdlBuilder&, std::vector<uint8_t>&);
        int32_t section;
        // Null where the wording is left open; the reason must then just not be empty.
        const char* reason;
    };
    const Case cases[] = {
        {"negative vertex count", [](MdlBuilder&, std::vector<uint8_t>& b) { fixture_set32(b, H_NUM_VERTS, -3); },
         MDL_SECTION_HEADER, "num_verts -3 is negative"},
        {"negative skin width", [](MdlBuilder&, std::vector<uint8_t>& b) { fixture_set32(b, H_SKIN_WIDTH, -4); },
         MDL_SECTION_HEADER, "skin_width -4 is negative"},
        {"skins the file cannot hold", [](MdlBuilder&, std::vector<uint8_t>& b) { fixture_set32(b, H_SKIN_HEIGHT, 1 << 20); },
         MDL_SECTION_SKINS, "3 skins of 4x1048576 do not fit in the file"},
        {"skin group without pictures", [](MdlBuilder& m, std::vector<uint8_t>& b) {
             m.skins[1] = {1, {}};
             b = m.bytes();
         }, MDL_SECTION_SKINS, "skin1 group has 0 pictures"},
        {"skin group the file cannot hold", [](MdlBuilder& m, std::vector<uint8_t>& b) {
             m.skins[0] = {1, {picture(1)}};
             b = m.bytes();
             // Skins start right after the header, with the group word first and the picture count
             // 4 bytes on. 0x10000000 is the 268435456 in the reason.
             fixture_set32(b, MDL_HEADER_SIZE + 4, 0x10000000);
         }, MDL_SECTION_SKINS, "skin0 group of 268435456 pictures does not fit in the file"},
        {"vertex coordinates the file cannot hold", [](MdlBuilder&, std::vector<uint8_t>& b) {
             // At three 32-bit values for a coordinate, this count asks for about 201 million
             // bytes.
             fixture_set32(b, H_NUM_VERTS, 0x01000000);
         }, MDL_SECTION_TEX_COORDS, nullptr},
        {"triangle vertex past the end", [](MdlBuilder& m, std::vector<uint8_t>& b) {
             // The first number is the facing flag, so the 3 is the second corner. With 3 vertices
             // the valid numbers are 0 to 2, and the message gives the bad number, not the corner.
             // The MD3 parser stores 0 in such a case; this one refuses the file.
             m.tris[1] = {0, 0, 3, 1};
             b = m.bytes();
         }, MDL_SECTION_TRIANGLES, "triangle 1 vertex 3 out of range (3 vertices)"},
        {"negative triangle vertex", [](MdlBuilder& m, std::vector<uint8_t>& b) {
             m.tris[0] = {1, -1, 0, 1};
             b = m.bytes();
         }, MDL_SECTION_TRIANGLES, "triangle 0 vertex -1 out of range (3 vertices)"},
        {"frame count the file cannot hold", [](MdlBuilder&, std::vector<uint8_t>& b) {
             fixture_set32(b, H_NUM_FRAMES, 0x7fffffff);
         }, MDL_SECTION_FRAMES, nullptr},
        {"frame group the file cannot hold", [](MdlBuilder& m, std::vector<uint8_t>& b) {
             m.frames[1] = {true, {{"g", {}}}};
             b = m.bytes();
             // Counted back from the end: type 4, frame count 4, group bounds 8, one interval 4,
             // frame bounds and name 24, three vertices 12, together 56 bytes. group_at is the
             // type word, so the count is 4 further on.
             const size_t group_at = b.size() - (4 + 4 + 8 + 4 + 24 + 12);
             fixture_set32(b, group_at + 4, 0x7fffffff);
         }, MDL_SECTION_FRAMES, "frames do not fit in the file (frame 1)"},
        {"frame group of negative count", [](MdlBuilder& m, std::vector<uint8_t>& b) {
             m.frames[0] = {true, {{"g", {}}}};
             b = m.bytes();
             // The simple frame behind the group takes 4 + 24 + 12 = 40 bytes, so the group starts
             // 96 bytes before the end.
             const size_t group_at = b.size() - (4 + 24 + 12) - (4 + 4 + 8 + 4 + 24 + 12);
             fixture_set32(b, group_at + 4, -2);
         }, MDL_SECTION_FRAMES, "frame 0 group has -2 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdlBuilder m;
        std::vector<uint8_t> b = m.bytes();
        c.change(m, b);
        Parsed p(b);
        EXPECT_FALSE(p.ok);
        EXPECT_FALSE(p.model.loaded);
        // Separates a bad file from a failed allocation, which also makes mdl_parse return false.
        EXPECT_FALSE(p.result.no_memory);
        EXPECT_EQ(p.result.section, c.section);
        if (c.reason) {
            EXPECT_STREQ(p.result.reason, c.reason);
        }
        EXPECT_NE(p.result.reason[0], 0);
    }
}

TEST(MdlParse, FailedSkinAllocationSkipsThatSkinAndGoesOn) {
    MdlBuilder m;
    const std::vector<uint8_t> b = m.bytes();
    // The number follows the order of allocations in mdl_parse, so a new allocation ahead of skin
    // 1's pixels would shift it.
    mem_fail_nth(3); // the skins array, skin 0's pixels, then skin 1's pixels
    Parsed p(b);
    mem_fail_nth(0);
    ASSERT_TRUE(p.ok) << p.result.reason;
    // Null pixels mark the skin as missing while the model still loads, so users of a skin have to
    // test for it.
    EXPECT_EQ(p.model.skins[1].pixels, nullptr);
    EXPECT_EQ(pixels_of(p.model, 0), picture(10));
    EXPECT_EQ(pixels_of(p.model, 2), picture(30)); // read from where skin 1 ended
    expect_default_sections(p.model);
}

TEST(MdlParse, EveryOtherFailedAllocationRefusesCleanly) {
    MdlBuilder m;
    // One skin leaves a single pixel allocation, number 2, to make an exception for.
    m.skins.resize(1);
    const std::vector<uint8_t> b = m.bytes();
    for (uint64_t n = 1;; n++) {
        // The parse would succeed with this failure and end the loop before the later allocations
        // had been tried.
        if (n == 2) continue; // skin 0's pixels: loading goes on without them (above)
        SCOPED_TRACE(n);
        mem_fail_nth(n);
        Parsed p(b);
        mem_fail_nth(0);
        // The first success means that n lies past the last allocation. On earlier rounds the
        // destructor of p also releases what the refused parse left.
        if (p.ok) {
            EXPECT_GT(n, 4u);
            break;
        }
        EXPECT_TRUE(p.result.no_memory);
    }
}

#include "base/file.h"

TEST(MdlParse, SampleModelHasThreeSkinsAndAFrameGroup) {
    FileData file;
    ASSERT_EQ(file_read_all(SORVA_SAMPLES_DIR "/models/q1/sample.mdl", &file), FILE_READ_OK);
    // Parsed takes a vector, so the bytes are copied and the file data can be freed before
    // parsing.
    std::vector<uint8_t> b(file.data, file.data + file.size);
    file_data_free(&file);
    Parsed p(b);
    ASSERT_TRUE(p.ok) << p.result.reason;
    EXPECT_EQ(std::string(p.model.header.ident, 4), "IDPO");
    EXPECT_GE(p.model.header.num_skins, 3);
    EXPECT_GT(p.model.frame_count, p.model.header.num_frames); // a group opened into its frames
    // The last frame in file order carries this name, so reading it back shows that the whole
    // frame section was walked without losing its place.
    EXPECT_STREQ(p.model.frames[p.model.frame_count - 1].name, "twirl4");
    int seam = 0;
    // Counts any nonzero seam flag, not just 1.
    for (int32_t i = 0; i < p.model.header.num_verts; i++) seam += p.model.tex_coords[i].on_seam != 0;
    EXPECT_GT(seam, 0);
}
