// The file layer through .pk3 and .pak archives: reads, overriding order, listings, the game
// folder, hostile member names, size limits and damaged archives. Every archive is written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "base/archive_dir.h"
#include "base/file.h"
#include "base/mem.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"

namespace aw = archive_writer;

namespace {

// Copies the bytes into a string before freeing f, so the caller owns nothing. A failed read and
// an empty file both come back as "", and only *result tells them apart, which is why cases that
// expect "" also check the result or ask file_is_regular.
std::string read_text(const std::string& path, FileReadResult* result = nullptr) {
    FileData f;
    const FileReadResult r = file_read_all(path.c_str(), &f);
    if (result) *result = r;
    std::string text(f.data ? reinterpret_cast<const char*>(f.data) : "", f.data ? f.size : 0);
    file_data_free(&f);
    return text;
}

// Callback for both kinds of listing; ctx must point to a std::set<std::string>. A folder gets a
// trailing "/", so a file "f" and a folder "f" stay two entries. The set drops repeats, so a name
// reported twice goes unnoticed here.
void collect(void* ctx, const char* name, bool is_folder) {
    static_cast<std::set<std::string>*>(ctx)->insert(std::string(name) + (is_folder ? "/" : ""));
}

// Expects the listing to succeed, so a path that may be refused has to call file_list_folder
// directly. The answer holds the entries directly inside the folder, not those deeper down.
std::set<std::string> list_folder(const std::string& path) {
    std::set<std::string> names;
    EXPECT_TRUE(file_list_folder(path.c_str(), collect, &names)) << path;
    return names;
}

// One archive alone, as the chooser lists it: the directory in the archive's own bytes.
bool list_directory(const std::string& path, ArchiveMemberFn fn, void* ctx) {
    // The directory is parsed out of f's bytes, so f is freed only after the last callback;
    // collect copies each name and can outlive it. False means either that the file could not be
    // read or that its directory was refused.
    FileData f;
    if (file_read_all(path.c_str(), &f) != FILE_READ_OK) return false;
    const bool listed = archive_dir_list_file(f.data, f.size, fn, ctx);
    file_data_free(&f);
    return listed;
}

// Unlike list_folder, this sees neither the neighbouring archives nor a folder tree: each member
// comes with its full name, such as "models/m.md3" where list_folder gives "models/".
std::set<std::string> list_archive(const std::string& path) {
    std::set<std::string> names;
    EXPECT_TRUE(list_directory(path, collect, &names)) << path;
    return names;
}

// Gives each case its own temporary folder. This matters because archives in one folder are
// mounted together, so files left by another case would change the answers. dir is initialised
// from temp and must stay declared after it.
class FileArchives : public ::testing::Test {
protected:
    // A fatal failure here keeps the case from running. With an empty dir, a path such as dir +
    // "/pak0.pk3" would point at the root of the file system.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    // The ASSERT leaves only this helper: the failure is recorded, but the calling case goes on to
    // its next line.
    void zip(const std::string& name, const std::vector<aw::ZipMember>& members) {
        ASSERT_TRUE(aw::write(dir + "/" + name, aw::zip(members)));
    }
    SavedCurrentDir cwd; // the cases change directory
    TempDir temp;
    std::string dir = temp.path.string();
};

} // namespace

TEST_F(FileArchives, MembersReadThroughZipAndPackPaths) {
    zip("pak0.pk3", {aw::stored("models/players/sarge/lower.md3", "legs"), aw::stored("readme.txt", "zip")});
    // The extension is in capitals, so an archive has to be recognised letter case aside.
    zip("UPPER.ZIP", {aw::stored("a.txt", "upper")});
    ASSERT_TRUE(aw::write(dir + "/pak0.pak", aw::pak({aw::stored("progs/player.mdl", "mdl"),
                                                      aw::stored("gfx/palette.lmp", "pal")})));
    // An empty text together with FILE_READ_OK means that only the result is checked. The last
    // case needs this, since reading the archive file itself yields its raw zip bytes.
    struct Case {
        std::string path;
        FileReadResult result;
        std::string text;
    };
    // Doubled slashes and "." components inside an archive path are dropped before the lookup.
    // This differs from "..", which a later case expects to be refused outright.
    const Case cases[] = {
        {"pak0.pk3/models/players/sarge/lower.md3", FILE_READ_OK, "legs"},
        {"pak0.pk3//models/./players/sarge/lower.md3", FILE_READ_OK, "legs"},
        {"pak0.pak/progs/player.mdl", FILE_READ_OK, "mdl"},
        {"UPPER.ZIP/a.txt", FILE_READ_OK, "upper"},
        {"pak0.pk3/models/players/sarge/missing.md3", FILE_READ_CANNOT_OPEN, ""},
        {"pak0.pk3/models/players/sarge", FILE_READ_CANNOT_OPEN, ""}, // a folder
        {"pak0.pk3", FILE_READ_OK, ""},                               // the archive file itself
    };
    for (const Case& c : cases) {
        FileReadResult r;
        const std::string text = read_text(dir + "/" + c.path, &r);
        EXPECT_EQ(r, c.result) << c.path;
        if (c.result == FILE_READ_OK && !c.text.empty()) {
            EXPECT_EQ(text, c.text) << c.path;
        }
    }
    // Relative to the current directory as well.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(read_text("pak0.pak/gfx/palette.lmp"), "pal");
    EXPECT_TRUE(file_can_open("pak0.pk3/readme.txt"));
    EXPECT_FALSE(file_can_open("pak0.pk3/models"));

    EXPECT_TRUE(file_is_regular((dir + "/pak0.pk3/readme.txt").c_str()));
    EXPECT_FALSE(file_is_regular((dir + "/pak0.pk3/models").c_str()));
    EXPECT_TRUE(file_is_folder((dir + "/pak0.pk3/models/players/sarge").c_str()));
    // An archive answers as a folder, with or without a closing slash, even though reading the
    // same path as a file also succeeds above.
    EXPECT_TRUE(file_is_folder((dir + "/pak0.pk3").c_str()));
    EXPECT_TRUE(file_is_folder((dir + "/pak0.pk3/").c_str()));
    EXPECT_FALSE(file_is_folder((dir + "/pak0.pk3/readme.txt").c_str()));
    // The context is null and collect would write through it, so the refusal has to come before
    // any callback is made.
    EXPECT_FALSE(file_list_folder((dir + "/pak0.pk3/readme.txt").c_str(), collect, nullptr));
    EXPECT_EQ(list_folder(dir + "/pak0.pk3/models/players"), (std::set<std::string>{"sarge/"}));
}

