// The parse and decode layers against hostile files: the attack shapes peer loaders of these
// formats have fallen to, sizes that would exhaust memory, inputs that would make a decoder loop
// for long, and an allocation failing at every step of every reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/archive_dir.h"
#include "base/file.h"
#include "base/mem.h"
#include "formats/bmp_decode.h"
#include "formats/jpg_decode.h"
#include "formats/md2_parse.h"
#include "formats/md3_parse.h"
#include "formats/mdl_parse.h"
#include "formats/pcx_decode.h"
#include "formats/skin_parse.h"
#include "formats/tga_decode.h"
#include "tests/support/format_fixtures.h"

namespace {

using Mutate = std::function<void(Bytes&)>;

// One row of a table test. The MD2, MDL and MD3 tests build a fresh fixture for each row, let
// mutate damage it, parse it, and compare the verdict with loads. Because the fixture is rebuilt
// each time, rows cannot affect one another and may stand in any order.
struct Shape {
    const char* name;
    Mutate mutate;
    bool loads;         // the file is taken (with its bad values made harmless)
    // Matched as a substring of the parser's reason, so rewording a message in a parser can fail a
    // row here. Rows that load leave it empty because it is then not looked at.
    const char* reason; // part of the refusal's reason, when refused
};

// Copies the file into a vector so that the reader's own buffer can be given back before
// returning. A file that cannot be read gives an empty vector and no test failure, so the caller
// has to check for that.
Bytes read_sample(const char* name) {
    FileData f;
    Bytes b;
    if (file_read_all((std::string(SORVA_SAMPLES_DIR) + "/" + name).c_str(), &f) != FILE_READ_OK) return b;
    b.assign(f.data, f.data + f.size);
    file_data_free(&f);
    return b;
}

} // namespace

// ---- MD2 ------------------------------------------------------------------------------------

TEST(HostileMd2, AttackShapesAreRefusedOrMadeHarmless) {
    // The numeric offsets are fields of the MD2 header: 16 is the frame size, 20 to 40 are counts,
    // 44 to 60 are section offsets. A frame starts with 40 bytes of scale, translation and name,
    // so a frame_size of 40 leaves no room for any 4-byte vertex. 1 << 24 skins of 64 bytes each
    // would need 1 GiB. The row with frame_size 9000 also moves the command list to 9200 and grows
    // the file to 9300, so that only the frame size is unusual. A row that loads need not have
    // anything to draw: no frames and a 10-byte file both count as taken.
    const Shape shapes[] = {
        {"skin name without a terminator", [](Bytes& b) { for (int i = 0; i < 64; i++) b[MD2_FX_SKIN + i] = 'a'; },
         true, ""},
        {"frame name without a terminator", [](Bytes& b) { for (int i = 0; i < 16; i++) b[MD2_FX_FRAME + 24 + i] = 'f'; },
         true, ""},
        {"negative triangle count", [](Bytes& b) { put_s32(b, 32, -1); }, false, "negative"},
        {"negative frame count", [](Bytes& b) { put_s32(b, 40, INT32_MIN); }, false, "negative"},
        {"negative offset", [](Bytes& b) { put_s32(b, 48, -4); }, false, "texture coordinates"},
        {"more skins than the file holds", [](Bytes& b) { put_s32(b, 20, 1 << 24); }, false, "skins"},
        {"more frames than the file holds", [](Bytes& b) { put_s32(b, 40, INT32_MAX); }, false, "frames"},
        {"frame_size below its vertices", [](Bytes& b) { put_s32(b, 16, 40); }, false, "frame_size"},
        {"negative frame_size", [](Bytes& b) { put_s32(b, 16, -52); }, false, "frame_size"},
        {"frame_size above the staging area",
         [](Bytes& b) { put_s32(b, 16, 9000); put_s32(b, 60, 9200); b.resize(9300, 0); put_s32(b, 9200, 0); }, true, ""},
        // A refused command list gives way to the fixture's sound triangle list.
        {"command vertex past the frame", [](Bytes& b) { put_s32(b, MD2_FX_GLCMDS + 36, 3); }, true, ""},
        {"negative command vertex", [](Bytes& b) { put_s32(b, MD2_FX_GLCMDS + 12, -1); }, true, ""},
        {"command count past the list", [](Bytes& b) { put_s32(b, MD2_FX_GLCMDS, 4); }, true, ""},
        {"fan of INT32_MIN vertices", [](Bytes& b) { put_s32(b, MD2_FX_GLCMDS, INT32_MIN); }, true, ""},
        {"command list past the end", [](Bytes& b) { put_s32(b, 36, 1 << 28); }, true, ""},
        {"zero vertices", [](Bytes& b) { put_s32(b, 24, 0); }, false, "out of range"},
        {"normal index 200", [](Bytes& b) { b[MD2_FX_VERTS + 3] = 200; }, true, ""},
        {"no frames", [](Bytes& b) { put_s32(b, 40, 0); }, true, ""},
        {"truncated to 10 bytes", [](Bytes& b) { b.resize(10); }, true, ""},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Bytes b = md2_fixture();
        s.mutate(b);
        Md2Model m;
        Md2ParseResult r;
        const bool ok = md2_parse(b.data(), b.size(), &m, &r);
        EXPECT_EQ(ok, s.loads) << r.reason;
        if (!ok) {
            // The reason is checked as well as the verdict, so a row cannot pass because the file
            // was refused over something other than the damage it describes.
            EXPECT_NE(std::string(r.reason).find(s.reason), std::string::npos) << r.reason;
        }
        if (ok) {
            // strlen stops within the limit only if the parser ended the name itself: the mutated
            // skin name fills all 64 bytes of its field, and the frame name all 16, with no zero
            // byte.
            for (int32_t i = 0; i < m.header.num_skins; i++) EXPECT_LE(std::strlen(m.skin_names[i].name), 64u);
            for (int32_t i = 0; i < m.header.num_frames; i++) EXPECT_LE(std::strlen(m.frames[i].name), 16u);
            // Whatever became of the command list, no vertex left in the model may point outside a
            // frame. This is what "harmless" means for the rows that plant index 3 or -1.
            for (int32_t i = 0; i < m.gl_vertex_count; i++) {
                EXPECT_GE(m.gl_vertices[i].index, 0);
                EXPECT_LT(m.gl_vertices[i].index, m.header.num_vertices);
            }
        }
        // Runs for refused files too, so md2_parse has to leave the model in a state that can be
        // released even when it returns false.
        md2_release(&m);
    }
}

