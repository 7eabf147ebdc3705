// Start-up and shutdown in a temporary working directory: the log's lines and their order, the
// palette, the projection (a zero client height included), and a working directory where the log
// cannot be created.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"
#include "viewer/render.h"
#include "viewer/startup.h"
#include "viewer/viewer_state.h"

namespace {

std::vector<std::string> read_lines(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int find_line(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] == text) return static_cast<int>(i);
    return -1;
}

void start(int width, int height) {
    ASSERT_TRUE(headless_gl_init(width > 0 ? width : 1, height > 0 ? height : 1));
    viewer.gl_state = GlStateCache{}; // a new context starts from GL's defaults
    viewer.client_width = width;
    viewer.client_height = height;
    viewer_startup();
}

const char palette_error[] = "ERROR: Couldn't open palette.lmp";

} // namespace

TEST(ViewerStartup, LogOfARunWithoutAModel) {
    TempWorkDir dir;
    EXPECT_STREQ(display.skin_path, "none"); // before anything has run
    EXPECT_STREQ(display.model_path, "none");
    start(64, 48);
    viewer_shutdown();

    const std::vector<std::string> lines = read_lines("sorva_debug.txt");
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Sorva Build 123");
    EXPECT_EQ(lines[1], std::string("...detecting CPU, found ") + viewer.cpu_type_text + " (" + viewer.cpu_mhz_text +
                            ") CPUs " + viewer.cpu_count_text);
    EXPECT_NE(viewer.cpu_count_text[0], '\0');
    const char* gl_labels[] = {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: "};
    for (int i = 0; i < 4; i++) EXPECT_EQ(lines[2 + i].rfind(gl_labels[i], 0), 0u) << lines[2 + i];
    EXPECT_EQ(lines[2], std::string("GL_VENDOR: ") + reinterpret_cast<const char*>(glGetString(GL_VENDOR)));

    // The palette error follows the font's lines and comes before the initial skin ("none").
    int error = find_line(lines, palette_error);
    ASSERT_GT(error, 5);
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].find("none") != std::string::npos) {
            EXPECT_GT(static_cast<int>(i), error) << lines[i];
        }
    }

    // One empty line, then the statistics close the log.
    const size_t n = lines.size();
    EXPECT_EQ(lines[n - 3], "");
    EXPECT_EQ(lines[n - 2], "nrtotalframes 0 fTime 0.0");
    EXPECT_EQ(lines[n - 1], "mFPS 0.0");
    EXPECT_EQ(log_stream(), nullptr);
    EXPECT_EQ(display.palette, nullptr);
}

