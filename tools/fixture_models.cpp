// The model writers behind every generated model file.
#include "tools/fixture_models.h"

#include <cstring>

#include "formats/md2_parse.h"
#include "formats/md3_parse.h"
#include "formats/mdl_parse.h"
#include "tools/fixture_bytes.h"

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
    fixture_set32(b, 16, static_cast<uint32_t>(MD2_FRAME_HEADER_SIZE + 4 * m.num_vertices + m.frame_padding));
    fixture_set32(b, 20, static_cast<uint32_t>(m.skins.size()));
    fixture_set32(b, 24, static_cast<uint32_t>(m.num_vertices));
    fixture_set32(b, 28, static_cast<uint32_t>(m.st.size()));
    fixture_set32(b, 32, static_cast<uint32_t>(m.tris.size()));
    fixture_set32(b, 36, static_cast<uint32_t>(m.glcmds.size()));
    fixture_set32(b, 40, static_cast<uint32_t>(m.frames.size()));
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
        for (int32_t i = 0; i < m.num_vertices; i++) {
            const FixtureMd2Vertex v =
                i < static_cast<int32_t>(f.vertices.size()) ? f.vertices[static_cast<size_t>(i)] : FixtureMd2Vertex{};
            b.insert(b.end(), {v.x, v.y, v.z, v.normal});
        }
        b.resize(b.size() + static_cast<size_t>(m.frame_padding), 0xEE);
    }
    fixture_set32(b, 60, static_cast<uint32_t>(b.size()));
    for (uint32_t w : m.glcmds) fixture_put32(b, w);
    fixture_set32(b, 64, static_cast<uint32_t>(b.size()));
    return b;
}

std::vector<uint8_t> fixture_mdl(const FixtureMdl& m) {
    std::vector<uint8_t> b(MDL_IDENT, MDL_IDENT + 4);
    fixture_put32(b, static_cast<uint32_t>(m.version));
    for (float f : m.scale) fixture_putf(b, f);
    for (float f : m.translate) fixture_putf(b, f);
    fixture_putf(b, m.bounding_radius);
    for (float f : m.eye_position) fixture_putf(b, f);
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
            for (int32_t i = 0; i < m.num_verts; i++) {
                const FixtureMd2Vertex v =
                    i < static_cast<int32_t>(f.vertices.size()) ? f.vertices[static_cast<size_t>(i)] : FixtureMd2Vertex{};
                b.insert(b.end(), {v.x, v.y, v.z, v.normal});
            }
        }
    }
    return b;
}

std::vector<uint8_t> fixture_md3(const FixtureMd3& m) {
    std::vector<uint8_t> b;
    fixture_put_name(b, "IDP3", 4);
    fixture_put32(b, static_cast<uint32_t>(m.version));
    fixture_put_name(b, m.filename, MD3_NAME_LENGTH);
    fixture_put32(b, 0);
    const size_t tags = m.tag_frames.empty() ? m.tags.size() : m.tag_frames[0].size();
    for (size_t v : {static_cast<size_t>(m.frames), tags, m.surfaces.size(), size_t{0}})
        fixture_put32(b, static_cast<uint32_t>(v));
    b.resize(MD3_HEADER_SIZE, 0);
    fixture_set32(b, 92, static_cast<uint32_t>(b.size()));
    for (int32_t f = 0; f < m.frames; f++) {
        for (float v : {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.7320508f}) fixture_putf(b, v);
        fixture_put_name(b, "frame" + std::to_string(f), MD3_FRAME_NAME_LENGTH);
    }
    fixture_set32(b, 96, static_cast<uint32_t>(b.size()));
    for (int32_t f = 0; f < m.frames; f++)
        for (const FixtureMd3Tag& t : m.tag_frames.empty() ? m.tags : m.tag_frames[static_cast<size_t>(f)]) {
            fixture_put_name(b, t.name, MD3_NAME_LENGTH);
            for (float v : t.origin) fixture_putf(b, v);
            for (const auto& axis : t.axis)
                for (float v : axis) fixture_putf(b, v);
        }
    fixture_set32(b, 100, static_cast<uint32_t>(b.size()));
    for (const FixtureMd3Surface& s : m.surfaces) {
        const size_t start = b.size();
        fixture_put_name(b, "IDP3", 4);
        fixture_put_name(b, s.name, MD3_NAME_LENGTH);
        fixture_put32(b, 0);
        for (int32_t v : {s.frames, static_cast<int32_t>(s.shaders.size()), s.verts, s.tris})
            fixture_put32(b, static_cast<uint32_t>(v));
        b.resize(start + MD3_SURFACE_HEADER_SIZE, 0);
        fixture_set32(b, start + 88, static_cast<uint32_t>(b.size() - start));
        for (int32_t i = 0; i < s.tris; i++)
            for (int32_t k = 0; k < 3; k++) fixture_put32(b, static_cast<uint32_t>(s.verts ? (i + k) % s.verts : 0));
        fixture_set32(b, start + 92, static_cast<uint32_t>(b.size() - start));
        for (size_t i = 0; i < s.shaders.size(); i++) {
            fixture_put_name(b, s.shaders[i], MD3_NAME_LENGTH);
            fixture_put32(b, static_cast<uint32_t>(i));
        }
        fixture_set32(b, start + 96, static_cast<uint32_t>(b.size() - start));
        b.resize(b.size() + MD3_TEX_COORD_SIZE * static_cast<size_t>(s.verts), 0);
        fixture_set32(b, start + 100, static_cast<uint32_t>(b.size() - start));
        b.resize(b.size() + MD3_VERTEX_SIZE * static_cast<size_t>(s.verts) * static_cast<size_t>(s.frames), 0);
        fixture_set32(b, start + 104, static_cast<uint32_t>(b.size() - start));
    }
    fixture_set32(b, 104, static_cast<uint32_t>(b.size()));
    return b;
}