TEST_F(FileArchives, LaterArchivesOverrideAndTheRootIsTheFoldersUnion) {
    // Naming one archive in a path opens the whole folder's archives, with the last name in byte
    // order on top. Here the order is pak0.pk3, pak1.pk3, pak10.pk3, zz-patch.pk3, because '.'
    // (0x2E) sorts before '0' (0x30). So pak0.pk3/a.txt reads "patch", and pak1.pk3/c.txt reads
    // "pak10".
    zip("pak0.pk3", {aw::stored("a.txt", "pak0"), aw::stored("b.txt", "pak0"), aw::stored("models/m.md3", "m")});
    zip("pak1.pk3", {aw::stored("a.txt", "pak1"), aw::stored("c.txt", "pak1")});
    zip("zz-patch.pk3", {aw::stored("a.txt", "patch"), aw::stored("models/skin.tga", "tga")});
    zip("pak10.pk3", {aw::stored("c.txt", "pak10")}); // "pak1." sorts before "pak10"
    // ".zip" in the middle of a name does not count; the name has to end in an archive's
    // extension.
    ASSERT_TRUE(aw::write(dir + "/notes.zip.txt", {'x'}));
    EXPECT_EQ(read_text(dir + "/pak0.pk3/a.txt"), "patch");
    EXPECT_EQ(read_text(dir + "/pak0.pk3/b.txt"), "pak0");
    EXPECT_EQ(read_text(dir + "/pak1.pk3/c.txt"), "pak10");
    // pak0.pk3 holds no skin.tga. The member comes from zz-patch.pk3, so the archive in the path
    // picks the folder to search rather than the one archive to look in.
    EXPECT_EQ(read_text(dir + "/pak0.pk3/models/skin.tga"), "tga");
    EXPECT_EQ(list_folder(dir + "/pak0.pk3"), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "models/"}));
    EXPECT_EQ(list_folder(dir + "/zz-patch.pk3/models"), (std::set<std::string>{"m.md3", "skin.tga"}));
    // One archive alone, for the chooser.
    EXPECT_EQ(list_archive(dir + "/pak0.pk3"), (std::set<std::string>{"a.txt", "b.txt", "models/m.md3"}));
    EXPECT_FALSE(file_is_archive((dir + "/notes.zip.txt").c_str()));
    EXPECT_TRUE(file_is_archive((dir + "/pak1.pk3").c_str()));
}

TEST_F(FileArchives, GameFolderMountsArchivesInNameOrderWithLooseFilesOnTop) {
    const std::string game = dir + "/baseq3";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((game + "/models").c_str(), 0755), 0);
    // The three members separate the layers: x is only in pak0, y is also in the patch, and z is
    // in both archives and loose. Each read below therefore shows which layer won.
    ASSERT_TRUE(aw::write(game + "/pak0.pk3", aw::zip({aw::stored("models/x.md3", "pak0"),
                                                       aw::stored("models/y.md3", "pak0"),
                                                       aw::stored("models/z.md3", "pak0")})));
    ASSERT_TRUE(aw::write(game + "/zz-patch.pk3", aw::zip({aw::stored("models/y.md3", "patch"),
                                                           aw::stored("models/z.md3", "patch")})));
    ASSERT_TRUE(aw::write(game + "/models/z.md3", {'l', 'o', 'o', 's', 'e'}));
    ASSERT_TRUE(file_set_game(game.c_str()));
    ASSERT_EQ(chdir(dir.c_str()), 0); // the game's files are not here
    EXPECT_EQ(read_text("models/x.md3"), "pak0");
    EXPECT_EQ(read_text("models/y.md3"), "patch");
    EXPECT_EQ(read_text("models/z.md3"), "loose");
    EXPECT_EQ(read_text(game + "/models/y.md3"), "patch"); // under the game folder, not loose
    EXPECT_TRUE(file_is_folder("models"));
    EXPECT_EQ(list_folder(game + "/pak0.pk3/models"), (std::set<std::string>{"x.md3", "y.md3", "z.md3"}));
    char root[PATH_MAX];
    // The root is the part of the path in front of the game-relative name: the archive for a path
    // through one, and an empty string, still with a true return, for a name that is already
    // relative to the game. A path outside the game returns false.
    ASSERT_TRUE(file_game_root((game + "/pak0.pk3/models/x.md3").c_str(), root, sizeof root));
    EXPECT_EQ(std::string(root), game + "/pak0.pk3");
    ASSERT_TRUE(file_game_root("models/x.md3", root, sizeof root));
    EXPECT_EQ(std::string(root), "");
    EXPECT_FALSE(file_game_root("/etc/hostname", root, sizeof root));
    // A failed file_set_game does not keep the former game: the name that read "pak0" above now
    // finds nothing.
    EXPECT_FALSE(file_set_game((dir + "/missing").c_str()));
    EXPECT_EQ(read_text("models/x.md3"), ""); // the game is gone
}

