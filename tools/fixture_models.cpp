// The model writers behind every generated model file.
#include "tools/fixture_models.h"

#include <cstring>

#include "formats/md2_parse.h"
#include "formats/md3_parse.h"
#include "formats/mdl_parse.h"
#include "tools/fixture_bytes.h"

// Builds whole MD2, MDL and MD3 model files in memory from descriptions of their content. MD2 and
// MD3 start with zeroed offset fields; as each block is appended, its offset is set from the size
// reached so far. MDL has no offsets, so the order of writing alone places each part. Most header
// counts come from the lists themselves, but MD2 and MDL take their vertex count as a number of
// its own. For MD3, fixture_md3_from_counts can first expand bare counts into a full description.
// Descriptions are not checked: one that contradicts itself gives a file that does too.
uint32_t fixture_float_bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

std::vector<uint8_t> fixture_md2(const FixtureMd2& m) {
    std::vector<uint8_t> b(MD2_HEADER_SIZE, 0);
    std::memcpy(b.data(), MD2_IDENT, 4);
    fixture_set32(b, 4, static_cast<uint32_t>(m.version));
    fixture_set32(b, 8, static_cast<uint32_t>(m.skin_width));
    fixture_set32(b, 12, static_cast<uint32_t>(m.skin_height));
    // The distance from one frame to the next; it has to agree with what the frame loop below
    // writes, padding included.
    fixture_set32(b, 16, static_cast<uint32_t>(MD2_FRAME_HEADER_SIZE + 4 * m.num_vertices + m.frame_padding));
    fixture_set32(b, 20, static_cast<uint32_t>(m.skins.size()));
    fixture_set32(b, 24, static_cast<uint32_t>(m.num_vertices));
    fixture_set32(b, 28, static_cast<uint32_t>(m.st.size()));
    fixture_set32(b, 32, static_cast<uint32_t>(m.tris.size()));
    fixture_set32(b, 36, static_cast<uint32_t>(m.glcmds.size()));
    fixture_set32(b, 40, static_cast<uint32_t>(m.frames.size()));
    // Each offset is taken just before its block is appended, so it points at the block's first
    // byte. An empty block shares its offset with the next one.
    fixture_set32(b, 44, static_cast<uint32_t>(b.size()));
    for (const std::string& s : m.skins) fixture_put_name(b, s, MD2_SKIN_NAME_SIZE);
    fixture_set32(b, 48, static_cast<uint32_t>(b.size()));
    for (auto [s, t] : m.st) {
        fixture_put16(b, static_cast<uint16_t>(s));
        fixture_put16(b, static_cast<uint16_t>(t));
    }
    fixture_set32(b, 52, static_cast<uint32_t>(b.size()));
    for (const auto& t : m.tris)
        for (int16_t v : t) fixture_put16(b, static_cast<uint16_t>(v));
    fixture_set32(b, 56, static_cast<uint32_t>(b.size()));
    for (const FixtureMd2Frame& f : m.frames) {
        for (float v : f.scale) fixture_putf(b, v);
        for (float v : f.translate) fixture_putf(b, v);
        fixture_put_name(b, f.name, 16);
        // The header's vertex count decides, not the list: missing vertices are filled with
        // default ones and surplus ones dropped, which keeps every frame at the declared size.
        for (int32_t i = 0; i < m.num_vertices; i++) {
            const FixtureMd2Vertex v =
                i < static_cast<int32_t>(f.vertices.size()) ? f.vertices[static_cast<size_t>(i)] : FixtureMd2Vertex{};
            b.insert(b.end(), {v.x, v.y, v.z, v.normal});
        }
        // Filled with a nonzero byte, so a reader that ignores the frame size meets 0xEE rather
        // than zeros.
        b.resize(b.size() + static_cast<size_t>(m.frame_padding), 0xEE);
    }
    fixture_set32(b, 60, static_cast<uint32_t>(b.size()));
    for (uint32_t w : m.glcmds) fixture_put32(b, w);
    // The end offset, equal to the length of the file.
    fixture_set32(b, 64, static_cast<uint32_t>(b.size()));
    return b;
}

