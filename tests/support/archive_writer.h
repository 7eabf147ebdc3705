// Zip (.pk3, .zip) and Quake PACK (.pak) files written by the tests, the fuzz seeds and the
// benchmarks: stored members, a deflated run of zeros for size limits, and sizes that lie.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace archive_writer {

inline uint32_t crc32(const uint8_t* data, size_t size) {
    static uint32_t table[256];
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A raw deflate stream (fixed Huffman codes) that inflates to `size` zero bytes: one literal,
// then matches of 258 at distance 1, then the shorter rest as literals.
inline std::vector<uint8_t> deflate_zeros(uint64_t size) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    auto put_bits = [&](uint32_t value, int n) { // LSB first
        for (int i = 0; i < n; i++) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    auto put_code = [&](uint32_t code, int n) { // Huffman codes go MSB first
        for (int i = n - 1; i >= 0; i--) put_bits((code >> i) & 1u, 1);
    };
    put_bits(1, 1); // final block
    put_bits(1, 2); // fixed codes
    uint64_t done = 0;
    if (size > 0) {
        put_code(0x30, 8); // literal 0
        done = 1;
    }
    while (size - done >= 258) {
        put_code(0xC5, 8); // length 258 (code 285)
        put_code(0, 5);    // distance 1
        done += 258;
    }
    while (done < size) {
        put_code(0x30, 8);
        done++;
    }
    put_code(0, 7); // end of block
    if (count) out.push_back(static_cast<uint8_t>(bits));
    return out;
}

struct ZipMember {
    std::string name;
    std::vector<uint8_t> data;         // as stored in the archive
    uint16_t method = 0;               // 0 stored, 8 deflated
    uint64_t uncompressed_size = ~0ull; // ~0: data.size()
    uint32_t crc = 0;                  // 0 with method 0: computed
    uint16_t made_by = 20;             // version made by; 0x0314 is Unix (3), version 2.0
    uint32_t attributes = 0;           // external attributes; Unix mode bits in the high half
};

inline ZipMember stored(const std::string& name, const std::string& text) {
    ZipMember m;
    m.name = name;
    m.data.assign(text.begin(), text.end());
    return m;
}
inline ZipMember stored(const std::string& name, const std::vector<uint8_t>& data) {
    ZipMember m;
    m.name = name;
    m.data = data;
    return m;
}

// A zip file of the members, in order; `declared_entries` overrides the count the end record gives.
inline std::vector<uint8_t> zip(const std::vector<ZipMember>& members, int64_t declared_entries = -1) {
    std::vector<uint8_t> out, central;
    for (const ZipMember& m : members) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint64_t usize = m.uncompressed_size == ~0ull ? m.data.size() : m.uncompressed_size;
        const uint32_t crc = m.crc ? m.crc : (m.method == 0 ? crc32(m.data.data(), m.data.size()) : 0);
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, m.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<uint32_t>(m.data.size()));
        put32(out, static_cast<uint32_t>(usize));
        put16(out, static_cast<uint32_t>(m.name.size()));
        put16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.data.begin(), m.data.end());
        put32(central, 0x02014b50);
        put16(central, m.made_by);
        put16(central, 20);
        put16(central, 0);
        put16(central, m.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(m.data.size()));
        put32(central, static_cast<uint32_t>(usize));
        put16(central, static_cast<uint32_t>(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, m.attributes);
        put32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    const uint32_t cd_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    const uint32_t entries = static_cast<uint32_t>(declared_entries >= 0 ? declared_entries : members.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, entries & 0xFFFF);
    put16(out, entries & 0xFFFF);
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

// The same zip ended the zip64 way: a zip64 end record and its locator before an end record whose
// counts, size and offset all read "see the zip64 record". `zip` must end with an end record
// without a comment.
inline std::vector<uint8_t> zip64_end(std::vector<uint8_t> zip) {
    const size_t end = zip.size() - 22;
    auto get32 = [&](size_t at) {
        return static_cast<uint32_t>(zip[at] | zip[at + 1] << 8 | zip[at + 2] << 16 | static_cast<uint32_t>(zip[at + 3]) << 24);
    };
    const uint32_t dir_size = get32(end + 12), dir_offset = get32(end + 16);
    uint32_t entries = 0; // counted, not read: the end record keeps 16 bits of it
    for (size_t at = dir_offset; at + 46 <= dir_offset + dir_size && get32(at) == 0x02014b50; entries++)
        at += 46 + (zip[at + 28] | zip[at + 29] << 8) + (zip[at + 30] | zip[at + 31] << 8) + (zip[at + 32] | zip[at + 33] << 8);
    std::vector<uint8_t> tail;
    put32(tail, 0x06064b50);
    put32(tail, 44);
    put32(tail, 0);
    put16(tail, 45);
    put16(tail, 45);
    put32(tail, 0);
    put32(tail, 0);
    for (int i = 0; i < 2; i++) {
        put32(tail, entries);
        put32(tail, 0);
    }
    put32(tail, dir_size);
    put32(tail, 0);
    put32(tail, dir_offset);
    put32(tail, 0);
    put32(tail, 0x07064b50); // the locator
    put32(tail, 0);
    put32(tail, static_cast<uint32_t>(end));
    put32(tail, 0);
    put32(tail, 1);
    put32(tail, 0x06054b50);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, 0xFFFF);
    put16(tail, 0xFFFF);
    put32(tail, 0xFFFFFFFFu);
    put32(tail, 0xFFFFFFFFu);
    put16(tail, 0);
    zip.resize(end);
    zip.insert(zip.end(), tail.begin(), tail.end());
    return zip;
}

// A Quake PACK file: "PACK", directory offset and length, then 64-byte entries (56-byte name,
// offset, length), the directory after the data.
inline std::vector<uint8_t> pak(const std::vector<ZipMember>& members) {
    std::vector<uint8_t> out(12, 0);
    std::vector<uint32_t> offsets;
    for (const ZipMember& m : members) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    const uint32_t dir = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < members.size(); i++) {
        std::string name = members[i].name;
        name.resize(56, '\0');
        out.insert(out.end(), name.begin(), name.end());
        put32(out, offsets[i]);
        put32(out, static_cast<uint32_t>(members[i].data.size()));
    }
    std::vector<uint8_t> head;
    head.insert(head.end(), {'P', 'A', 'C', 'K'});
    put32(head, dir);
    put32(head, static_cast<uint32_t>(members.size() * 64));
    std::copy(head.begin(), head.end(), out.begin());
    return out;
}

inline bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace archive_writer
