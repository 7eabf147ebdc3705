// Zip and PACK directories read from bytes: what is listed, what is left out, and the damaged
// directories that list nothing. Every archive is written here, then broken one field at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/archive_dir.h"
#include "tests/support/archive_writer.h"
#include "tools/fixture_bytes.h"

namespace aw = archive_writer;

namespace {

using Names = std::vector<std::string>;

// `ctx` must point to a Names. The name is copied into a string of its own, so the list does not
// depend on how long the caller keeps `name`, and the added slash makes a folder differ from a
// file in the comparison.
void collect(void* ctx, const char* name, bool is_folder) {
    static_cast<Names*>(ctx)->push_back(std::string(name) + (is_folder ? "/" : ""));
}

// The end record of a zip without a comment: its last 22 bytes.
size_t end_record(const std::vector<uint8_t>& zip) { return zip.size() - ZIP_END_SIZE; }

// Works on a copy, so one archive can serve several cases. The archive must not have a comment
// yet: only then are its last two bytes the comment length. That field has 16 bits, so `length`
// may be 65535 at most. end_record no longer finds the record in the result.
std::vector<uint8_t> with_comment(std::vector<uint8_t> zip, size_t length) {
    fixture_set16(zip, zip.size() - 2, static_cast<uint32_t>(length));
    zip.insert(zip.end(), length, 'c');
    return zip;
}

} // namespace