TEST_F(FileArchives, HostileMemberNamesNeverReachOutside) {
    // A real file beside the archive, which a ".." walking out of it would reach.
    ASSERT_TRUE(aw::write(dir + "/secret.txt", {'s'}));
    // Each member's text marks it as coming from the archive, so a read that returned "s" or the
    // system's own text would show that the lookup had left it.
    zip("evil.pk3", {aw::stored("../secret.txt", "inside1"), aw::stored("/etc/passwd", "inside2"),
                     aw::stored("C:/drive.txt", "inside3"), aw::stored("ok/../../up.txt", "inside4"),
                     aw::stored("ok/fine.txt", "fine")});
    const std::string a = dir + "/evil.pk3";
    // A ".." component is refused even where it would lead back inside, as in
    // "/ok/../ok/fine.txt"; nothing is resolved first. A backslash is not taken as a separator, so
    // "ok\fine.txt" does not find ok/fine.txt.
    for (const char* inner : {"/../secret.txt", "/ok/../../secret.txt", "/C:/drive.txt", "/ok/..", "/..",
                              "/ok\\fine.txt", "/ok/../ok/fine.txt"}) {
        FileReadResult r;
        EXPECT_EQ(read_text(a + inner, &r), "") << inner;
        EXPECT_EQ(r, FILE_READ_CANNOT_OPEN) << inner;
        EXPECT_FALSE(file_is_regular((a + inner).c_str())) << inner;
        EXPECT_FALSE(file_is_folder((a + inner).c_str())) << inner;
    }
    EXPECT_EQ(read_text(a + "/ok/fine.txt"), "fine");
    // An absolute member name is a name inside the archive, not the system's file.
    FileReadResult r;
    const std::string etc = read_text(a + "/etc/passwd", &r);
    // Both outcomes are accepted, refusing the name or serving the member. What must not come back
    // is the text of the system's own /etc/passwd.
    if (r == FILE_READ_OK) {
        EXPECT_EQ(etc, "inside2");
    }
    // The chooser's listing reads the directory without mounting it, so it has to drop or change
    // such names by itself. The mounted root is checked separately below.
    for (const std::string& name : list_archive(a)) {
        EXPECT_EQ(name.find(".."), std::string::npos) << name;
        EXPECT_EQ(name.find(':'), std::string::npos) << name;
        EXPECT_NE(name[0], '/') << name;
    }
    std::set<std::string> root;
    file_list_folder(a.c_str(), collect, &root);
    EXPECT_EQ(root.count("ok/"), 1u);
    for (const std::string& name : root) EXPECT_TRUE(name != "../" && name.find(':') == std::string::npos) << name;
}

TEST_F(FileArchives, OversizedMembersAreRefusedBeforeInflating) {
    struct Case {
        const char* name;
        aw::ZipMember member;
        FileReadResult result;
    };
    aw::ZipMember stored_lie = aw::stored("stored.bin", "tiny");
    // Only four bytes are stored, so a reader that trusted the size would allocate for almost 4
    // GiB. The value stays below 0xFFFFFFFF, which in a zip means that the real size is in a zip64
    // field.
    stored_lie.uncompressed_size = 0xFFFFFFF0u; // declares 4 GiB
    aw::ZipMember bomb;
    bomb.name = "bomb.bin";
    // Method 8 is deflate. The zeros pack into very little data, so the archive on disk stays
    // small while the declared size is true.
    bomb.method = 8;
    bomb.uncompressed_size = 300ull * 1024 * 1024; // honest: 300 MiB of zeros
    bomb.data = aw::deflate_zeros(bomb.uncompressed_size);
    bomb.crc = 1;
    // Shares the bomb's compressed stream but declares 1,000 bytes. The size check alone cannot
    // catch it, so inflating has to stop at the declared size.
    aw::ZipMember short_claim = bomb;
    short_claim.name = "short.bin";
    short_claim.uncompressed_size = 1000; // inflates to far more than it declares
    const Case cases[] = {
        {"stored.bin", stored_lie, FILE_READ_TOO_LARGE},
        {"bomb.bin", bomb, FILE_READ_TOO_LARGE},
    };
    std::vector<aw::ZipMember> members;
    for (const Case& c : cases) members.push_back(c.member);
    // Kept out of cases because its result is not fixed: the read may fail, or it may succeed with
    // exactly 1,000 bytes.
    members.push_back(short_claim);
    zip("bomb.pk3", members);
    // Counted after the archive is written and before the first read, so the comparison at the end
    // covers the refused reads too: each must give back what it took.
    const uint64_t blocks = mem_live_blocks();
    for (const Case& c : cases) {
        FileReadResult r;
        read_text(dir + "/bomb.pk3/" + c.name, &r);
        EXPECT_EQ(r, c.result) << c.name;
    }
    FileReadResult r;
    const std::string text = read_text(dir + "/bomb.pk3/short.bin", &r);
    if (r == FILE_READ_OK) {
        EXPECT_EQ(text.size(), 1000u);
    }
    EXPECT_EQ(mem_live_blocks(), blocks);
    // The bomb alone would inflate to 300 MiB, so a peak under 16 MiB shows that its contents were
    // not held in the counted memory.
    EXPECT_LT(file_archive_bytes_peak(), 16ull * 1024 * 1024);
}