TEST(HostileMd2, NormalIndexOutsideTheTableGivesNoNormal) {
    Bytes b = md2_fixture();
    // A packed vertex is three position bytes followed by a normal index. The MD2 normal table has
    // 162 entries, so 255 lies well past its end, and the decoded normal is expected to be zero
    // instead of whatever follows the table.
    b[MD2_FX_VERTS + 3] = 255;
    Md2Model m;
    Md2ParseResult r;
    ASSERT_TRUE(md2_parse(b.data(), b.size(), &m, &r));
    const DecodedVertex& v = m.frames[0].vertices[0];
    EXPECT_EQ(v.nx, 0.0f);
    EXPECT_EQ(v.ny, 0.0f);
    EXPECT_EQ(v.nz, 0.0f);
    md2_release(&m);
}

// ---- MDL ------------------------------------------------------------------------------------

// A frame group of `count` simple frames in place of the fixture's one simple frame.
void mdl_frame_group(Bytes& b, int32_t count, int32_t frames_written) {
    // Cuts off the fixture's own frame, so the group becomes the last thing in the file. The
    // writes that follow land past this size and rely on the put helpers to grow the buffer.
    b.resize(MDL_FX_FRAME);
    put_s32(b, MDL_FX_FRAME, 1);
    put_s32(b, MDL_FX_FRAME + 4, count);
    // The group header takes 16 bytes: the type (1 for a group), the count, and two 4-byte
    // bounding corners that are left as they are. The count is passed apart from frames_written so
    // that a header can promise more than the file holds, such as 1 << 30 frames with one present.
    size_t at = MDL_FX_FRAME + 16;
    // All the interval times come before the first frame, one float each, rising as 0.1, 0.2, 0.3.
    for (int32_t i = 0; i < frames_written; i++, at += 4) put_f32(b, at, 0.1f * static_cast<float>(i + 1));
    // Each frame is 36 bytes: 8 of bounds, a 16-byte name and three 4-byte vertices. Three frames
    // therefore end 16 + 12 + 108 = 136 bytes after MDL_FX_FRAME.
    for (int32_t i = 0; i < frames_written; i++, at += 36) put_text(b, at + 8, "groupframe");
    // Pads the last frame with zeros to its full 36 bytes, since writing its name stops short of
    // the vertices.
    b.resize(at, 0);
}