TEST(ArchiveDir, WhatADirectoryLists) {
    const std::vector<uint8_t> plain = aw::zip({aw::stored("models/", ""), aw::stored("models/m.md3", "m"),
                                                aw::stored("readme.txt", "r")});
    std::vector<uint8_t> cut_entry = plain; // the last entry's name runs past the directory
    // A directory entry is 46 fixed bytes and then its name. "readme.txt" has 10, so the last
    // entry starts 56 bytes before the end record; its name length is at byte 28.
    fixture_set16(cut_entry, end_record(plain) - (46 + 10) + 28, 200);
    std::vector<uint8_t> wrong_signature = plain; // the second entry is no entry: the listing stops
    // One entry further back, over the 12 bytes of "models/m.md3" and its 46, lies the second
    // entry's signature.
    fixture_set32(wrong_signature, end_record(plain) - (46 + 10) - (46 + 12), 0x12345678);
    // The name takes up the whole field, with no zero byte to end it, so a reader must stop at the
    // field's size.
    std::string long_pack_name(PACK_NAME_SIZE, 'n');
    std::vector<uint8_t> pack_partial = aw::pak({aw::stored("progs/a.mdl", "a"), aw::stored("progs/b.mdl", "b")});
    // A pack entry takes 64 bytes, and the directory's length is at byte 8 of the header. 127
    // bytes hold one whole entry and 63 bytes of the next, which must not be listed.
    fixture_set32(pack_partial, 8, 64 + 63); // the directory ends part way into its second entry
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // In directory order. A name that is refused is only skipped and the listing goes on, as
        // "ok/fine.txt" at the end of the hostile names shows; a damaged entry ends the listing. A
        // name of ARCHIVE_NAME_MAX bytes is left out, one a byte shorter is kept.
        Names listed;
    };
    const Case cases[] = {
        {"zip", plain, {"models/", "models/m.md3", "readme.txt"}},
        {"zip with a comment", with_comment(plain, 300), {"models/", "models/m.md3", "readme.txt"}},
        {"zip with the longest comment", with_comment(plain, ZIP_COMMENT_MAX), {"models/", "models/m.md3", "readme.txt"}},
        {"member larger than the tail", aw::zip({aw::stored("big.bin", std::string(ZIP_TAIL_MAX + 1000, 'b'))}),
         {"big.bin"}},
        {"hostile names",
         aw::zip({aw::stored(std::string("zero\0.md3", 9), ""), aw::stored("..", ""), aw::stored("../up.txt", ""),
                  aw::stored("ok/../../up.txt", ""), aw::stored("/etc/passwd", ""), aw::stored("C:/drive.txt", ""),
                  aw::stored("ok\\back.txt", ""), aw::stored("./here.txt", ""), aw::stored("a//b.txt", ""),
                  aw::stored("/", ""), aw::stored(std::string(ARCHIVE_NAME_MAX, 'x'), ""),
                  aw::stored(std::string(ARCHIVE_NAME_MAX - 1, 'y'), ""), aw::stored("ok/fine.txt", "")}),
         {std::string(ARCHIVE_NAME_MAX - 1, 'y'), "ok/fine.txt"}},
        {"entry past the directory's end", cut_entry, {"models/", "models/m.md3"}},
        {"entry without its signature", wrong_signature, {"models/"}},
        {"end record counting more entries than there are", aw::zip({aw::stored("a.txt", "a")}, 65535), {"a.txt"}},
        {"pack", aw::pak({aw::stored("progs/player.mdl", "p"), aw::stored("gfx/palette.lmp", "g")}),
         {"progs/player.mdl", "gfx/palette.lmp"}},
        {"pack name filling its field", aw::pak({aw::stored(long_pack_name, "n")}), {long_pack_name}},
        {"pack hostile names", aw::pak({aw::stored("../up.mdl", ""), aw::stored("", ""), aw::stored("ok.mdl", "")}),
         {"ok.mdl"}},
        {"pack partial last entry", pack_partial, {"progs/a.mdl"}},
        {"pack with no entries", aw::pak({}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Names names;
        // True means that the directory was found, not that its entries are whole: the damaged
        // entries above and the empty pack also give true.
        EXPECT_TRUE(archive_dir_list_file(c.bytes.data(), c.bytes.size(), collect, &names));
        EXPECT_EQ(names, c.listed);
    }
}

TEST(ArchiveDir, DirectoriesThatCannotBeFound) {
    const std::vector<uint8_t> zip = aw::zip({aw::stored("models/m.md3", std::string(100, 'm'))});
    const std::vector<uint8_t> pack = aw::pak({aw::stored("progs/a.mdl", std::string(100, 'a'))});
    const size_t end = end_record(zip);
    std::vector<uint8_t> zip_dir_past_end = zip; // directory size one byte more than the file holds
    // The directory has one entry of 46 + 12 bytes and ends where the end record starts. From its
    // start to the end of the file is therefore the largest size that fits, and one more must be
    // refused. Byte 12 of the end record holds this size, byte 16 the offset.
    fixture_set32(zip_dir_past_end, end + 12, static_cast<uint32_t>(zip.size() - (end - 46 - 12)) + 1);
    std::vector<uint8_t> zip_offset_past_end = zip;
    fixture_set32(zip_offset_past_end, end + 16, static_cast<uint32_t>(zip.size() + 1));
    std::vector<uint8_t> zip64 = zip; // offset and size kept elsewhere, as zip64 writes them
    fixture_set32(zip64, end + 12, 0xFFFFFFFFu);
    fixture_set32(zip64, end + 16, 0xFFFFFFFFu);
    std::vector<uint8_t> zip_sum_wraps = zip; // offset + size wraps 32 bits to a small number
    fixture_set32(zip_sum_wraps, end + 16, 0xFFFFFF00u);
    fixture_set32(zip_sum_wraps, end + 12, 0x200u);
    std::vector<uint8_t> pack_far_dir = pack;
    fixture_set32(pack_far_dir, 4, 0xF0000000u);
    std::vector<uint8_t> pack_long_dir = pack; // two billion bytes of directory
    fixture_set32(pack_long_dir, 8, 0x7FFFFFFFu);
    std::vector<uint8_t> pack_sum_wraps = pack;
    // 0xFFFFFFC0 + 0x80 is 0x40 in 32 bits, an end that seems to lie within the file. The sum has
    // to be taken in a wider type, or the check written without it.
    fixture_set32(pack_sum_wraps, 4, 0xFFFFFFC0u);
    fixture_set32(pack_sum_wraps, 8, 0x80u);
    std::vector<uint8_t> pack_one_past = pack; // the directory one byte longer than the file
    // Unlike the partial entry in the test above, which stays inside the file, a directory
    // reaching past the file's end lists nothing, even though its one entry is whole.
    fixture_set32(pack_one_past, 8, 64 + 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than an end record", std::vector<uint8_t>(zip.end() - 21, zip.end())},
        {"end record cut short", std::vector<uint8_t>(zip.begin(), zip.end() - 10)},
        {"no end record", std::vector<uint8_t>(200, 'x')},
        {"zip directory past the end", zip_dir_past_end},
        {"zip directory offset past the end", zip_offset_past_end},
        {"zip64", zip64},
        {"zip offset and size wrapping", zip_sum_wraps},
        {"pack header cut short", std::vector<uint8_t>(pack.begin(), pack.begin() + 8)},
        {"pack directory far past the end", pack_far_dir},
        {"pack directory longer than the file", pack_long_dir},
        {"pack offset and length wrapping", pack_sum_wraps},
        {"pack directory one byte past the end", pack_one_past},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Names names;
        EXPECT_FALSE(archive_dir_list_file(c.bytes.data(), c.bytes.size(), collect, &names));
        // Nothing may be handed to the callback before the directory's place has been checked, so
        // a refusal leaves no partial list.
        EXPECT_TRUE(names.empty());
    }
}

// The steps as a caller with only parts of a large file in memory takes them: its head and tail
// to place the directory, then the directory alone.
TEST(ArchiveDir, LocatedFromTheHeadAndTailAlone) {
    // The first member alone is three tails long, so head and tail together cover only part of the
    // file and a reader relying on the rest would fail.
    const std::vector<uint8_t> zip = with_comment(
        aw::zip({aw::stored("big.bin", std::string(3 * ZIP_TAIL_MAX, 'b')), aw::stored("m.md3", "m")}), 1000);
    const uint64_t tail_size = archive_dir_tail_size(zip.size());
    ASSERT_EQ(tail_size, static_cast<uint64_t>(ZIP_TAIL_MAX));
    const std::vector<uint8_t> head(zip.begin(), zip.begin() + ARCHIVE_HEAD_SIZE);
    const std::vector<uint8_t> tail(zip.end() - static_cast<long>(tail_size), zip.end());
    ArchiveDirPlace place;
    // The full size goes in as well, since the tail alone does not say where in the file it lies.
    ASSERT_TRUE(archive_dir_locate(head.data(), head.size(), tail.data(), tail.size(), zip.size(), &place));
    EXPECT_EQ(place.kind, ARCHIVE_ZIP);
    // Two entries of 46 bytes, with the names "big.bin" (7) and "m.md3" (5): 104 bytes.
    EXPECT_EQ(place.size, 2u * 46 + 7 + 5);
    // The offset counts from the start of the file, not of the tail, so it can be used directly to
    // read the directory.
    const std::vector<uint8_t> dir(zip.begin() + static_cast<long>(place.offset),
                                   zip.begin() + static_cast<long>(place.offset + place.size));
    Names names;
    // The kind is passed on because these bytes hold the entries alone, without the header or end
    // record that told zip from pack.
    archive_dir_list(place.kind, dir.data(), dir.size(), collect, &names);
    EXPECT_EQ(names, (Names{"big.bin", "m.md3"}));
    // A file shorter than the longest tail is its own tail, so the size never exceeds the file's.
    EXPECT_EQ(archive_dir_tail_size(10), 10u);
}