// Writes header, skins, texture coordinates, triangles and frames in that order. A reader finds
// each part by adding up the sizes before it, so an extra or missing field shifts everything after
// it.
std::vector<uint8_t> fixture_mdl(const FixtureMdl& m) {
    std::vector<uint8_t> b(MDL_IDENT, MDL_IDENT + 4);
    fixture_put32(b, static_cast<uint32_t>(m.version));
    for (float f : m.scale) fixture_putf(b, f);
    for (float f : m.translate) fixture_putf(b, f);
    fixture_putf(b, m.bounding_radius);
    for (float f : m.eye_position) fixture_putf(b, f);
    // Counts entries, with a group as one however many pictures it holds; the frame count below
    // works the same way.
    fixture_put32(b, static_cast<uint32_t>(m.skins.size()));
    fixture_put32(b, static_cast<uint32_t>(m.skin_width));
    fixture_put32(b, static_cast<uint32_t>(m.skin_height));
    fixture_put32(b, static_cast<uint32_t>(m.num_verts));
    fixture_put32(b, static_cast<uint32_t>(m.tris.size()));
    fixture_put32(b, static_cast<uint32_t>(m.frames.size()));
    fixture_put32(b, static_cast<uint32_t>(m.sync_type));
    fixture_put32(b, static_cast<uint32_t>(m.flags));
    fixture_putf(b, m.size);
    for (const FixtureMdlSkin& skin : m.skins) {
        fixture_put32(b, static_cast<uint32_t>(skin.group));
        // Only a group carries a picture count and intervals, all of them ahead of the first
        // picture. A plain skin's pixels follow its zero directly, and with no count in the file
        // it should hold exactly one picture.
        if (skin.group != 0) {
            fixture_put32(b, static_cast<uint32_t>(skin.pictures.size()));
            for (float f : skin.intervals) fixture_putf(b, f);
        }
        for (const auto& p : skin.pictures) b.insert(b.end(), p.begin(), p.end());
    }
    for (const auto& e : m.st)
        for (int32_t v : e) fixture_put32(b, static_cast<uint32_t>(v));
    for (const auto& t : m.tris)
        for (int32_t v : t) fixture_put32(b, static_cast<uint32_t>(v));
    for (const FixtureMdlFrame& e : m.frames) {
        fixture_put32(b, e.group ? 1 : 0);
        // A group adds its frame count, its overall bounds and its intervals before the frames. A
        // plain entry has no count, so it should hold exactly one frame.
        if (e.group) {
            fixture_put32(b, static_cast<uint32_t>(e.frames.size()));
            b.insert(b.end(), e.min, e.min + 4);
            b.insert(b.end(), e.max, e.max + 4);
            for (float f : e.intervals) fixture_putf(b, f);
        }
        for (const FixtureMdlSimpleFrame& f : e.frames) {
            b.insert(b.end(), f.min, f.min + 4);
            b.insert(b.end(), f.max, f.max + 4);
            fixture_put_name(b, f.name, 16);
            // As in MD2, the declared count rules: short lists are filled up with default vertices
            // and long ones cut.
            for (int32_t i = 0; i < m.num_verts; i++) {
                const FixtureMd2Vertex v =
                    i < static_cast<int32_t>(f.vertices.size()) ? f.vertices[static_cast<size_t>(i)] : FixtureMd2Vertex{};
                b.insert(b.end(), {v.x, v.y, v.z, v.normal});
            }
        }
    }
    return b;
}