TEST(HostileMdl, AttackShapesAreRefusedOrMadeHarmless) {
    // MDL sections follow one another without offsets, which is why the "no skins" row also erases
    // the skin's 12 bytes: otherwise the next section would be read from the wrong place. A skin
    // of 65536 by 65536 has 2^32 pixels, which is 0 in 32-bit arithmetic and would pass for an
    // empty skin, so the size has to be worked out in a wider type. The last byte of the fixture
    // is the normal index of its last vertex.
    const Shape shapes[] = {
        {"skin size product past 32 bits", [](Bytes& b) { put_s32(b, 52, 65536); put_s32(b, 56, 65536); }, false,
         "do not fit"},
        {"skin size product past 62 bits", [](Bytes& b) { put_s32(b, 52, INT32_MAX); put_s32(b, 56, INT32_MAX); }, false,
         "do not fit"},
        {"negative skin width", [](Bytes& b) { put_s32(b, 52, -4); }, false, "negative"},
        {"more skins than the file holds", [](Bytes& b) { put_s32(b, 48, INT32_MAX); }, false, "do not fit"},
        {"skin group of a billion pictures", [](Bytes& b) { put_s32(b, MDL_FX_SKIN, 1); put_s32(b, MDL_FX_SKIN + 4, 1 << 30); },
         false, "group"},
        {"skin group of no pictures", [](Bytes& b) { put_s32(b, MDL_FX_SKIN, 1); put_s32(b, MDL_FX_SKIN + 4, 0); }, false,
         "group"},
        {"frame group with more frames than the file", [](Bytes& b) { mdl_frame_group(b, 1 << 30, 1); }, false,
         "frames"},
        {"frame group with a negative count", [](Bytes& b) { mdl_frame_group(b, -2, 0); }, false, "group"},
        {"more frames than the file holds", [](Bytes& b) { put_s32(b, 68, INT32_MAX); }, false, "frames"},
        {"triangle vertex past the frame", [](Bytes& b) { put_s32(b, MDL_FX_TRIANGLE + 12, 3); }, false, "out of range"},
        {"negative triangle vertex", [](Bytes& b) { put_s32(b, MDL_FX_TRIANGLE + 4, INT32_MIN); }, false, "out of range"},
        {"zero vertices under a triangle", [](Bytes& b) { put_s32(b, 60, 0); }, false, "out of range"},
        {"more triangles than the file holds", [](Bytes& b) { put_s32(b, 64, 1 << 28); }, false, "triangles"},
        {"normal index 255", [](Bytes& b) { b[MDL_FX_SIZE - 1] = 255; }, true, ""},
        {"zero-sized skin", [](Bytes& b) { put_s32(b, 56, 0); }, true, ""},
        {"no skins", [](Bytes& b) { put_s32(b, 48, 0); b.erase(b.begin() + MDL_FX_SKIN, b.begin() + MDL_FX_SKIN + 12); },
         true, ""},
        {"no frames", [](Bytes& b) { put_s32(b, 68, 0); b.resize(MDL_FX_FRAME); }, true, ""},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Bytes b = mdl_fixture();
        s.mutate(b);
        MdlModel m;
        MdlParseResult r;
        const bool ok = mdl_parse(b.data(), b.size(), &m, &r);
        EXPECT_EQ(ok, s.loads) << r.reason;
        if (!ok) {
            EXPECT_NE(std::string(r.reason).find(s.reason), std::string::npos) << r.reason;
        }
        // Reached after refusals as well, including those that come part way through the file, so
        // mdl_parse must leave behind a model that can be released.
        mdl_release(&m);
    }
}

TEST(HostileMdl, FrameGroupOpensIntoItsFramesAndTheSectionsAfterItStayInPlace) {
    Bytes b = mdl_fixture();
    mdl_frame_group(b, 3, 3);
    MdlModel m;
    MdlParseResult r;
    ASSERT_TRUE(mdl_parse(b.data(), b.size(), &m, &r)) << r.reason;
    // The header still counts one frame; the group stands for three, and the model counts the
    // opened frames. Finding the right name in frames[2] shows that the three interval times and
    // two whole frames were stepped over correctly.
    EXPECT_EQ(m.frame_count, 3);
    EXPECT_STREQ(m.frames[2].name, "groupframe");
    mdl_release(&m);
}

// ---- MD3 ------------------------------------------------------------------------------------

