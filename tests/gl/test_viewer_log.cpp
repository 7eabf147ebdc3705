// The debug log stream, the debugger output and the processor probe. The probe's platform calls
// are replaced at link time (--wrap on their C++ symbol names) so every branch can be reached.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"
#include "viewer/probe.h"
#include "viewer/viewer_state.h"

namespace {

PlatCpuClock fake_clock = PLAT_CPU_CLOCK;
int32_t fake_mhz = 0;
int32_t fake_type = 0;
int32_t fake_count = 0;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// _Z14plat_cpu_clockPi is plat_cpu_clock(int32_t*), _Z20plat_cpu_system_infoPiS_ is
// plat_cpu_system_info(int32_t*, int32_t*).
extern "C" PlatCpuClock __wrap__Z14plat_cpu_clockPi(int32_t* mhz) {
    *mhz = fake_mhz;
    return fake_clock;
}
extern "C" void __wrap__Z20plat_cpu_system_infoPiS_(int32_t* type, int32_t* count) {
    *type = fake_type;
    *count = fake_count;
}

TEST(ViewerLog, ProbeTextsFollowTheClockAndProcessorTables) {
    struct Case {
        PlatCpuClock clock;
        int32_t mhz, type, count;
        const char *type_text, *mhz_text, *count_text;
    };
    const Case cases[] = {
        {PLAT_CPU_CLOCK, 2400, 586, 8, "Intel Pentium", "2400MHz", "8"},
        {PLAT_CPU_NO_CLOCK, 0, 386, 1, "Intel 386", "Unknown", "1"},
        {PLAT_CPU_NO_DESCRIPTION, 0, 486, 2, "Intel 486", "", "2"}, // empty parentheses in the log
        {PLAT_CPU_CLOCK, 150, 4000, 1, "MIPS", "150MHz", "1"},
        {PLAT_CPU_CLOCK, 200, 21064, 4, "Alpha", "200MHz", "4"},
        {PLAT_CPU_CLOCK, 3000, 8664, 16, "Unknown ", "3000MHz", "16"}, // trailing blank kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type_text);
        fake_clock = c.clock;
        fake_mhz = c.mhz;
        fake_type = c.type;
        fake_count = c.count;
        snprintf(viewer.cpu_mhz_text, sizeof viewer.cpu_mhz_text, "stale");
        probe_cpu();
        EXPECT_STREQ(viewer.cpu_type_text, c.type_text);
        EXPECT_STREQ(viewer.cpu_mhz_text, c.mhz_text);
        EXPECT_STREQ(viewer.cpu_count_text, c.count_text);
    }
}

TEST(ViewerLog, EachLineReachesTheFileAsItIsWrittenAndNothingWithoutAnOpenLog) {
    TempDir dir;
    const std::filesystem::path path = dir.path / "sorva_debug.txt";
    std::ofstream(path) << "left from the last run\n";

    ASSERT_TRUE(log_open(path.c_str()));
    ASSERT_NE(log_stream(), nullptr);
    EXPECT_EQ(read_file(path), ""); // emptied
    log_printf("%s\n", "Sorva Build 123");
    EXPECT_EQ(read_file(path), "Sorva Build 123\n"); // there while the log is open
    log_printf("version: %d ", 6);
    log_error("model %s cannot be read", "m.md3");
    EXPECT_EQ(read_file(path), "Sorva Build 123\nversion: 6 ERROR: model m.md3 cannot be read\n");
    log_printf("version: %d (8)\n", 6);
    log_close();
    EXPECT_EQ(log_stream(), nullptr);
    const std::string written = "Sorva Build 123\nversion: 6 ERROR: model m.md3 cannot be read\nversion: 6 (8)\n";
    EXPECT_EQ(read_file(path), written);

    log_printf("after the close\n");
    log_close(); // closing twice is harmless
    EXPECT_EQ(read_file(path), written);
}

// What a model pack may leave under the log's name is never followed, waited on or written: a
// link (to a file, to nothing), a named pipe (with and without a reader), a device, a hard link,
// a folder.
TEST(ViewerLog, ALogNameThatIsNoRegularFileOfItsOwnIsRefusedUntouched) {
    TempDir dir;
    const std::filesystem::path path = dir.path / "sorva_debug.txt";
    const std::filesystem::path target = dir.path / "precious.txt";
    const std::string kept = "the user's own file\n";
    struct Case {
        const char* name;
        int plant; // 0 link to a file, 1 dangling link, 2 pipe, 3 pipe with a reader, 4 device, 5 hard link, 6 folder
    };
    const Case cases[] = {{"link to a file", 0}, {"link to nothing", 1}, {"pipe", 2}, {"pipe with a reader", 3},
                          {"device", 4},         {"hard link", 5},       {"folder", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        std::filesystem::remove(target);
        std::ofstream(target) << kept;
        int reader = -1;
        switch (c.plant) {
        case 0: std::filesystem::create_symlink(target, path); break;
        case 1: std::filesystem::create_symlink(dir.path / "missing.txt", path); break;
        case 2:
        case 3:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            if (c.plant == 3) reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            break;
        case 4:
            // A device node needs the right to make one; without it the case has nothing to plant.
            if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) continue;
            break;
        case 5: std::filesystem::create_hard_link(target, path); break;
        default: std::filesystem::create_directory(path); break;
        }
        EXPECT_FALSE(log_open(path.c_str())); // and returns: nothing waits on a pipe
        EXPECT_EQ(log_stream(), nullptr);
        log_printf("written?\n");
        EXPECT_EQ(read_file(target), kept);
        EXPECT_FALSE(std::filesystem::exists(dir.path / "missing.txt"));
        if (reader >= 0) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0);
            close(reader);
        }
    }
    std::filesystem::remove_all(path);
}

TEST(ViewerLog, ALogThatCannotBeCreatedLeavesEveryWriteANoOp) {
    TempDir dir;
    // A path under a regular file cannot be created, whoever runs the test (root included).
    const std::filesystem::path blocker = dir.path / "not_a_folder";
    std::ofstream(blocker) << "x";
    const std::filesystem::path path = blocker / "sorva_debug.txt";

    EXPECT_FALSE(log_open(path.c_str()));
    EXPECT_EQ(log_stream(), nullptr);
    log_printf("ERROR: Couldn't open palette.lmp\n");
    log_printf("%s %d\n", "more", 1);
    log_close();
    EXPECT_EQ(log_stream(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ViewerLog, DebugOutputIsCutAt1023Characters) {
    const std::string before = headless_debug_output();
    debug_printf("PixelFormat Selected: %d\nBPP: %d\n", 3, 24);
    const std::string long_text(2000, 'x');
    debug_printf("%s", long_text.c_str());
    EXPECT_EQ(headless_debug_output().substr(before.size()),
              "PixelFormat Selected: 3\nBPP: 24\n" + std::string(1023, 'x'));
}