// The header fields that hold a block's offset: the file's from byte 92, a surface's from 88.
static size_t md3_offset_field(FixtureMd3Block block) { return 92 + 4 * static_cast<size_t>(block); }
static size_t md3_surface_offset_field(FixtureMd3SurfaceBlock block) {
    // Indexed by the enum's value, so the order here has to follow the enum's.
    static const size_t field[] = {88, 92, 96, 100}; // triangles, shaders, st, vertices
    return field[block];
}

// Appends one surface with its header. Its offsets count from the surface's own first byte, not
// from the file's, hence the subtraction of start throughout.
static void md3_put_surface(std::vector<uint8_t>& b, const FixtureMd3& m, const FixtureMd3Surface& s) {
    const size_t start = b.size();
    fixture_put_name(b, "IDP3", 4);
    fixture_put_name(b, s.name, MD3_NAME_LENGTH);
    fixture_put32(b, 0); // flags
    fixture_put32(b, static_cast<uint32_t>(s.frames.size()));
    fixture_put32(b, static_cast<uint32_t>(s.shaders.size()));
    // The vertex count comes from the texture coordinates, two floats each: 8 floats mean 4
    // vertices. Every frame's vertex list should have that length.
    fixture_put32(b, static_cast<uint32_t>(s.st.size() / 2));
    fixture_put32(b, static_cast<uint32_t>(s.triangles.size() / 3));
    // Room for the four block offsets and the end offset, at bytes 88 to 104 of the surface,
    // filled in below.
    for (int i = 0; i < 5; i++) fixture_put32(b, 0);
    // The order list decides where each block lies in the surface. A block left out of it is not
    // written and keeps offset 0, though its count stays in the header.
    for (FixtureMd3SurfaceBlock block : m.surface_order) {
        fixture_set32(b, start + md3_surface_offset_field(block), static_cast<uint32_t>(b.size() - start));
        switch (block) {
        case FIXTURE_MD3_TRIANGLES:
            for (int32_t i : s.triangles) fixture_put32(b, static_cast<uint32_t>(i));
            break;
        case FIXTURE_MD3_SHADERS:
            for (const FixtureMd3Shader& shader : s.shaders) {
                fixture_put_name(b, shader.name, MD3_NAME_LENGTH);
                fixture_put32(b, static_cast<uint32_t>(shader.index));
            }
            break;
        case FIXTURE_MD3_ST:
            for (float v : s.st) fixture_putf(b, v);
            break;
        case FIXTURE_MD3_VERTICES:
            for (const std::vector<FixtureMd3Vertex>& frame : s.frames)
                for (const FixtureMd3Vertex& v : frame) {
                    fixture_put16(b, static_cast<uint16_t>(v.x));
                    fixture_put16(b, static_cast<uint16_t>(v.y));
                    fixture_put16(b, static_cast<uint16_t>(v.z));
                    fixture_put16(b, v.normal);
                }
            break;
        }
    }
    // Surfaces lie back to back, so this is also the distance a reader steps to reach the next
    // one.
    fixture_set32(b, start + 104, static_cast<uint32_t>(b.size() - start)); // ofs_end
}