TEST_F(FileArchives, DamagedArchivesFailCleanly) {
    const std::vector<uint8_t> good = aw::zip({aw::stored("models/a.md3", std::string(4000, 'a'))});
    // The pak is 12 bytes of header, 4,000 of data and one 64-byte directory entry, 4,076 in all.
    // The directory starts at 4012. The patched indexes below depend on this layout and on the
    // member's length.
    std::vector<uint8_t> pak = aw::pak({aw::stored("progs/a.mdl", std::string(4000, 'a'))});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* member;
    };
    std::vector<uint8_t> pak_far_dir = pak;
    // Offsets are little-endian. The directory offset 4012 is 0x00000FAC in bytes 4 to 7; changing
    // the first and last of them gives 0x0F000FF0, about 251 million, in a file of 4,076 bytes.
    pak_far_dir[4] = 0xF0; // directory offset far past the end
    pak_far_dir[7] = 0x0F;
    std::vector<uint8_t> pak_huge_dir = pak;
    // Byte 11 is the top byte of the directory length, so 64 becomes 0x7F000040. A reader must
    // compare the length with the file's size before allocating for it.
    pak_huge_dir[11] = 0x7F; // a directory length of two billion
    std::vector<uint8_t> zip_bad_offset = good;
    // Counted back from the end: 22 bytes of end record, 46 of central header and 12 of the name
    // "models/a.md3", then 42 into that header. The only member starts at 0, so the offset becomes
    // 255, which falls among the 'a' bytes, where no local header stands. Another name length
    // would need another number here.
    zip_bad_offset[good.size() - 22 - 46 - 12 + 42] = 0xFF; // the member's offset in the central directory
    const Case cases[] = {
        {"cut_in_half.pk3", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "models/a.md3"},
        {"cut_before_end.pk3", std::vector<uint8_t>(good.begin(), good.end() - 10), "models/a.md3"},
        {"empty.pk3", {}, "models/a.md3"},
        {"not_a_zip.pk3", std::vector<uint8_t>(100, 'x'), "models/a.md3"},
        {"member_offset_past_end.pk3", zip_bad_offset, "models/a.md3"},
        {"cut.pak", std::vector<uint8_t>(pak.begin(), pak.begin() + pak.size() - 30), "progs/a.mdl"},
        {"far_dir.pak", pak_far_dir, "progs/a.mdl"},
        {"huge_dir.pak", pak_huge_dir, "progs/a.mdl"},
        {"member_past_end.pak", std::vector<uint8_t>(pak.begin() + 0, pak.end()), "progs/a.mdl"},
    };
    for (const Case& c : cases) {
        // Each archive gets its own folder, because neighbours are mounted together and several of
        // these share a member name; one could otherwise answer for another.
        const std::string sub = dir + "/" + c.name + ".d";
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        std::vector<uint8_t> bytes = c.bytes;
        // An intact directory whose entry points past the end.
        if (std::string(c.name) == "member_past_end.pak") bytes[4000 + 12 + 56 + 3] = 0x7F;
        ASSERT_TRUE(aw::write(sub + "/" + c.name, bytes));
        FileReadResult r;
        EXPECT_EQ(read_text(sub + "/" + c.name + "/" + c.member, &r), "") << c.name;
        // Only success is ruled out. The damage comes to light at different stages, some in the
        // directory and some at the member, so no single error fits all cases.
        EXPECT_NE(r, FILE_READ_OK) << c.name;
        std::set<std::string> names;
        // The return value is left unchecked: a directory that is whole, as in
        // member_past_end.pak, may well be listed. The call only has to return.
        list_directory(sub + "/" + c.name, collect, &names);
    }
    // A buffer sized from the two-billion length in huge_dir.pak would go far past this limit.
    EXPECT_LT(file_archive_bytes_peak(), 16ull * 1024 * 1024);
}