TEST(HostileMd3, AttackShapesAreRefused) {
    // Start of the fixture's surface. Offsets written as s + n are fields of the surface header,
    // while bare numbers belong to the file header.
    const size_t s = MD3_FX_SURFACE;
    // 65536 frames times 65536 tags is 2^32, which wraps to 0 in 32 bits and would make the
    // section look empty. The "next surface" row raises the surface count to 2 so that the first
    // surface's end offset is needed to find another. Triangles without vertices must be refused
    // because bad indices are replaced by 0, and with no vertices even index 0 is out of range.
    const Shape shapes[] = {
        {"surfaces past the end", [](Bytes& b) { put_s32(b, 100, 1 << 30); }, false, "outside the file"},
        {"negative surface offset", [](Bytes& b) { put_s32(b, 100, -108); }, false, "outside the file"},
        {"surface vertices past the end", [s](Bytes& b) { put_s32(b, s + 100, 1 << 20); }, false, "vertices"},
        {"surface triangles before the file", [s](Bytes& b) { put_s32(b, s + 88, -1000); }, false, "triangles"},
        {"next surface before the file", [s](Bytes& b) { put_s32(b, 84, 2); put_s32(b, s + 104, -1000); }, false,
         "outside the file"},
        {"negative surface count", [](Bytes& b) { put_s32(b, 84, -1); }, false, "negative"},
        {"negative frame count", [](Bytes& b) { put_s32(b, 76, -1); }, false, "negative"},
        {"negative vertex count", [s](Bytes& b) { put_s32(b, s + 80, -3); }, false, "negative"},
        {"more surfaces than the file holds", [](Bytes& b) { put_s32(b, 84, INT32_MAX); }, false, "outside the file"},
        {"frame and tag product past 32 bits", [](Bytes& b) { put_s32(b, 76, 65536); put_s32(b, 80, 65536); }, false,
         "outside the file"},
        {"vertex frame and vertex product past 32 bits",
         [s](Bytes& b) { put_s32(b, s + 72, 65536); put_s32(b, s + 80, 65536); }, false, "outside the file"},
        {"triangles without vertices", [s](Bytes& b) { put_s32(b, s + 80, 0); }, false, "no vertices"},
        {"triangles without vertex frames", [s](Bytes& b) { put_s32(b, s + 72, 0); }, false, "no vertices"},
        {"truncated header", [](Bytes& b) { b.resize(100); }, false, "truncated"},
    };
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.name);
        Bytes b = md3_fixture();
        sh.mutate(b);
        Md3ParseStatus st;
        Md3Model* m = md3_parse(b.data(), b.size(), &st);
        EXPECT_EQ(m == nullptr, !sh.loads);
        if (!m) {
            EXPECT_NE(std::string(st.reason).find(sh.reason), std::string::npos) << st.reason;
        }
        // Every row here expects a refusal, so this is normally called with null, and
        // md3_model_destroy has to accept it.
        md3_model_destroy(m);
    }
}

TEST(HostileMd3, TriangleIndicesOutsideTheSurfaceBecomeZero) {
    // The surface has three vertices, so 3 is the first index out of range. The negative values
    // check that the comparison does not let a signed index through.
    for (int32_t bad : {3, 4, INT32_MAX, -1, INT32_MIN}) {
        Bytes b = md3_fixture();
        put_s32(b, MD3_FX_TRIANGLE + 4, bad);
        Md3ParseStatus st;
        Md3Model* m = md3_parse(b.data(), b.size(), &st);
        ASSERT_NE(m, nullptr) << st.reason;
        // Only the middle corner was changed. The first and last keep 0 and 2, which shows that
        // the bad index alone is replaced and not the whole triangle.
        EXPECT_EQ(m->surfaces[0].triangles[0].index[0], 0);
        EXPECT_EQ(m->surfaces[0].triangles[0].index[1], 0) << bad;
        EXPECT_EQ(m->surfaces[0].triangles[0].index[2], 2);
        md3_model_destroy(m);
    }
}

// Surfaces that all claim the same bytes: what the model holds must stay within a small multiple
// of the file, whether such a file is refused or taken.
TEST(HostileMd3, SurfacesSharingTheirBytesCannotMultiplyTheFile) {
    const uint32_t size = 1u << 20;
    const Bytes b = md3_aliased_surfaces(60, size);
    Md3ParseStatus st;
    Md3Model* m = md3_parse(b.data(), b.size(), &st);
    if (m) {
        // The bound is 8 MiB for a 1 MiB file. Giving each of the 60 surfaces its own copy of the
        // whole file would take 60 MiB.
        EXPECT_LE(md3_model_bytes(m), 8ull * size);
    }
    md3_model_destroy(m);
}

