// The safe whole-file write and the same-file query: links planted at the temporary's name and at
// OUTPUT, the mode kept, writes that fail part way, a folder that cannot be written, and one file
// reached by other paths, links and archives. The program is linked with write(), fsync() and
// getrandom() wrapped, so each case scripts what those calls do.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/file.h"
#include "tests/support/archive_writer.h"
#include "tests/support/permission_bits.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

extern "C" ssize_t __real_write(int fd, const void* buf, size_t count);
extern "C" int __real_fsync(int fd);
extern "C" ssize_t __real_getrandom(void* buf, size_t length, unsigned int flags);

namespace {

// What the next write calls do, in order: at most that many bytes written (0: none, and 0 is
// returned), or an errno value as its negative. Calls past the script write normally.
std::vector<long> write_script;
size_t write_at = 0;
// The next fsync calls: 0 syncs, an errno value fails.
std::vector<int> fsync_script;
size_t fsync_at = 0;
int fsyncs = 0;
// The bytes of the next getrandom calls, one value for every byte of a call.
std::vector<uint8_t> random_script;
size_t random_at = 0;
int random_draws = 0;

} // namespace

extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t count) {
    if (write_at >= write_script.size()) return __real_write(fd, buf, count);
    const long step = write_script[write_at++];
    if (step < 0) {
        errno = static_cast<int>(-step);
        return -1;
    }
    if (step == 0) return 0;
    return __real_write(fd, buf, count < static_cast<size_t>(step) ? count : static_cast<size_t>(step));
}

extern "C" int __wrap_fsync(int fd) {
    fsyncs++;
    if (fsync_at >= fsync_script.size()) return __real_fsync(fd);
    const int error = fsync_script[fsync_at++];
    if (error == 0) return __real_fsync(fd);
    errno = error;
    return -1;
}

extern "C" ssize_t __wrap_getrandom(void* buf, size_t length, unsigned int flags) {
    random_draws++;
    if (random_at >= random_script.size()) return __real_getrandom(buf, length, flags);
    std::memset(buf, random_script[random_at++], length);
    return static_cast<ssize_t>(length);
}

