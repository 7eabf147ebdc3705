// The MD2 parse layer: decoding, the command list, the triangle-list fallback, and every refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "formats/md2_parse.h"
#include "tools/fixture_bytes.h"
#include "tools/fixture_models.h"

namespace {

// Exercises md2_parse on small files built in memory, then on one sample file read from disk. A
// test edits Md2Builder's fields, turns them into bytes, sometimes overwrites header words at the
// HeaderOffset positions with fixture_set32, and hands the buffer to Parsed, which parses it and
// releases the model when it leaves scope. The expected values cover decoded data, the choice
// between command list and triangle list, and the section and reason of a refusal. Many expected
// numbers and messages follow from the builder's defaults (three vertices, one skin, eleven
// command words), so changing a default means recomputing them.
enum HeaderOffset {
    H_SKIN_WIDTH = 8, H_FRAME_SIZE = 16, H_NUM_SKINS = 20, H_NUM_VERTICES = 24, H_NUM_ST = 28, H_NUM_TRIS = 32,
    H_NUM_GLCMDS = 36, H_NUM_FRAMES = 40, H_OFS_SKINS = 44, H_OFS_ST = 48, H_OFS_TRIS = 52, H_OFS_FRAMES = 56,
    H_OFS_GLCMDS = 60,
};

using PackedVertex = FixtureMd2Vertex;
using Frame = FixtureMd2Frame;

// A small valid MD2: three vertices, two frames, one skin, one strip.
struct Md2Builder : FixtureMd2 {
    Md2Builder() {
        num_vertices = 3;
        skins = {"models/test/skin.pcx"};
        // Texel positions, not fractions: the parser divides them by the skin size when it draws
        // from triangles, so s = 32 comes out as 0.5 on the 64 wide skin.
        st = {{0, 0}, {32, 0}, {0, 16}};
        // Three vertex indices come first, then three indices into st, so the two sets are range
        // checked against different counts.
        tris = {{0, 1, 2, 0, 1, 2}};
        // Each frame is scale, translate, name, then one entry per vertex of three packed bytes
        // and a normal index. The entries must number num_vertices, so a test that changes one
        // changes both.
        frames = {
            {{1, 1, 1}, {0, 0, 0}, "stand01", {{0, 0, 0, 0}, {10, 0, 0, 1}, {0, 10, 0, 2}}},
            {{2, 2, 2}, {1, 1, 1}, "stand02", {{1, 1, 1, 3}, {2, 2, 2, 4}, {3, 3, 3, 5}}},
        };
        // Word 0 is the count, a strip of 3. Each vertex then takes s, t and index, which puts the
        // indices at words 3, 6 and 9, and word 10 is the closing 0. Later cases patch these
        // positions by number.
        glcmds = {3, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0};
    }
    // Serializes the current fields on each call, so a test can take bytes, edit the builder and
    // call again for a second variant.
    std::vector<uint8_t> bytes() const { return fixture_md2(*this); }
};

// Copies the bit pattern rather than converting the value, because a command list mixes floats and
// integers in one array of 32-bit words. For example, 0.5f becomes 0x3F000000, not 0.
uint32_t f2u(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Ties a parse to its cleanup: md2_release runs for refused parses too, and also when an ASSERT
// leaves the test early.
struct Parsed {
    Md2Model model;
    Md2ParseResult result;
    bool ok;
    // Callers often pass a temporary such as m.bytes(), which is gone once this constructor
    // returns. The tests read the model after that, so they rely on it not pointing into b.
    explicit Parsed(const std::vector<uint8_t>& b) { ok = md2_parse(b.data(), b.size(), &model, &result); }
    ~Parsed() { md2_release(&model); }
};

} // namespace

// Expected positions are byte * scale + translate, with the file's z becoming y and its negated y
// becoming z. Vertex 0 gives x = 10 * 0.5 - 1 = 4, y = 30 * 2 + 8 = 68 and z = -(20 * 0.25 + 4) =
// -9.
TEST(Md2Parse, DecodesTheWorkedVertexIntoTheViewersAxes) {
    Md2Builder m;
    m.num_vertices = 4;
    // Normal indices 161 and 162 sit on either side of the table's end: 161 is the last one with
    // an entry, and 255 is the largest a byte can hold.
    m.frames = {{{0.5f, 0.25f, 2}, {-1, 4, 8}, "f", {{10, 20, 30, 0}, {0, 0, 0, 161}, {255, 255, 255, 162}, {1, 1, 1, 255}}}};
    Parsed p(m.bytes());
    ASSERT_TRUE(p.ok) << p.result.reason;
    const DecodedVertex* v = p.model.frames[0].vertices;
    EXPECT_FLOAT_EQ(v[0].x, 4);
    EXPECT_FLOAT_EQ(v[0].y, 68);
    EXPECT_FLOAT_EQ(v[0].z, -9);
    // Normals stay in the file's axes.
    EXPECT_FLOAT_EQ(v[0].nx, -0.525731f);
    EXPECT_FLOAT_EQ(v[0].ny, 0);
    EXPECT_FLOAT_EQ(v[0].nz, 0.850651f);
    EXPECT_FLOAT_EQ(v[1].nx, -0.688191f);
    EXPECT_FLOAT_EQ(v[1].ny, -0.587785f);
    EXPECT_FLOAT_EQ(v[1].nz, -0.425325f);
    EXPECT_FLOAT_EQ(v[2].x, 126.5f);
    EXPECT_FLOAT_EQ(v[2].z, -(255 * 0.25f + 4));
    // Bytes 162..255 name no table entry.
    for (int i = 2; i < 4; i++) {
        EXPECT_EQ(v[i].nx, 0);
        EXPECT_EQ(v[i].ny, 0);
        EXPECT_EQ(v[i].nz, 0);
    }
}

TEST(Md2Parse, ReadsHeaderSkinNamesFramesAndNamesInFileOrder) {
    Md2Builder m;
    m.skins = {"a.pcx", std::string(64, 'n')};
    m.frames[0].name = "sixteen_chars_ab"; // exactly 16: no terminator in the file
    m.frame_padding = 12;                 // ignored bytes after the vertices
    std::vector<uint8_t> b = m.bytes();
    std::memcpy(b.data(), "XYZW", 4); // not IDP2: loaded all the same
    fixture_set32(b, 4, 99);
    Parsed p(b);
    ASSERT_TRUE(p.ok) << p.result.reason;
    EXPECT_EQ(std::string(p.model.header.magic, 4), "XYZW");
    EXPECT_EQ(p.model.header.version, 99);
    EXPECT_STREQ(p.model.skin_names[0].name, "a.pcx");
    // This string is built up to a terminator, so equality also shows that a name filling all 64
    // characters is stored with one after it.
    EXPECT_EQ(std::string(p.model.skin_names[1].name), std::string(64, 'n'));
    EXPECT_STREQ(p.model.frames[0].name, "sixteen_chars_ab");
    // With 12 padding bytes per frame, the second frame is found only by stepping by the header's
    // frame_size, not by the size of the vertices.
    EXPECT_STREQ(p.model.frames[1].name, "stand02");
    EXPECT_FLOAT_EQ(p.model.frames[1].vertices[2].x, 3 * 2 + 1);
    EXPECT_EQ(p.model.tex_coords[1].s, 32);
    EXPECT_EQ(p.model.triangles[0].vertex[2], 2);
}

// A positive count starts a strip, a negative one a fan of that many vertices, and 0 ends the
// list. Running out of words right after a complete command ends it just as well.
TEST(Md2Parse, CommandListsBecomeStripsAndFans) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::vector<Md2Primitive> expected;
    };
    auto triple = [](std::vector<uint32_t>& w, float s, float t, uint32_t i) { w.insert(w.end(), {f2u(s), f2u(t), i}); };
    std::vector<uint32_t> strip_fan = {4};
    // The vertices get s = 0, 0.25, 0.5, 0.75 and indices 0, 1, 2, 0, the modulo keeping them
    // inside the builder's three vertices.
    for (uint32_t i = 0; i < 4; i++) triple(strip_fan, 0.25f * i, 0.5f, i % 3);
    strip_fan.push_back(static_cast<uint32_t>(-3));
    // The indices run backwards, 2, 1, 0, so a fan read from the wrong place would not match. Its
    // vertices follow the strip's four, landing at 4 to 6 in gl_vertices.
    for (uint32_t i = 0; i < 3; i++) triple(strip_fan, 1, 0.125f * i, 2 - i);
    // Copied before the closing 0 is pushed, so the two lists differ in that word alone.
    std::vector<uint32_t> unterminated(strip_fan);
    strip_fan.push_back(0);
    const Case cases[] = {
        {"strip then fan", strip_fan, {{MD2_PRIM_STRIP, 0, 4}, {MD2_PRIM_FAN, 4, 3}}},
        {"no closing 0", unterminated, {{MD2_PRIM_STRIP, 0, 4}, {MD2_PRIM_FAN, 4, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Md2Builder m;
        m.glcmds = c.words;
        Parsed p(m.bytes());
        ASSERT_TRUE(p.ok) << p.result.reason;
        EXPECT_FALSE(p.model.from_triangles);
        // An empty note means the command list was used as it stands; the fallback cases below
        // expect a non-empty one.
        EXPECT_STREQ(p.result.note, "");
        ASSERT_EQ(p.model.primitive_count, static_cast<int32_t>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_EQ(p.model.primitives[i].mode, c.expected[i].mode);
            EXPECT_EQ(p.model.primitives[i].first, c.expected[i].first);
            EXPECT_EQ(p.model.primitives[i].count, c.expected[i].count);
        }
        if (!c.expected.empty()) {
            ASSERT_EQ(p.model.gl_vertex_count, 7);
            EXPECT_FLOAT_EQ(p.model.gl_vertices[3].s, 0.75f);
            EXPECT_FLOAT_EQ(p.model.gl_vertices[3].t, 0.5f);
            EXPECT_EQ(p.model.gl_vertices[3].index, 0);
            EXPECT_FLOAT_EQ(p.model.gl_vertices[6].t, 0.25f);
            EXPECT_EQ(p.model.gl_vertices[6].index, 0);
            EXPECT_EQ(p.model.gl_vertices[4].index, 2);
        }
    }
}

// Each triangle corner becomes one gl vertex in file order, pairing its vertex index with its own
// texture coordinate, so two triangles give six vertices in a single primitive.
TEST(Md2Parse, WithoutCommandListTheTrianglesAreDrawn) {
    Md2Builder m;
    m.glcmds.clear();
    m.st = {{0, 0}, {32, 8}, {64, 32}};
    m.tris = {{0, 1, 2, 2, 1, 0}, {2, 2, 1, 0, 0, 0}};
    Parsed p(m.bytes());
    ASSERT_TRUE(p.ok) << p.result.reason;
    EXPECT_TRUE(p.model.from_triangles);
    ASSERT_EQ(p.model.primitive_count, 1);
    EXPECT_EQ(p.model.primitives[0].mode, MD2_PRIM_TRIANGLES);
    ASSERT_EQ(p.model.primitives[0].count, 6);
    const Md2GlVertex* v = p.model.gl_vertices;
    EXPECT_EQ(v[0].index, 0);
    EXPECT_FLOAT_EQ(v[0].s, 1.0f); // st 2: 64 / 64
    EXPECT_FLOAT_EQ(v[0].t, 1.0f); // 32 / 32
    EXPECT_FLOAT_EQ(v[1].s, 0.5f);
    EXPECT_FLOAT_EQ(v[1].t, 0.25f);
    EXPECT_EQ(v[2].index, 2);
    EXPECT_FLOAT_EQ(v[2].s, 0);
    // Entry 4 is the second corner of the second triangle {2, 2, 1}, which shows that triangles
    // are laid end to end.
    EXPECT_EQ(v[4].index, 2);
}

TEST(Md2Parse, ShortFileReadsMissingPartsAsZero) {
    Md2Builder m;
    std::vector<uint8_t> full = m.bytes();
    // Cut inside the last frame's vertices: the list of commands is gone too.
    std::vector<uint8_t> cut(full.begin(), full.end() - 44 - 6);
    Parsed p(cut);
    ASSERT_TRUE(p.ok) << p.result.reason;
    EXPECT_EQ(p.model.header.num_frames, 2);
    EXPECT_FLOAT_EQ(p.model.frames[1].vertices[0].x, 3); // 1 * 2 + 1, still in the file
    EXPECT_FLOAT_EQ(p.model.frames[1].vertices[2].x, 1); // byte 0 * 2 + 1
    // The list reads as zero words, which end it: the triangle list is drawn instead.
    EXPECT_TRUE(p.model.from_triangles);
    EXPECT_EQ(p.model.primitive_count, 1);

    // Twenty bytes reach just past frame_size, so num_skins at offset 20 is the first field
    // missing and the counts and offsets after it read as 0.
    std::vector<uint8_t> header_only(full.begin(), full.begin() + 20);
    Parsed q(header_only);
    ASSERT_TRUE(q.ok) << q.result.reason; // the counts that are missing read as 0
    EXPECT_EQ(q.model.header.num_frames, 0);
}

// Each case spoils one header word of an otherwise valid file, so the section and reason can come
// only from that word. The skins sit at 68, right after the header, and the 52 is 40 bytes of
// scale, translate and name plus 3 * 4 for the vertices.
TEST(Md2Parse, RefusesWhatCannotBeReadSensibly) {
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        int32_t section;
        const char* reason;
    };
    Md2Builder m;
    const std::vector<uint8_t> base = m.bytes();
    const Case cases[] = {
        {"negative count", H_NUM_TRIS, static_cast<uint32_t>(-1), MD2_SECTION_HEADER, "num_tris -1 is negative"},
        {"negative offset", H_OFS_ST, static_cast<uint32_t>(-8), MD2_SECTION_TEX_COORDS,
         "texture coordinates (3 at -8) do not fit in the file"},
        {"skins larger than the file", H_NUM_SKINS, 1000000, MD2_SECTION_SKINS,
         "skins (1000000 at 68) do not fit in the file"},
        {"frame count the file cannot hold", H_NUM_FRAMES, 0x7fffffff, MD2_SECTION_FRAMES, nullptr},
        {"frame_size below a frame", H_FRAME_SIZE, 51, MD2_SECTION_FRAMES,
         "frame_size 51 is smaller than a frame of 3 vertices (52)"},
        {"negative frame_size", H_FRAME_SIZE, static_cast<uint32_t>(-4), MD2_SECTION_FRAMES, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = base;
        fixture_set32(b, c.offset, c.value);
        Parsed p(b);
        EXPECT_FALSE(p.ok);
        EXPECT_FALSE(p.model.loaded);
        EXPECT_FALSE(p.result.no_memory);
        EXPECT_EQ(p.result.section, c.section);
        // A null reason leaves the wording open; the text must still be non-empty.
        if (c.reason) {
            EXPECT_STREQ(p.result.reason, c.reason);
        }
        EXPECT_NE(p.result.reason[0], 0);
    }
}

// A command list that fails its checks or draws no triangle gives way to a sound triangle list;
// the file is refused only when the triangle list cannot be drawn either.
TEST(Md2Parse, CommandListThatCannotBeDrawnGivesWayToTheTriangleList) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words; // the command list; empty: the builder's, with `patch` applied
        size_t patch_word;
        uint32_t patch_value;
        uint32_t num_glcmds; // 0: the list's own length
        const char* note;
    };
    // Each vertex written index, s, t: the third word of a vertex, t here, is no vertex index.
    std::vector<uint32_t> index_first = {3};
    // Read as s, t, index, the third word is the bit pattern of 0.75f, a number far beyond the
    // three vertices, so the list is refused.
    for (uint32_t i = 0; i < 3; i++) index_first.insert(index_first.end(), {i, f2u(0.5f), f2u(0.75f)});
    index_first.push_back(0);
    const Case cases[] = {
        {"index first", index_first, 0, 0, 0, nullptr},
        {"only the end marker", {0}, 0, 0, 0, "gl commands draw no triangle"},
        {"strips of two vertices", {2, 0, 0, 0, 0, 0, 1, 0}, 0, 0, 0, "gl commands draw no triangle"},
        {"gl vertex past the frame", {}, 9, 3, 0, "gl command vertex 3 out of range (3 vertices)"},
        {"negative gl vertex", {}, 3, static_cast<uint32_t>(-1), 0, "gl command vertex -1 out of range (3 vertices)"},
        {"strip past the list", {}, 0, 4, 0, "gl command at word 0 runs past the 11 words of the list"},
        {"fan of INT32_MIN", {}, 0, 0x80000000u, 0, nullptr},
        {"gl words the file cannot hold", {}, 0, 3, 0x40000000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Md2Builder m;
        if (!c.words.empty()) m.glcmds = c.words;
        else m.glcmds[c.patch_word] = c.patch_value;
        std::vector<uint8_t> b = m.bytes();
        // 0x40000000 words of four bytes are 2^32 bytes, which would wrap to 0 in 32-bit
        // arithmetic and appear to fit.
        if (c.num_glcmds) fixture_set32(b, H_NUM_GLCMDS, c.num_glcmds);
        Parsed p(b);
        ASSERT_TRUE(p.ok) << p.result.reason;
        EXPECT_TRUE(p.model.from_triangles);
        ASSERT_EQ(p.model.primitive_count, 1);
        EXPECT_EQ(p.model.primitives[0].mode, MD2_PRIM_TRIANGLES);
        EXPECT_EQ(p.model.primitives[0].count, 3);
        EXPECT_EQ(p.model.gl_vertices[1].index, 1);
        EXPECT_FLOAT_EQ(p.model.gl_vertices[1].s, 0.5f); // st 1: 32 / 64
        EXPECT_NE(p.result.note[0], 0);
        if (c.note) {
            EXPECT_STREQ(p.result.note, c.note);
        }

        // With a triangle out of range as well, a refused list refuses the file; a sound list that
        // draws no triangle stays, drawing nothing.
        m.tris = {{0, 1, 5, 0, 1, 2}};
        b = m.bytes();
        if (c.num_glcmds) fixture_set32(b, H_NUM_GLCMDS, c.num_glcmds);
        Parsed q(b);
        // Cases with a null note count as refused lists, and the null test must come first because
        // strcmp needs a string. Only lists that are well formed but draw nothing keep the parse
        // successful here.
        const bool list_sound = c.note && std::strcmp(c.note, "gl commands draw no triangle") == 0;
        EXPECT_EQ(q.ok, list_sound);
        EXPECT_FALSE(q.model.from_triangles);
        if (!list_sound) {
            EXPECT_EQ(q.result.section, MD2_SECTION_GLCMDS);
            EXPECT_NE(std::strstr(q.result.reason, ", and triangle 0 is out of range"), nullptr) << q.result.reason;
        }
    }
}

TEST(Md2Parse, TriangleListIndicesAreCheckedOnlyWhenItIsDrawn) {
    struct Case {
        const char* name;
        std::vector<int16_t> tri;
        const char* reason;
    };
    const Case cases[] = {
        {"vertex", {0, 3, 1, 0, 1, 2}, "triangle 0 vertex 3 out of range (3 vertices)"},
        {"negative vertex", {-1, 0, 1, 0, 1, 2}, "triangle 0 vertex -1 out of range (3 vertices)"},
        {"texture coordinate", {0, 1, 2, 0, 1, 3}, "triangle 0 texture coordinate 3 out of range (3 entries)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Md2Builder m;
        m.tris = {c.tri};
        Parsed with_list(m.bytes());
        // The builder's command list is still present here and draws the model, so the bad index
        // does no harm until the list is cleared below.
        EXPECT_TRUE(with_list.ok) << with_list.result.reason; // held as read, never drawn
        m.glcmds.clear();
        Parsed without(m.bytes());
        EXPECT_FALSE(without.ok);
        EXPECT_EQ(without.result.section, MD2_SECTION_TRIANGLES);
        EXPECT_STREQ(without.result.reason, c.reason);
    }
}

TEST(Md2Parse, EveryFailedAllocationRefusesCleanly) {
    Md2Builder m;
    const std::vector<uint8_t> b = m.bytes();
    // Each allocation in turn fails; the parse must refuse without leaking or writing anywhere.
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        mem_fail_nth(n);
        Parsed p(b);
        // Disarms the failure before the checks and before p releases its model, so it cannot
        // carry over into later allocations.
        mem_fail_nth(0);
        if (p.ok) {
            // Guards against a hollow pass: at least five parses must have been refused before one
            // succeeded.
            EXPECT_GT(n, 5u);
            break;
        }
        EXPECT_TRUE(p.result.no_memory);
        EXPECT_NE(std::string(p.result.reason).find("cannot allocate"), std::string::npos);
    }
}

TEST(Md2Parse, NullAndEmptyInputGiveAnEmptyModel) {
    Md2Model model;
    Md2ParseResult result;
    // The size of 100 is deliberate: a null pointer must count as no data even when the length
    // says otherwise.
    EXPECT_TRUE(md2_parse(nullptr, 100, &model, &result));
    EXPECT_EQ(model.header.num_frames, 0);
    EXPECT_EQ(model.primitive_count, 0);
    md2_release(&model);
    md2_release(&model); // releasing an empty model is harmless
}

#include "base/file.h"

TEST(Md2Parse, SampleModelIsAnAnimatedModelWithStripsAndFans) {
    FileData file;
    ASSERT_EQ(file_read_all(SORVA_SAMPLES_DIR "/models/q2/sample.md2", &file), FILE_READ_OK);
    // Copied into a vector so that the file buffer can be freed at once and the header patched
    // later for the second parse.
    std::vector<uint8_t> b(file.data, file.data + file.size);
    file_data_free(&file);
    Parsed p(b);
    ASSERT_TRUE(p.ok) << p.result.reason;
    EXPECT_EQ(std::string(p.model.header.magic, 4), "IDP2");
    // Ten frames also make num_frames / 4 at least 2, so the movement check below compares two
    // different frames.
    EXPECT_GE(p.model.header.num_frames, 10);
    bool strips = false, fans = false;
    for (int32_t i = 0; i < p.model.primitive_count; i++) {
        strips |= p.model.primitives[i].mode == MD2_PRIM_STRIP;
        fans |= p.model.primitives[i].mode == MD2_PRIM_FAN;
    }
    EXPECT_TRUE(strips && fans);
    // Frames differ: the model moves.
    EXPECT_NE(p.model.frames[0].vertices[p.model.header.num_vertices - 1].x,
              p.model.frames[p.model.header.num_frames / 4].vertices[p.model.header.num_vertices - 1].x);
    // Its triangle list agrees with the command list: drawn without commands it is valid too.
    fixture_set32(b, H_NUM_GLCMDS, 0);
    Parsed q(b);
    ASSERT_TRUE(q.ok) << q.result.reason;
    // With the command count set to 0 the whole triangle list is drawn, three gl vertices for each
    // triangle.
    EXPECT_EQ(q.model.gl_vertex_count, 3 * q.model.header.num_tris);
}