// ---- images ---------------------------------------------------------------------------------

TEST(HostileImages, SizesAboveTheAllocationLimitAreRefusedAtOnce) {
    {
        Bytes b = pcx_fixture();
        // These are the largest column and row, both inclusive, so 65535 means 65536 pixels a
        // side. At three bytes a pixel that is 12 GiB.
        put_u16(b, 8, 65535);
        put_u16(b, 10, 65535);
        // Left uninitialised on purpose of the check below: pcx_decode has to set rgb itself even
        // when it refuses, since callers free or test the pointer afterwards.
        PcxImage image;
        EXPECT_EQ(pcx_decode(b.data(), b.size(), &image), PCX_NO_MEMORY);
        EXPECT_EQ(image.rgb, nullptr);
    }
    {
        Bytes b = tga_fixture();
        put_u16(b, 12, 65535);
        put_u16(b, 14, 65535);
        TgaImage image;
        EXPECT_EQ(tga_decode(b.data(), b.size(), &image), static_cast<uint32_t>(TGA_NO_MEMORY));
        EXPECT_EQ(image.rgba, nullptr);
        // The size read from the header is still reported on this refusal, although no pixels are
        // handed over.
        EXPECT_EQ(image.width, 65535);
    }
    {
        Bytes b = jpg_scan_bomb(65500, 65500, 0);
        JpgImage image;
        EXPECT_EQ(jpg_decode(b.data(), b.size(), &image), JPG_NO_MEMORY);
        EXPECT_EQ(image.rgb, nullptr);
        EXPECT_EQ(image.width, 65500);
    }
    // A bitmap's pixels come from the file, so a large header is only ever a short file.
    for (int32_t width : {INT32_MAX, 65536 * 256}) {
        // A width and height of 65536 * 256 = 2^24 multiply to 2^48, whose low 32 bits are all
        // zero, so a 32-bit size would come out as 0 and seem to fit. The field at 34 is the
        // header's own pixel data size; 0 leaves the width and height to say how much is needed.
        Bytes b = bmp_fixture();
        put_s32(b, 18, width);
        put_s32(b, 22, width);
        put_s32(b, 34, 0);
        BmpImage image;
        EXPECT_EQ(bmp_decode(b.data(), b.size(), &image), BMP_SHORT_PIXELS) << width;
        EXPECT_EQ(image.bgr, nullptr);
    }
}

TEST(HostileImages, EmptyAndNegativeSizesHandNothingOver) {
    {
        Bytes b = tga_fixture(2, 0);
        TgaImage image;
        ASSERT_EQ(tga_decode(b.data(), b.size(), &image), static_cast<uint32_t>(TGA_EMPTY));
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.rgba, nullptr);
    }
    // INT32_MIN has no positive counterpart in 32 bits, so taking its absolute value to handle a
    // bottom-up or top-down bitmap would overflow. It is tried on both sides.
    const int32_t sizes[][2] = {{2, 0}, {0, 2}, {-2, 2}, {INT32_MIN, 1}, {1, INT32_MIN}};
    for (const auto& size : sizes) {
        Bytes b = bmp_fixture();
        put_s32(b, 18, size[0]);
        put_s32(b, 22, size[1]);
        BmpImage image;
        const BmpStatus status = bmp_decode(b.data(), b.size(), &image);
        // Either status will do, because what matters is that no picture is handed over for such a
        // size.
        EXPECT_TRUE(status == BMP_EMPTY || status == BMP_SHORT_PIXELS) << size[0] << " x " << size[1];
        EXPECT_EQ(image.bgr, nullptr);
    }
}

TEST(HostileImages, BitmapOffsetsOutsideTheFileAreRefused) {
    // The file header and the usual info header take 14 + 40 = 54 bytes, so 26 and 53 would place
    // the pixels inside the headers. 1 << 20 is past the end of the file, and -1 is the largest
    // offset if the field is read as unsigned.
    for (int32_t offset : {26, 53, 1 << 20, -1}) {
        Bytes b = bmp_fixture();
        put_s32(b, 10, offset);
        BmpImage image;
        EXPECT_EQ(bmp_decode(b.data(), b.size(), &image), BMP_BAD_HEADER) << offset;
        EXPECT_EQ(image.bgr, nullptr);
    }
}