TEST(ViewerStartup, PaletteReadsUpTo768BytesAndLeavesTheRestZero) {
    struct Case {
        const char* name;
        int size; // bytes in palette.lmp; -1 no file, -2 a folder of that name
    };
    const Case cases[] = {{"missing", -1}, {"folder", -2}, {"short", 10}, {"exact", 768}, {"long", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < c.size; i++) bytes.push_back(static_cast<uint8_t>(i * 7 + 1));
        if (c.size >= 0)
            std::ofstream("palette.lmp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), c.size);
        if (c.size == -2) std::filesystem::create_directory("palette.lmp");

        start(32, 32);
        ASSERT_NE(display.palette, nullptr);
        int mismatches = 0;
        for (int i = 0; i < 768; i++) mismatches += display.palette[i] != (i < c.size ? bytes[i] : 0);
        EXPECT_EQ(mismatches, 0);
        viewer_shutdown();
        EXPECT_EQ(find_line(read_lines("sorva_debug.txt"), palette_error) >= 0, c.size < 0);
    }
}

TEST(ViewerStartup, ShutdownStatisticsNeverDivideByZero) {
    struct Case {
        int32_t frames;
        float time;
        const char *frames_line, *fps_line;
    };
    const Case cases[] = {
        {0, 0.0f, "nrtotalframes 0 fTime 0.0", "mFPS 0.0"},
        {12, 0.0f, "nrtotalframes 12 fTime 0.0", "mFPS 0.0"},
        {50, 2.0f, "nrtotalframes 50 fTime 2.0", "mFPS 25.0"},
        {7, 0.04f, "nrtotalframes 7 fTime 0.0", "mFPS 175.0"}, // the rate uses the unrounded time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames_line);
        TempWorkDir dir;
        ASSERT_TRUE(log_open("sorva_debug.txt"));
        viewer.nrtotalframes = c.frames;
        viewer.fTime = c.time;
        viewer_shutdown();
        const std::vector<std::string> expected = {"", c.frames_line, c.fps_line};
        EXPECT_EQ(read_lines("sorva_debug.txt"), expected);
    }
}

TEST(ViewerStartup, ProjectionKeepsAFiniteAspectForEveryClientSize) {
    struct Case {
        int width, height;
        double aspect;
    };
    // A client area without extent has no finite ratio: it is taken as square.
    const Case cases[] = {{400, 200, 2.0}, {384, 441, 384.0 / 441.0}, {384, 0, 1.0}, {0, 0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TempWorkDir dir;
        start(c.width, c.height);
        float m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        for (float v : m) EXPECT_TRUE(std::isfinite(v));
        const double f = 1.0 / std::tan(55.0 / 2.0 * M_PI / 180.0);
        EXPECT_NEAR(m[5], f, 1e-5);
        EXPECT_NEAR(m[0], f / c.aspect, 1e-5);
        EXPECT_NEAR(m[10], -(400.0 + 1.0) / (400.0 - 1.0), 1e-5);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        viewer_shutdown();
    }
}

// Start-up, three frames and shutdown where "sorva_debug.txt" cannot be created, neither in the
// working directory nor in the state folder (one under a file, which no one can make): the log
// goes to standard error, and the viewer runs.
static void run_with_the_log_on_standard_error() {
    setenv("XDG_STATE_HOME", "/dev/null/state", 1);
    const std::string debug_before = headless_debug_output();
    testing::internal::CaptureStderr();
    start(32, 32);
    EXPECT_EQ(log_stream(), stderr);
    EXPECT_NE(headless_debug_output().find("ERROR: Couldn't create sorva_debug.txt", debug_before.size()),
              std::string::npos);
    viewer.cull_on = true;
    for (int i = 0; i < 3; i++) render_frame();
    uint8_t px[4];
    headless_read_pixels(16, 16, 1, 1, px);
    EXPECT_EQ(px[0], 85);
    viewer.nrtotalframes = 3;
    viewer.fTime = 1.5f;
    viewer_shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log_stream(), nullptr);
    EXPECT_NE(err.find("standard error\nSorva Build 123\n"), std::string::npos) << err.substr(0, 200);
    EXPECT_NE(err.find("\nnrtotalframes 3 fTime 1.5\nmFPS 2.0\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("sorva_debug.txt"));
    std::fputs("standard error still open\n", stderr); // log_close left it
    EXPECT_EQ(std::ferror(stderr), 0);
}

TEST(ViewerStartup, RemovedWorkingDirectoryRunsWithTheLogOnStandardError) {
    TempWorkDir dir;
    // Still the working directory, but nothing can be created in it, not even by root.
    ASSERT_EQ(rmdir(dir.path.c_str()), 0);
    run_with_the_log_on_standard_error();
}

TEST(ViewerStartup, ReadOnlyWorkingDirectoryRunsWithTheLogOnStandardError) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory; the removed directory covers this";
    TempWorkDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    run_with_the_log_on_standard_error();
}

// A link (or a named pipe) left as "sorva_debug.txt" in the working directory is neither followed
// nor waited on: the log goes to the state folder, and when the same is planted there, to
// standard error. The link's target keeps its bytes.
TEST(ViewerStartup, APlantedLogNameSendsTheLogToTheStateFolderThenToStandardError) {
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "link");
        TempWorkDir dir;
        const std::filesystem::path state = dir.path / "state";
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        const std::filesystem::path target = dir.path / "precious.txt";
        std::ofstream(target) << "kept";
        auto plant = [&](const std::filesystem::path& at) {
            if (pipe) ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
            else std::filesystem::create_symlink(target, at);
        };
        plant(dir.path / "sorva_debug.txt");
        start(32, 32);
        viewer_shutdown();
        const std::vector<std::string> lines = read_lines((state / "sorva/sorva_debug.txt").c_str());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Sorva Build 123");

        std::filesystem::remove(state / "sorva/sorva_debug.txt");
        plant(state / "sorva/sorva_debug.txt");
        testing::internal::CaptureStderr();
        start(32, 32);
        EXPECT_EQ(log_stream(), stderr);
        viewer_shutdown();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("standard error\nSorva Build 123\n"), std::string::npos);
        std::ifstream in(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
        EXPECT_EQ(std::filesystem::is_symlink(dir.path / "sorva_debug.txt"), !pipe);
    }
}

// A working directory that takes no log sends it to the user's state folder, made on the way:
// $XDG_STATE_HOME/sorva when that is an absolute path, else ~/.local/state/sorva.
TEST(ViewerStartup, LogGoesToTheStateFolderWhenTheWorkingDirectoryRefusesIt) {
    struct Case {
        const char* name;
        const char* xdg_state; // relative to the scratch folder; null unsets, "rel" is a relative path
        const char* expected;  // where the log lands, relative to the scratch folder
    };
    const Case cases[] = {
        {"xdg", "xdg/state", "xdg/state/sorva/sorva_debug.txt"},
        {"unset", nullptr, "home/.local/state/sorva/sorva_debug.txt"},
        {"relative", "rel", "home/.local/state/sorva/sorva_debug.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir scratch;
        const std::filesystem::path base = scratch.path;
        std::filesystem::create_directories(base / "home");
        setenv("HOME", (base / "home").c_str(), 1);
        if (!c.xdg_state) unsetenv("XDG_STATE_HOME");
        else if (std::string(c.xdg_state) == "rel") setenv("XDG_STATE_HOME", "rel", 1);
        else setenv("XDG_STATE_HOME", (base / c.xdg_state).c_str(), 1);
        {
            TempWorkDir dir;
            ASSERT_EQ(rmdir(dir.path.c_str()), 0);
            const std::string debug_before = headless_debug_output();
            start(32, 32);
            EXPECT_NE(log_stream(), nullptr);
            viewer_shutdown();
            EXPECT_EQ(headless_debug_output().find("ERROR: Couldn't create", debug_before.size()), std::string::npos);
        }
        const std::vector<std::string> lines = read_lines((base / c.expected).c_str());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Sorva Build 123");
        EXPECT_EQ(lines.back().rfind("mFPS ", 0), 0u);
    }
}