namespace {

// A fresh folder, the current one, with the umask at 022 and no call scripted.
class FileWrite : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        old_mask = umask(022);
        write_script.clear();
        write_at = 0;
        fsync_script.clear();
        fsync_at = 0;
        fsyncs = 0;
        random_script.clear();
        random_at = 0;
        random_draws = 0;
    }
    void TearDown() override {
        umask(old_mask);
        TempDirTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void put(const std::string& name, const std::string& text, mode_t mode = 0644) {
        std::ofstream(path(name), std::ios::binary) << text;
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
    }
    static std::string text_of(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static mode_t mode_of(const std::string& p) {
        struct stat st;
        return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    static bool write_text(const std::string& p, const std::string& text) {
        return file_write_all(p.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    mode_t old_mask = 022;
};

// The temporary's name for a draw of random bytes that are all `byte`: the letters are the
// alphabet A-Z a-z 0-9 indexed by the byte.
std::string temp_name(const std::string& output, uint8_t byte) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return output + ".tmp" + std::string(6, alphabet[byte % 62]);
}

TEST_F(FileWrite, NamesAlreadyTakenAtTheTemporaryAreNeverOpened) {
    // Draws 0 and 1 name a link to a private file and a plain file; draw 2 is free.
    put("secret", "private bytes", 0600);
    ASSERT_EQ(symlink(path("secret").c_str(), path(temp_name("out.png", 0)).c_str()), 0);
    put(temp_name("out.png", 1), "someone else's");
    ASSERT_EQ(symlink("nowhere", path(temp_name("out.png", 2)).c_str()), 0); // dangling: taken too
    random_script = {0, 1, 2, 3};
    ASSERT_TRUE(write_text(path("out.png"), "new picture"));
    EXPECT_EQ(random_draws, 4);
    EXPECT_EQ(text_of(path("secret")), "private bytes");
    EXPECT_EQ(mode_of(path("secret")), 0600u);
    EXPECT_TRUE(fs::is_symlink(path(temp_name("out.png", 0))));
    EXPECT_EQ(fs::read_symlink(path(temp_name("out.png", 0))), path("secret"));
    EXPECT_EQ(text_of(path(temp_name("out.png", 1))), "someone else's");
    EXPECT_TRUE(fs::is_symlink(path(temp_name("out.png", 2))));
    EXPECT_EQ(text_of(path("out.png")), "new picture");
    const std::set<std::string> want = {"secret", "out.png", temp_name("out.png", 0), temp_name("out.png", 1),
                                        temp_name("out.png", 2)};
    EXPECT_EQ(entries(), want);

    // Every name taken: the write gives up, and nothing it did not make is removed.
    random_script.assign(64, 0);
    random_at = 0;
    EXPECT_FALSE(write_text(path("out.png"), "newer"));
    EXPECT_EQ(text_of(path("out.png")), "new picture");
    EXPECT_EQ(entries(), want);
}

TEST_F(FileWrite, ALinkAtOutputIsReplacedAndItsTargetIsLeftAlone) {
    put("secret", "private bytes", 0600);
    ASSERT_EQ(symlink(path("secret").c_str(), path("out.png").c_str()), 0);
    ASSERT_TRUE(write_text(path("out.png"), "new picture"));
    EXPECT_FALSE(fs::is_symlink(path("out.png")));
    EXPECT_EQ(text_of(path("out.png")), "new picture");
    EXPECT_EQ(mode_of(path("out.png")), 0644u); // a new file's mode, not the target's
    EXPECT_EQ(text_of(path("secret")), "private bytes");
    EXPECT_EQ(mode_of(path("secret")), 0600u);
    EXPECT_EQ(entries(), (std::set<std::string>{"secret", "out.png"}));
}

TEST_F(FileWrite, ModeOfTheFileReplacedOrOfANewFile) {
    struct Case {
        const char* name;
        mode_t old_mode; // 0: no file there before
        mode_t mask;
        mode_t want;
    };
    const Case cases[] = {
        {"private file stays private", 0600, 022, 0600},
        {"group-readable file", 0640, 077, 0640},
        {"read-only file", 0444, 022, 0444},
        {"set-id bits are not carried over", 04755, 022, 0755},
        {"new file with umask 022", 0, 022, 0644},
        {"new file with umask 077", 0, 077, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path("out.bin");
        fs::remove(out);
        if (c.old_mode) put("out.bin", "old", c.old_mode);
        umask(c.mask);
        ASSERT_TRUE(write_text(out, "new"));
        umask(022);
        EXPECT_EQ(text_of(out), "new");
        EXPECT_EQ(mode_of(out), c.want);
    }
    // A hard link of the old file keeps the old bytes: the name points at a new file now.
    put("linked.bin", "old");
    ASSERT_EQ(link(path("linked.bin").c_str(), path("other_name.bin").c_str()), 0);
    ASSERT_TRUE(write_text(path("linked.bin"), "new"));
    EXPECT_EQ(text_of(path("linked.bin")), "new");
    EXPECT_EQ(text_of(path("other_name.bin")), "old");
}

TEST_F(FileWrite, WhatEachWriteAndSyncSequenceGives) {
    struct Case {
        const char* name;
        std::vector<long> writes;
        std::vector<int> fsyncs;
        bool ok;
    };
    const std::string bytes(100000, 'n');
    const Case cases[] = {
        {"one write", {}, {}, true},
        {"short writes", {1, 7, 3000, 5}, {}, true},
        {"interrupted", {-EINTR, 10, -EINTR}, {}, true},
        {"the folder's sync fails after the rename: the write stands", {}, {0, EIO}, true},
        {"no space at the start", {-ENOSPC}, {}, false},
        {"no space part way", {4000, 2, -ENOSPC}, {}, false},
        {"an error after an interruption", {8, -EINTR, 8, -EIO}, {}, false},
        {"a write that takes nothing", {16, 0}, {}, false},
        {"the file's sync fails", {}, {EIO}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("out.png", "the old picture", 0640);
        write_script = c.writes;
        write_at = 0;
        fsync_script = c.fsyncs;
        fsync_at = 0;
        fsyncs = 0;
        const bool ok = write_text(path("out.png"), bytes);
        write_script.clear();
        fsync_script.clear();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text_of(path("out.png")), c.ok ? bytes : "the old picture");
        EXPECT_EQ(mode_of(path("out.png")), 0640u);
        EXPECT_EQ(entries(), std::set<std::string>{"out.png"}); // no temporary left
        if (c.ok) {
            EXPECT_EQ(fsyncs, 2); // the file, then its folder
        }
    }
}

TEST_F(FileWrite, OutputsThatCannotBeReplacedAreLeftAsTheyWere) {
    // A folder at OUTPUT, a folder that is not there, a name that is no file name.
    fs::create_directories(dir / "pictures" / "inside");
    put("pictures/inside/keep", "kept");
    EXPECT_FALSE(write_text(path("pictures"), "x"));
    EXPECT_EQ(text_of(path("pictures/inside/keep")), "kept");
    EXPECT_FALSE(write_text(path("missing/out.png"), "x"));
    EXPECT_FALSE(write_text(path("pictures/"), "x"));
    EXPECT_FALSE(write_text(path("pictures/.."), "x"));
    EXPECT_EQ(entries(), std::set<std::string>{"pictures"});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pictures"), {}), 1);

    // A folder that may not be written: nothing is made in it, and its file stays.
    ASSERT_TRUE(test_obey_permission_bits());
    put("pictures/out.png", "the old picture", 0644);
    ASSERT_EQ(chmod((dir / "pictures").c_str(), 0555), 0);
    EXPECT_FALSE(write_text(path("pictures/out.png"), "new"));
    EXPECT_EQ(text_of(path("pictures/out.png")), "the old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pictures"), {}), 2);
    ASSERT_EQ(chmod((dir / "pictures").c_str(), 0755), 0);
}

TEST_F(FileWrite, SameOnDiskThroughOtherPathsLinksAndArchives) {
    namespace aw = archive_writer;
    put("model.md3", "IDP3");
    put("twin.md3", "IDP3"); // the same bytes, another file
    fs::create_directories(dir / "sub");
    ASSERT_EQ(symlink(path("model.md3").c_str(), path("link.md3").c_str()), 0);
    ASSERT_EQ(symlink("link.md3", path("link_to_link.md3").c_str()), 0);
    ASSERT_EQ(link(path("model.md3").c_str(), path("hard.md3").c_str()), 0);
    ASSERT_TRUE(aw::write(path("pak0.pk3"), aw::zip({aw::stored("models/m.md3", "IDP3")})));
    ASSERT_TRUE(aw::write(path("pak1.pk3"), aw::zip({aw::stored("models/n.md3", "IDP3")})));
    ASSERT_EQ(symlink(path("pak0.pk3").c_str(), path("pak_link.pk3").c_str()), 0);
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {path("model.md3"), path("model.md3"), true},
        {path("model.md3"), path("sub/../model.md3"), true},
        {path("model.md3"), (dir / "." / "model.md3").string(), true},
        {path("model.md3"), path("link.md3"), true},
        {path("link_to_link.md3"), path("model.md3"), true},
        {path("hard.md3"), path("model.md3"), true},
        {path("model.md3"), path("twin.md3"), false},
        {path("model.md3"), path("missing.md3"), false},
        {path("missing.md3"), path("missing.md3"), false},
        {path("pak0.pk3/models/m.md3"), path("pak0.pk3"), true},
        {path("pak_link.pk3"), path("pak0.pk3/models/m.md3"), true},
        {path("pak0.pk3/models/m.md3"), path("pak1.pk3"), false},
        {path("pak0.pk3/models/m.md3"), path("model.md3"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(file_same_on_disk(c.a.c_str(), c.b.c_str()), c.same);
        EXPECT_EQ(file_same_on_disk(c.b.c_str(), c.a.c_str()), c.same);
    }
    // Relative spellings against the current folder.
    EXPECT_TRUE(file_same_on_disk("model.md3", path("model.md3").c_str()));
    EXPECT_TRUE(file_same_on_disk("./sub/../link.md3", "hard.md3"));
    EXPECT_TRUE(file_same_on_disk("pak0.pk3/models/m.md3", "./pak0.pk3"));
}

} // namespace
