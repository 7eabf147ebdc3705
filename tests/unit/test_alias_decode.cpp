// The MD2 and MDL frame decode against the plain formula, for every byte value in every lane: a
// frame of 256 vertices, vertex i packed as (i, 255 - i, 7i mod 256, normal i), so that normal
// bytes past the table (162 to 255) are covered too.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/md2_parse.h"
#include "formats/mdl_parse.h"
#include "formats/vertex_normals.h"

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int k = 0; k < 4; k++) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void putf(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, at, v);
}

const float scale[3] = {0.37f, -1.25f, 3.1f}, translate[3] = {-17.5f, 2.25f, 0.1f};

void packed(int i, uint8_t out[4]) {
    out[0] = static_cast<uint8_t>(i);
    out[1] = static_cast<uint8_t>(255 - i);
    out[2] = static_cast<uint8_t>(7 * i);
    out[3] = static_cast<uint8_t>(i);
}

// The normal a byte names: a table entry, or the zero vector past the table.
void expect_normal(const DecodedVertex& v, int index) {
    const float zero[3] = {0, 0, 0};
    const float* n = index < VERTEX_NORMAL_COUNT ? vertex_normals[index] : zero;
    EXPECT_EQ(v.nx, n[0]);
    EXPECT_EQ(v.ny, n[1]);
    EXPECT_EQ(v.nz, n[2]);
}

} // namespace

TEST(AliasDecode, EveryByteValueDecodesToTheFormulaExactly) {
    // MD2: header, then one frame of 256 vertices at 68; no skins, texture coordinates, triangles.
    std::vector<uint8_t> md2(68, 0);
    std::memcpy(md2.data(), "IDP2", 4);
    put32(md2, 4, 8);
    put32(md2, 16, 40 + 4 * 256); // frame_size
    put32(md2, 24, 256);          // num_vertices
    put32(md2, 40, 1);            // num_frames
    for (size_t at : {44u, 48u, 52u, 60u, 64u}) put32(md2, at, 68);
    put32(md2, 56, 68); // ofs_frames
    for (int k = 0; k < 3; k++) putf(md2, 68 + 4 * k, scale[k]), putf(md2, 80 + 4 * k, translate[k]);
    md2.resize(68 + 40 + 4 * 256, 0);
    for (int i = 0; i < 256; i++) packed(i, &md2[68 + 40 + 4 * i]);
    Md2Model m2;
    Md2ParseResult r2;
    ASSERT_TRUE(md2_parse(md2.data(), md2.size(), &m2, &r2)) << r2.reason;

    // MDL: header with the same scale and translate, 256 texture coordinates, one simple frame.
    std::vector<uint8_t> mdl(84, 0);
    std::memcpy(mdl.data(), "IDPO", 4);
    put32(mdl, 4, 6);
    for (int k = 0; k < 3; k++) putf(mdl, 8 + 4 * k, scale[k]), putf(mdl, 20 + 4 * k, translate[k]);
    put32(mdl, 60, 256); // num_verts
    put32(mdl, 68, 1);   // num_frames
    mdl.resize(84 + 12 * 256 + 4 + 24 + 4 * 256, 0);
    const size_t frame = 84 + 12 * 256 + 4 + 24;
    for (int i = 0; i < 256; i++) packed(i, &mdl[frame + 4 * i]);
    MdlModel m1;
    MdlParseResult r1;
    ASSERT_TRUE(mdl_parse(mdl.data(), mdl.size(), &m1, &r1)) << r1.reason;

    for (int i = 0; i < 256; i++) {
        SCOPED_TRACE(i);
        uint8_t q[4];
        packed(i, q);
        const float x = q[0] * scale[0] + translate[0];
        const float y = q[1] * scale[1] + translate[1];
        const float z = q[2] * scale[2] + translate[2];
        const DecodedVertex& a = m1.frames[0].vertices[i]; // the file's axes
        EXPECT_EQ(a.x, x);
        EXPECT_EQ(a.y, y);
        EXPECT_EQ(a.z, z);
        expect_normal(a, i);
        const DecodedVertex& b = m2.frames[0].vertices[i]; // the viewer's: x, z, -y
        EXPECT_EQ(b.x, x);
        EXPECT_EQ(b.y, z);
        EXPECT_EQ(b.z, -y);
        expect_normal(b, i);
    }
    md2_release(&m2);
    mdl_release(&m1);
}