TEST_F(FileArchives, LargeCentralDirectoriesStayNearTheirOwnSize) {
    std::vector<aw::ZipMember> members;
    for (int i = 0; i < 20000; i++) members.push_back(aw::stored("textures/t" + std::to_string(i) + ".tga", ""));
    const std::vector<uint8_t> bytes = aw::zip(members);
    // Each entry is 46 fixed bytes plus its name. The names take 14 characters plus one to five
    // digits, so 20,000 entries come to 1,288,890 bytes, and the limit of six times that is about
    // 7.7 million.
    uint64_t directory = 0; // the central directory's bytes
    for (const aw::ZipMember& m : members) directory += 46 + m.name.size();
    ASSERT_TRUE(aw::write(dir + "/big.pk3", bytes));
    int count = 0;
    ASSERT_TRUE(list_directory(dir + "/big.pk3", [](void* ctx, const char*, bool) { ++*static_cast<int*>(ctx); }, &count));
    EXPECT_EQ(count, 20000);
    // Mounted, as a read through it does: PhysicsFS keeps an entry per member.
    EXPECT_EQ(read_text(dir + "/big.pk3/textures/t19999.tga", nullptr), "");
    // The member is empty, so the read above gives "" whether it was found or not; this line is
    // what proves it is there.
    EXPECT_TRUE(file_is_regular((dir + "/big.pk3/textures/t19999.tga").c_str()));
    EXPECT_LT(file_archive_bytes_peak(), 6 * directory) << "directory bytes " << directory;

    // An end record that claims 65,535 entries over a directory of one.
    ASSERT_TRUE(aw::write(dir + "/liar.pk3", aw::zip({aw::stored("a.txt", "a")}, 65535)));
    // Taken first so that what is already held for big.pk3 is not charged to liar.pk3. Spread over
    // 65,535 claimed entries, 1 MiB is only 16 bytes each, so a table of larger entries sized by
    // the claim would exceed it.
    const uint64_t before = file_archive_bytes_live();
    read_text(dir + "/liar.pk3/a.txt");
    EXPECT_LT(file_archive_bytes_live() - before, 1024ull * 1024);
}

TEST(FilePlain, PlainPathsReadAsBefore) {
    FileReadResult r;
    // The kernel reports a size of 0 for this file although it has text, so the read must go on to
    // the end of the data instead of trusting the size.
    const std::string status = read_text("/proc/self/status", &r); // no size from the kernel
    EXPECT_EQ(r, FILE_READ_OK);
    EXPECT_NE(status.find("Name:"), std::string::npos);
    // Opening succeeds, but address 0 is not mapped and the read fails. This separates
    // FILE_READ_ERROR from FILE_READ_CANNOT_OPEN.
    read_text("/proc/self/mem", &r); // fails on the first read
    EXPECT_EQ(r, FILE_READ_ERROR);
    read_text("/nonexistent/pak0.pk3/a.txt", &r);
    EXPECT_EQ(r, FILE_READ_CANNOT_OPEN);
    // Linux lets a folder be opened for reading and fails only at the read, so reporting
    // FILE_READ_CANNOT_OPEN takes a check of the file's kind.
    read_text("/tmp", &r);
    EXPECT_EQ(r, FILE_READ_CANNOT_OPEN);
    EXPECT_TRUE(file_is_folder("/tmp"));
    EXPECT_FALSE(file_is_regular("/tmp"));
    EXPECT_TRUE(file_is_regular("/proc/self/status"));
    EXPECT_EQ(mem_live_blocks(), 0u);
}

namespace {

// The answer file_find_nocase must give, found the slow way: the folder's listing, its entries of
// the kind wanted whose names match letter case aside, the first in byte order.
struct ListedMatch {
    // An empty best means that nothing has matched yet.
    std::string wanted;
    bool want_folder;
    std::string best;
};

void listed_match(void* ctx, const char* name, bool is_folder) {
    ListedMatch* m = static_cast<ListedMatch*>(ctx);
    if (is_folder != m->want_folder || strcasecmp(name, m->wanted.c_str()) != 0) return;
    // Keeps the smallest name whatever order the listing has. Capitals sort before small letters
    // in byte order, so "Skin.TGA" beats "skin.tga".
    if (m->best.empty() || std::string(name) < m->best) m->best = name;
}

// Every call is a check in itself: the answer of file_find_nocase is compared with the one worked
// out from the listing, and then returned for the caller's own expectation. A folder that cannot
// be listed leaves best empty, which equals "not found". out is read only when found is true.
std::string find_nocase(const std::string& folder, const std::string& name, bool want_folder) {
    char out[PATH_MAX];
    const bool found = file_find_nocase(folder.c_str(), name.c_str(), want_folder, out, sizeof out);
    ListedMatch m{name, want_folder, ""};
    file_list_folder(folder.c_str(), listed_match, &m);
    EXPECT_EQ(found ? std::string(out) : "", m.best) << folder << " " << name << (want_folder ? " (folder)" : "");
    return found ? out : "";
}

// Returns "" when no file supplies the path, so the tables below can write a missing origin as an
// empty string.
std::string origin_of(const std::string& path) {
    char out[PATH_MAX];
    return file_origin(path.c_str(), out, sizeof out) ? out : "";
}

} // namespace