// Rows padded to 65535 bytes in a file of a few hundred: the padding runs on past the end of the
// file, where every byte reads as 255. Once the file is used up the decoder fills the rest of the
// image with palette entry 255 at once instead of decoding 4G bytes of padding (the fuzzers'
// timeouts watch the speed; here the picture it gives is checked).
TEST(HostileImages, PcxPaddingPastTheEndFillsWithTheLastPaletteEntry) {
    Bytes b = pcx_fixture(1, 1);
    put_u16(b, 10, 65535);
    // Bytes per row: one pixel is wanted and the other 65534 are padding. Over 65536 rows that
    // makes almost 4 GiB of row data to walk.
    put_u16(b, 66, 65535);
    b[b.size() - 3] = 7; // palette entry 255: 7, 8, 9
    b[b.size() - 2] = 8;
    b[b.size() - 1] = 9;
    PcxImage image = {};
    ASSERT_EQ(pcx_decode(b.data(), b.size(), &image), PCX_OK);
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 65536);
    // The last of 65536 one-pixel rows starts at byte 196605. It lies far beyond the data in the
    // file, so its colour can only come from the fill.
    const uint8_t* last = image.rgb + 3 * (65536 - 1);
    EXPECT_EQ(last[0], 7);
    EXPECT_EQ(last[1], 8);
    EXPECT_EQ(last[2], 9);
    mem_free(image.rgb);
}

TEST(HostileImages, RunLengthPacketsPastTheLastRowAreNotRead) {
    Bytes b = tga_fixture(2, 2);
    // Type 10 is run-length coded true colour. Cutting the file to its 18-byte header then drops
    // the fixture's uncompressed pixels, so the packets start right after the header.
    put_u8(b, 2, 10);
    b.resize(18);
    for (int i = 0; i < 1000; i++) { // each packet claims 128 pixels of a 4-pixel image
        // The high bit marks a run and the low seven bits hold the length less one: 127 + 1 = 128
        // pixels. The first packet alone covers the 4-pixel image.
        b.push_back(0xFF);
        b.push_back(1);
        b.push_back(2);
        b.push_back(3);
    }
    TgaImage image;
    ASSERT_EQ(tga_decode(b.data(), b.size(), &image), static_cast<uint32_t>(TGA_OK));
    // TGA stores blue, green, red, so the bytes 1, 2, 3 come out with red 3 first. Byte 15 is the
    // alpha of the fourth pixel, 4 * 4 - 1, which must be opaque as the packets carry no alpha.
    EXPECT_EQ(image.rgba[0], 3);
    EXPECT_EQ(image.rgba[15], 255);
    mem_free(image.rgba);
}

// Every scan walks the whole image again, so the number of scans multiplies the decoding time; no
// encoder writes more than a few dozen, and a file with thousands is refused.
TEST(HostileImages, JpegWithThousandsOfScansIsRefused) {
    // A file with only eight scans from the same generator has to decode, which shows that the
    // refusal below is due to the number of scans and not to how the file is built.
    const Bytes few = jpg_scan_bomb(64, 64, 8);
    JpgImage image;
    ASSERT_EQ(jpg_decode(few.data(), few.size(), &image), JPG_OK);
    mem_free(image.rgb);

    // 20000 passes over 512 * 512 pixels would be about 5.2 billion pixel visits.
    const Bytes many = jpg_scan_bomb(512, 512, 20000);
    JpgStatus status = JPG_OK;
    status = jpg_decode(many.data(), many.size(), &image);
    EXPECT_EQ(status, JPG_BAD_DATA);
    // image still holds the pointer freed after the first decode, so this passes only if
    // jpg_decode clears rgb when it refuses. The mem_free that follows depends on that too.
    EXPECT_EQ(image.rgb, nullptr);
    mem_free(image.rgb);
}

// ---- .skin text -----------------------------------------------------------------------------