std::vector<uint8_t> fixture_md3(const FixtureMd3& m) {
    std::vector<uint8_t> b;
    fixture_put_name(b, "IDP3", 4);
    fixture_put32(b, static_cast<uint32_t>(m.version));
    fixture_put_name(b, m.name, MD3_NAME_LENGTH);
    fixture_put32(b, 0); // flags
    fixture_put32(b, static_cast<uint32_t>(m.frames.size()));
    // Tags per frame, taken from the first frame's list; the other frames should have as many, as
    // the file holds a single count.
    fixture_put32(b, static_cast<uint32_t>(m.tags.empty() ? 0 : m.tags[0].size()));
    fixture_put32(b, static_cast<uint32_t>(m.surfaces.size()));
    fixture_put32(b, 0); // skins
    // Room for the offsets of frames, tags and surfaces and for the end, at bytes 92 to 104. As
    // within a surface, a block missing from the order keeps 0.
    for (int i = 0; i < 4; i++) fixture_put32(b, 0);
    for (FixtureMd3Block block : m.order) {
        fixture_set32(b, md3_offset_field(block), static_cast<uint32_t>(b.size()));
        switch (block) {
        case FIXTURE_MD3_FRAMES:
            for (const FixtureMd3Frame& f : m.frames) {
                for (float v : f.min) fixture_putf(b, v);
                for (float v : f.max) fixture_putf(b, v);
                for (float v : f.origin) fixture_putf(b, v);
                fixture_putf(b, f.radius);
                fixture_put_name(b, f.name, MD3_FRAME_NAME_LENGTH);
            }
            break;
        case FIXTURE_MD3_TAGS:
            for (const std::vector<FixtureMd3Tag>& frame_tags : m.tags)
                for (const FixtureMd3Tag& t : frame_tags) {
                    fixture_put_name(b, t.name, MD3_NAME_LENGTH);
                    for (float v : t.origin) fixture_putf(b, v);
                    for (const auto& axis : t.axis)
                        for (float v : axis) fixture_putf(b, v);
                }
            break;
        case FIXTURE_MD3_SURFACES:
            for (const FixtureMd3Surface& s : m.surfaces) md3_put_surface(b, m, s);
            break;
        }
    }
    fixture_set32(b, 104, static_cast<uint32_t>(b.size())); // ofs_end
    return b;
}

// Fills in placeholder geometry that agrees with the counts. The lists get the wanted lengths,
// from which the writer then derives the header's numbers again.
FixtureMd3 fixture_md3_from_counts(const FixtureMd3Counted& c) {
    FixtureMd3 m;
    m.version = c.version;
    m.name = c.filename;
    for (int32_t f = 0; f < c.frames; f++) {
        FixtureMd3Frame frame;
        for (int k = 0; k < 3; k++) {
            frame.min[k] = -1.0f;
            frame.max[k] = 1.0f;
        }
        // The square root of 3, the distance from the centre of the -1 to 1 box to its corners.
        frame.radius = 1.7320508f;
        frame.name = "frame" + std::to_string(f);
        m.frames.push_back(frame);
        // Tags given per frame win over the shared list, and then there must be a list for each
        // frame, as f indexes them directly.
        m.tags.push_back(c.tag_frames.empty() ? c.tags : c.tag_frames[static_cast<size_t>(f)]);
    }
    // Without frames the header still counts the tags, as a file can.
    if (c.frames <= 0 && !c.tags.empty()) m.tags.push_back(c.tags);
    for (const FixtureMd3CountedSurface& cs : c.surfaces) {
        FixtureMd3Surface s;
        s.name = cs.name;
        for (size_t i = 0; i < cs.shaders.size(); i++) s.shaders.push_back({cs.shaders[i], static_cast<int32_t>(i)});
        // Triangle i uses vertices i, i + 1 and i + 2, wrapping round: with 4 vertices, triangle 3
        // is 3, 0, 1. Without vertices the indices are 0, which avoids a division by zero.
        for (int32_t i = 0; i < cs.tris; i++)
            for (int32_t k = 0; k < 3; k++) s.triangles.push_back(cs.verts ? (i + k) % cs.verts : 0);
        // Two floats per vertex, since the writer gets its vertex count from this length. A
        // negative count is taken as 0.
        s.st.assign(2 * static_cast<size_t>(cs.verts > 0 ? cs.verts : 0), 0.0f);
        for (int32_t f = 0; f < cs.frames; f++)
            s.frames.push_back(std::vector<FixtureMd3Vertex>(static_cast<size_t>(cs.verts > 0 ? cs.verts : 0), {0, 0, 0, 0}));
        m.surfaces.push_back(s);
    }
    return m;
}

std::vector<uint8_t> fixture_md3(const FixtureMd3Counted& model) { return fixture_md3(fixture_md3_from_counts(model)); }