// A base game and a mod over it, each with loose files over its own archives: the mod's archive
// hides the base's loose file, a name only in the base is found from the mod's folder, and every
// query walks both. file_origin names the archive or folder that supplied the bytes.
TEST_F(FileArchives, AModLiesOverItsBaseGameLooseFilesOverEachFoldersArchives) {
    const std::string base = dir + "/base", mod = dir + "/mod", p = "models/players/p";
    for (const std::string& f : {base + "/" + p, mod + "/" + p, dir + "/elsewhere"}) ASSERT_EQ(system(("mkdir -p " + f).c_str()), 0);
    // skin.tga will exist in this archive, loose in the base and in the mod's archive;
    // only_base.tga is in both base archives. The texts name their source, so a read shows which
    // layer answered.
    ASSERT_TRUE(aw::write(base + "/pak0.pk3", aw::zip({aw::stored(p + "/skin.tga", "base pak0"),
                                                       aw::stored(p + "/only_base.tga", "base pak0"),
                                                       aw::stored(p + "/Shared.TGA", "base pak0")})));
    ASSERT_TRUE(aw::write(base + "/pak1.pk3", aw::zip({aw::stored(p + "/only_base.tga", "base pak1")})));
    ASSERT_TRUE(aw::write(base + "/" + p + "/skin.tga", {'b'}));       // loose in the base, under the mod's archive
    ASSERT_TRUE(aw::write(base + "/" + p + "/loose_base.tga", {'b'}));
    ASSERT_TRUE(aw::write(mod + "/pak0.pk3", aw::zip({aw::stored(p + "/skin.tga", "mod pak0"),
                                                      aw::stored(p + "/lower.md3", "mod pak0"),
                                                      aw::stored(p + "/upper.md3", "mod pak0")})));
    ASSERT_TRUE(aw::write(mod + "/" + p + "/upper.md3", {'m'})); // loose in the mod, over its archive
    // The order matters: the folder added last lies on top. Adding the mod first would put the
    // base's files over it.
    ASSERT_TRUE(file_add_game(base.c_str()));
    ASSERT_TRUE(file_add_game(mod.c_str()));
    // The current directory is empty, so a relative name below can only be answered by the games.
    ASSERT_EQ(chdir((dir + "/elsewhere").c_str()), 0);

    struct Case {
        std::string path, text, origin;
    };
    // For a loose file the origin depends on how it was asked for: the relative p + "/upper.md3"
    // gives the mod folder, while its full path gives that path itself. An empty text marks a name
    // that must not exist, which the loop also checks with file_is_regular.
    const Case cases[] = {
        {p + "/skin.tga", "mod pak0", mod + "/pak0.pk3"},
        {p + "/only_base.tga", "base pak1", base + "/pak1.pk3"},
        {p + "/loose_base.tga", "b", base},
        {p + "/upper.md3", "m", mod},
        {p + "/lower.md3", "mod pak0", mod + "/pak0.pk3"},
        {mod + "/" + p + "/only_base.tga", "base pak1", base + "/pak1.pk3"}, // under the mod, not there loose
        {mod + "/" + p + "/upper.md3", "m", mod + "/" + p + "/upper.md3"},  // the plain file itself
        {"./" + p + "//skin.tga", "mod pak0", mod + "/pak0.pk3"},
        {p + "/missing.tga", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read_text(c.path), c.text);
        EXPECT_EQ(file_is_regular(c.path.c_str()), !c.text.empty());
        EXPECT_EQ(origin_of(c.path), c.origin);
    }
    const std::set<std::string> all = {"skin.tga", "only_base.tga", "Shared.TGA", "loose_base.tga", "lower.md3", "upper.md3"};
    EXPECT_EQ(list_folder(p), all);
    EXPECT_EQ(list_folder(mod + "/" + p), all); // the mod's loose folder and the whole game
    EXPECT_EQ(list_folder("models/players"), (std::set<std::string>{"p/"}));
    EXPECT_TRUE(file_is_folder(p.c_str()));
    // Returns the spelling that is stored, not the one asked for.
    EXPECT_EQ(find_nocase(p, "SHARED.tga", false), "Shared.TGA");
    EXPECT_EQ(find_nocase(mod + "/" + p, "Only_Base.TGA", false), "only_base.tga");
    EXPECT_EQ(find_nocase("models", "PLAYERS", true), "players");
    EXPECT_EQ(find_nocase(".", "Models", true), "models"); // the current folder's listing holds the game's
    char folder[PATH_MAX];
    ASSERT_TRUE(file_game_folder(folder, sizeof folder));
    // With two games added, the folder reported is the top one, added last.
    EXPECT_EQ(std::string(folder), mod);
    char root[PATH_MAX];
    ASSERT_TRUE(file_game_root((p + "/skin.tga").c_str(), root, sizeof root));
    EXPECT_EQ(std::string(root), "");

    // The mod alone: what only the base holds is gone. Then no game at all.
    ASSERT_TRUE(file_set_game(mod.c_str()));
    EXPECT_EQ(read_text(p + "/only_base.tga"), "");
    EXPECT_EQ(read_text(p + "/skin.tga"), "mod pak0");
    file_clear_games();
    EXPECT_EQ(read_text(p + "/skin.tga"), "");
    EXPECT_FALSE(file_game_folder(folder, sizeof folder));

    // Folders that cannot be added say why.
    const char* why = nullptr;
    EXPECT_FALSE(file_add_game((dir + "/missing").c_str(), &why));
    EXPECT_STREQ(why, "no such file or folder");
    // An archive answers true to file_is_folder elsewhere, but it cannot be added as a game: only
    // a real folder will do.
    EXPECT_FALSE(file_add_game((base + "/pak0.pk3").c_str(), &why));
    EXPECT_STREQ(why, "is not a folder");
}

