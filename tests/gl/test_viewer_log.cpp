// The debug log stream, the debugger output and the processor probe. The probe's platform calls
// are replaced at link time (--wrap on their C++ symbol names) so every branch can be reached.
#include <gtest/gtest.h>
#include <stdlib.h>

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

TEST(ViewerLog, LinesReachTheFileAtCloseAndNothingIsWrittenWithoutAnOpenLog) {
    TempDir dir;
    const std::filesystem::path path = dir.path / "sorva_debug.txt";
    std::ofstream(path) << "left from the last run\n";

    ASSERT_TRUE(log_open(path.c_str()));
    ASSERT_NE(log_stream(), nullptr);
    log_printf("%s\n", "Sorva Build 123");
    log_printf("version: %d (8)\n", 6);
    log_close();
    EXPECT_EQ(log_stream(), nullptr);
    EXPECT_EQ(read_file(path), "Sorva Build 123\nversion: 6 (8)\n"); // truncated, then written

    log_printf("after the close\n");
    log_close(); // closing twice is harmless
    EXPECT_EQ(read_file(path), "Sorva Build 123\nversion: 6 (8)\n");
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