TEST(HostileSkin, WordsOfAnyLengthAndUnendedTextsStayInsideTheirWord) {
    std::string long_word(1 << 20, 'x');
    long_word += ",a.tga";
    // The last word has a zero byte in its middle, hence the explicit length of 11; without it the
    // string would stop after "me". Words are ranges between two pointers, not C strings.
    const std::string words[] = {long_word, "\"mesh,a.tga", "mesh,\"a.tga", "//", "mesh//,a.tga", "\"\"", "m,\"x/y.tga\"",
                                 std::string("me\0sh,a.tga", 11)};
    for (const std::string& w : words) {
        SkinEntry e;
        const char* start = w.data();
        const char* end = start + w.size();
        // Refusing a word is a fine outcome. The checks below apply only to entries that are
        // accepted.
        if (!skin_parse_entry(start, end, &e)) continue;
        EXPECT_GE(e.image_name.start, start);
        EXPECT_LE(e.image_name.start + e.image_name.length, end);
        const SkinText file = skin_image_file_name(e.image_name);
        // The file name must have lost its folders, as for the quoted "x/y.tga".
        EXPECT_EQ(std::string(file.start, file.length).find('/'), std::string::npos);
    }
}

// ---- an allocation failing at every step -----------------------------------------------------

// Makes allocation n fail for n = 1, 2, ... until `attempt` succeeds; every failed attempt must
// say it ran out of memory and give back every block it took.
void walk_allocation_failures(const char* what, const std::function<bool(bool* out_of_memory)>& attempt) {
    SCOPED_TRACE(what);
    int failures = 0;
    // A reader that makes three allocations fails at n = 1, 2 and 3 and succeeds at n = 4, when
    // the planned failure is never reached. The limit of 200 keeps a reader that never succeeds
    // from looping for ever; one that makes more allocations than that needs a higher limit.
    for (uint64_t n = 1; n < 200; n++) {
        // Counted afresh for each attempt, so blocks left by one are not blamed on the next.
        const uint64_t blocks = mem_live_blocks();
        mem_fail_nth(n);
        bool out_of_memory = false;
        const bool ok = attempt(&out_of_memory);
        // Turned off before anything else runs: after a successful attempt the planned failure is
        // still pending and would hit some later, unrelated allocation.
        mem_fail_nth(0);
        // Also holds for the attempt that succeeds, so each callback must release its result
        // before it returns.
        EXPECT_EQ(mem_live_blocks(), blocks) << "allocation " << n << " failed and blocks were left";
        if (ok) {
            // Succeeding at n = 1 means that no allocation went through the counter, and the walk
            // would have tested nothing.
            EXPECT_GT(failures, 0) << "no allocation was made";
            return;
        }
        EXPECT_TRUE(out_of_memory) << "allocation " << n << " failed for another reason";
        failures++;
    }
    ADD_FAILURE() << "never succeeded";
}

TEST(HostileAllocation, EveryReaderFailsCleanlyWhateverAllocationFails) {
    const Bytes md2 = md2_fixture(), mdl = mdl_fixture(), md3 = md3_fixture(), pcx = pcx_fixture(), tga = tga_fixture(),
                bmp = bmp_fixture(), jpg = read_sample("skin_test.jpg");
    // An empty buffer would be refused for its content, not for lack of memory, and the walk below
    // would fail with a misleading message.
    ASSERT_FALSE(jpg.empty());
    walk_allocation_failures("md2", [&](bool* oom) {
        Md2Model m;
        Md2ParseResult r;
        const bool ok = md2_parse(md2.data(), md2.size(), &m, &r);
        *oom = r.no_memory;
        md2_release(&m);
        return ok;
    });
    // A skin whose pixels cannot be had is kept without them and loading goes on.
    bool skin_without_pixels = false;
    walk_allocation_failures("mdl", [&](bool* oom) {
        MdlModel m;
        MdlParseResult r;
        bool ok = mdl_parse(mdl.data(), mdl.size(), &m, &r);
        *oom = r.no_memory;
        // The parser reports success here, but the attempt is turned into a failure so that the
        // walk goes on to the allocations after the pixels. The frame count shows that the rest of
        // the model was still loaded.
        if (ok && !m.skins[0].pixels) {
            skin_without_pixels = true;
            EXPECT_EQ(m.frame_count, 1);
            *oom = true;
            ok = false;
        }
        mdl_release(&m);
        return ok;
    });
    // Makes sure that some n really hit the pixel allocation, so the branch above was exercised.
    EXPECT_TRUE(skin_without_pixels);
    // Md3ParseStatus is read through its text here, so this walk depends on the words "cannot be
    // allocated" staying in the parser's message.
    walk_allocation_failures("md3", [&](bool* oom) {
        Md3ParseStatus st;
        Md3Model* m = md3_parse(md3.data(), md3.size(), &st);
        *oom = std::string(st.reason).find("cannot be allocated") != std::string::npos;
        md3_model_destroy(m);
        return m != nullptr;
    });
    walk_allocation_failures("pcx", [&](bool* oom) {
        PcxImage image;
        const PcxStatus s = pcx_decode(pcx.data(), pcx.size(), &image);
        *oom = s == PCX_NO_MEMORY && image.rgb == nullptr;
        // Called on failures as well, so the decoder must leave either null or a block that the
        // caller now owns.
        mem_free(image.rgb);
        return s == PCX_OK;
    });
    walk_allocation_failures("tga", [&](bool* oom) {
        TgaImage image;
        const uint32_t s = tga_decode(tga.data(), tga.size(), &image);
        *oom = s == TGA_NO_MEMORY && image.rgba == nullptr;
        mem_free(image.rgba);
        return s == TGA_OK;
    });
    walk_allocation_failures("bmp", [&](bool* oom) {
        BmpImage image;
        const BmpStatus s = bmp_decode(bmp.data(), bmp.size(), &image);
        *oom = s == BMP_NO_MEMORY && image.bgr == nullptr;
        mem_free(image.bgr);
        return s == BMP_OK;
    });
    // Setting up the decoder can be the step that runs out, so JPG_INIT_FAILED counts as out of
    // memory alongside JPG_NO_MEMORY.
    walk_allocation_failures("jpg", [&](bool* oom) {
        JpgImage image;
        const JpgStatus s = jpg_decode(jpg.data(), jpg.size(), &image);
        *oom = (s == JPG_NO_MEMORY || s == JPG_INIT_FAILED) && image.rgb == nullptr;
        mem_free(image.rgb);
        return s == JPG_OK;
    });
}