TEST_F(FileArchives, OriginIsTheArchiveThatWinsOrThePlainFileItself) {
    zip("pak0.pk3", {aw::stored("a.txt", "pak0"), aw::stored("b.txt", "pak0"), aw::stored("models/m.md3", "m")});
    zip("pak1.pk3", {aw::stored("a.txt", "pak1")});
    ASSERT_TRUE(aw::write(dir + "/plain.txt", {'p'}));
    const struct {
        std::string path, origin;
    } cases[] = {
        {dir + "/pak0.pk3/a.txt", dir + "/pak1.pk3"},
        {dir + "/pak1.pk3/b.txt", dir + "/pak0.pk3"},
        {dir + "/pak0.pk3/models/m.md3", dir + "/pak0.pk3"},
        {dir + "/plain.txt", dir + "/plain.txt"},
        {dir + "/pak0.pk3", dir + "/pak0.pk3"}, // the archive file is a plain file
        {dir + "/pak0.pk3/models", ""},         // a folder supplies no bytes
        {dir + "/pak0.pk3/missing.txt", ""},
        {dir + "/pak0.pk3/../plain.txt", ""},
        {dir + "/missing.txt", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(origin_of(c.path), c.origin) << c.path;
    // "/pak1.pk3" alone is nine characters, so no full origin fits in eight bytes. The call must
    // fail rather than return a shortened path.
    char small[8];
    EXPECT_FALSE(file_origin((dir + "/pak0.pk3/a.txt").c_str(), small, sizeof small));
}

// Names found letter case aside answer as the listing does: the first match in byte order of the
// kind asked for, the kind being the one the first archive holding the name gives it.
TEST_F(FileArchives, NamesFoundLetterCaseAsideAnswerAsTheListingDoes) {
    // The two archives give the same names in different letter case and of different kinds:
    // "a/Thing" is a folder here and "a/thing" a file in pak1, while "a/b" is a folder here and a
    // file there under the very same spelling.
    zip("pak0.pk3", {aw::stored("Models/Skin.TGA", "0"), aw::stored("a/Thing/x.txt", "0"), aw::stored("a/b/c.txt", "0"),
                     aw::stored("a/SKIN.tga", "0")});
    zip("pak1.pk3", {aw::stored("models/skin.tga", "1"), aw::stored("a/thing", "1"), aw::stored("a/b", "1"),
                     aw::stored("a/skin.TGA", "1")});
    ASSERT_EQ(mkdir((dir + "/plain").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/plain/Sub").c_str(), 0755), 0);
    // Needs a file system that tells letter case apart: "Readme.TXT" and "readme.txt" must be two
    // files, and "sub" must fit beside the folder "Sub".
    for (const char* name : {"Readme.TXT", "readme.txt", "sub"}) ASSERT_TRUE(aw::write(dir + "/plain/" + name, {'x'}));
    const std::string a = dir + "/pak0.pk3";
    struct Case {
        std::string folder, name;
        bool want_folder;
        std::string found;
    };
    // Only the last name is matched letter case aside; the folder must be spelled exactly, so
    // "/models" and "/Models" give different files. Byte order decides between spellings, not the
    // order of the archives: in "a", "SKIN.tga" from pak0 wins over "skin.TGA" from pak1, since
    // 'S' (0x53) sorts before 's' (0x73).
    const Case cases[] = {
        {a, "MODELS", true, "Models"},
        {a + "/models", "SKIN.TGA", false, "skin.tga"},
        {a + "/Models", "skin.tga", false, "Skin.TGA"},
        {a + "/a", "THING", true, "Thing"},
        {a + "/a", "THING", false, "thing"},
        {a + "/a", "B", true, ""},   // pak1's regular "a/b" hides pak0's folder of that name
        {a + "/a", "B", false, "b"},
        {a + "/a", "skin.tga", false, "SKIN.tga"},
        {a + "/a", "missing", false, ""},
        {a + "/a/Thing", "X.TXT", false, "x.txt"},
        {a + "/a/b", "c.txt", false, ""}, // not a folder
        {dir + "/plain", "README.txt", false, "Readme.TXT"},
        {dir + "/plain", "SUB", true, "Sub"},
        {dir + "/plain", "SUB", false, "sub"},
        {dir + "/missing", "x", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(find_nocase(c.folder, c.name, c.want_folder), c.found) << c.folder << " " << c.name;
    char out[PATH_MAX];
    EXPECT_FALSE(file_find_nocase(a.c_str(), "a/b", false, out, sizeof out)); // one name, not a path
    EXPECT_FALSE(file_find_nocase((a + "/a").c_str(), "SKIN.tga", false, out, 5)); // too long for out
}

// What the index reads beyond the common zip: a zip64 end, a zip behind other bytes (a
// self-extracting program), more members than the end record's 16 bits count, one name twice,
// a member below a regular member, and a symbolic link stored by Unix.
TEST_F(FileArchives, TheIndexReadsEveryEndAndKeepsToTheFirstOfEachName) {
    const std::vector<uint8_t> plain = aw::zip({aw::stored("models/m.md3", "member"), aw::stored("x.txt", "x")});
    std::vector<uint8_t> behind(1000, 'E');
    // The zip was built before the 1,000 bytes went in front, so every offset in it is 1,000 too
    // small for this file. The reader has to work out that shift from where it finds the
    // directory.
    behind.insert(behind.end(), plain.begin(), plain.end());
    std::vector<uint8_t> zip64_behind(333, 'E');
    const std::vector<uint8_t> zip64 = aw::zip64_end(plain);
    zip64_behind.insert(zip64_behind.end(), zip64.begin(), zip64.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"zip64.pk3", zip64}, {"behind.pk3", behind}, {"zip64_behind.pk3", zip64_behind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Own folders again: all three archives hold the same member names, and in one folder a
        // working one would hide another that failed.
        const std::string sub = dir + "/" + c.name + ".d";
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        ASSERT_TRUE(aw::write(sub + "/" + c.name, c.bytes));
        EXPECT_EQ(read_text(sub + "/" + c.name + "/models/m.md3"), "member");
        EXPECT_EQ(list_folder(sub + "/" + c.name), (std::set<std::string>{"models/", "x.txt"}));
    }

    std::vector<aw::ZipMember> many;
    for (int i = 0; i < 70000; i++) many.push_back(aw::stored("t/" + std::to_string(i), ""));
    // Placed last on purpose: a reader that stopped after the 4,465 entries counted by the end
    // record would reach t/4464 and miss this one.
    many.push_back(aw::stored("t/last.txt", "last"));
    zip("many.pk3", many); // the end record counts 70,001 as 4,465
    EXPECT_EQ(read_text(dir + "/many.pk3/t/last.txt"), "last");
    EXPECT_TRUE(file_is_regular((dir + "/many.pk3/t/69999").c_str()));

    aw::ZipMember link = aw::stored("link.txt", "../../secret.txt");
    // The high byte, 3, says that the entry was made on Unix. The upper 16 bits of the attributes
    // are then the file mode, and 0120777 is a symbolic link. The member's data is the link's
    // target.
    link.made_by = 0x0314;
    link.attributes = 0120777u << 16;
    // A separate folder, so that many.pk3 is not mounted along with this archive.
    ASSERT_EQ(mkdir((dir + "/odd").c_str(), 0755), 0);
    // Of two members with one name the first is kept, the reverse of the rule between archives,
    // where the later one wins. "f" is a regular member, so "f/under.txt" below it cannot be
    // reached.
    zip("odd/odd.pk3", {aw::stored("a.txt", "first"), aw::stored("a.txt", "second"), aw::stored("f", "file"),
                        aw::stored("f/under.txt", "under"), link});
    const std::string odd = dir + "/odd";
    EXPECT_EQ(read_text(odd + "/odd.pk3/a.txt"), "first");
    EXPECT_EQ(read_text(odd + "/odd.pk3/f"), "file");
    EXPECT_FALSE(file_is_regular((odd + "/odd.pk3/f/under.txt").c_str()));
    EXPECT_FALSE(file_is_regular((odd + "/odd.pk3/link.txt").c_str()));
    EXPECT_FALSE(file_is_folder((odd + "/odd.pk3/link.txt").c_str()));
    EXPECT_EQ(read_text(odd + "/odd.pk3/link.txt"), "");
    EXPECT_STREQ(file_path_reason((odd + "/odd.pk3/link.txt").c_str()), "is a symbolic link inside an archive");
    // The link still shows up in the listing, as a plain name without "/", although both kind
    // queries above deny it.
    EXPECT_EQ(list_folder(odd + "/odd.pk3"), (std::set<std::string>{"a.txt", "f", "link.txt"}));
}

// Paths that are neither a regular file nor a folder say what they are, and none of them is
// opened in a way that waits: not a named pipe, not one named as an archive.
TEST_F(FileArchives, PathsThatAreNoFileOrFolderSayWhatTheyAre) {
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test. The kind has to be known first.
    ASSERT_EQ(mkfifo((dir + "/pipe.md3").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.pk3").c_str(), 0600), 0);
    // /dev/zero never reaches its end, so reading it whole as an archive would not finish.
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.pk3").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling.md3").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/loop_b").c_str(), (dir + "/loop_a").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/loop_a").c_str(), (dir + "/loop_b").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = dir + "/sock";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock_path.c_str());
    // sun_path is a short fixed array and snprintf cuts what does not fit, so the length is
    // checked before binding. If the temporary folder's path is too long, the socket check is
    // skipped rather than failed.
    const bool bound = sock >= 0 && sock_path.size() < sizeof addr.sun_path &&
                       bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Shares its folder with pipe.pk3 and zero.pk3, so looking up a.txt through it must also get
    // past those two neighbours without waiting on them.
    zip("pak0.pk3", {aw::stored("a.txt", "a")});
    // A null reason means that the path is a regular file or a folder, including one inside an
    // archive.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir + "/missing.md3", "no such file or folder"},
        {dir + "/pipe.md3", "is a pipe"},
        {dir + "/pipe.pk3", "is a pipe"},
        {dir + "/zero.pk3", "is a device"},
        {"/dev/null", "is a device"},
        {dir + "/dangling.md3", "is a link that leads nowhere"},
        {dir + "/loop_a", "is a loop of links"},
        {dir + "/pak0.pk3/missing.txt", "no such file or folder"},
        {dir + "/pak0.pk3/../x", "no such file or folder"},
        {dir + "/pak0.pk3/a.txt", nullptr},
        {dir + "/pak0.pk3", nullptr},
        {dir, nullptr},
    };
    for (const auto& c : cases) {
        const char* reason = file_path_reason(c.path.c_str());
        EXPECT_STREQ(reason, c.reason) << c.path;
        if (!c.reason) continue;
        FileReadResult r;
        EXPECT_EQ(read_text(c.path, &r), "") << c.path;
        EXPECT_FALSE(file_is_archive(c.path.c_str())) << c.path;
        // Going one name deeper treats the path as if it were an archive, which must not make a
        // pipe or device named .pk3 be opened and waited on.
        EXPECT_FALSE(file_is_folder((c.path + "/a.txt").c_str())) << c.path;
    }
    if (bound) {
        EXPECT_STREQ(file_path_reason(sock_path.c_str()), "is a socket");
    }
    if (sock >= 0) close(sock);
}