// The files the fuzz targets have turned up, each through its own decoder: none may crash,
// overrun or leak, whatever the verdict.
TEST(HostileRegress, EveryFileTheFuzzersFoundDecodesSafely) {
    const std::filesystem::path root = std::filesystem::path(SORVA_SOURCE_DIR) / "fuzz" / "regress";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no regression files";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // The name of the folder holding the file picks the decoder: a file in regress/md2 goes to
        // md2_parse. A file placed directly in regress gets the format "regress" and fails the
        // test.
        const std::string format = entry.path().parent_path().filename().string();
        FileData f;
        ASSERT_EQ(file_read_all(entry.path().c_str(), &f), FILE_READ_OK);
        SCOPED_TRACE(entry.path().string());
        files++;
        if (format == "md2") {
            Md2Model m;
            Md2ParseResult r;
            // The verdict is ignored, since a regression file may be either valid or refused. What
            // counts is that parsing and releasing both get through.
            md2_parse(f.data, f.size, &m, &r);
            md2_release(&m);
        } else if (format == "mdl") {
            MdlModel m;
            MdlParseResult r;
            mdl_parse(f.data, f.size, &m, &r);
            mdl_release(&m);
        } else if (format == "md3") {
            Md3ParseStatus st;
            md3_model_destroy(md3_parse(f.data, f.size, &st));
        } else if (format == "pcx") {
            PcxImage image;
            pcx_decode(f.data, f.size, &image);
            mem_free(image.rgb);
        } else if (format == "tga") {
            TgaImage image;
            tga_decode(f.data, f.size, &image);
            mem_free(image.rgba);
        } else if (format == "bmp") {
            BmpImage image;
            bmp_decode(f.data, f.size, &image);
            mem_free(image.bgr);
        } else if (format == "jpg") {
            JpgImage image;
            jpg_decode(f.data, f.size, &image);
            mem_free(image.rgb);
        } else if (format == "archive") {
            // Found by the archive target: the chooser's listing of the file as it is.
            archive_dir_list_file(f.data, f.size, [](void*, const char*, bool) {}, nullptr);
        } else if (format == "skin") {
            // The text has no terminator, so end is the only thing that stops the word loop.
            // skin_next_word moves pos forward until it finds no more words.
            const char* pos = reinterpret_cast<const char*>(f.data);
            const char* end = pos + f.size;
            SkinWord w;
            SkinEntry e;
            while (skin_next_word(&pos, end, &w)) skin_parse_entry(w.start, w.end, &e);
        } else {
            // A new fuzz target's folder needs its own branch above, or its files fail here
            // instead of being passed over in silence.
            ADD_FAILURE() << "no decoder for folder " << format;
        }
        file_data_free(&f);
    }
    // A missing folder skips the test, but one that exists and holds no files is a failure.
    EXPECT_GT(files, 0);
}
