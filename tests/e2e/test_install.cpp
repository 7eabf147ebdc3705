// The installed viewer: cmake --install into a scratch prefix, the desktop entry and metainfo as
// the desktop's checkers read them, and the installed sorva started from a folder without its
// data files, which it must find in the installation.
#include "tests/support/e2e_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class Install : public E2eTest {
protected:
    TempDir prefix_dir, empty_dir; // the installation, and a folder without the data files
    std::string prefix = prefix_dir.path.string(), empty = empty_dir.path.string();
    E2eApp reference;

    void SetUp() override {
        E2eTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_FALSE(prefix.empty());
        ASSERT_FALSE(empty.empty());
        ASSERT_EQ(e2e_run("cmake --install " + e2e_quote(SORVA_BINARY_DIR) + " --prefix " + e2e_quote(prefix), nullptr,
                          120),
                  0);
    }
    void TearDown() override {
        e2e_kill(&reference);
        e2e_remove_dir(&reference);
        E2eTest::TearDown();
    }

    // The second overlay line ("curframe 0 ..."): the same text in every run, unlike the FPS.
    static E2eImage second_line(const E2eImage& view) {
        const int top = static_cast<int>(view.height * (0.5206 - 0.4797) / (2 * 0.5206)) + 1;
        const int bottom = view.height / 10;
        E2eImage band;
        band.width = view.width * 3 / 4;
        band.height = bottom - top;
        for (int y = top; y < bottom; y++)
            for (int x = 0; x < band.width; x++) band.rgb.insert(band.rgb.end(), view.at(x, y), view.at(x, y) + 3);
        return band;
    }
};

TEST_F(Install, DesktopFilesValidateAndTheViewerFindsItsDataInTheInstallation) {
    EXPECT_EQ(e2e_run("desktop-file-validate " + e2e_quote(prefix + "/share/applications/io.github.sorva.Sorva.desktop")),
              0);
    EXPECT_EQ(e2e_run("appstreamcli validate --no-net " +
                      e2e_quote(prefix + "/share/metainfo/io.github.sorva.Sorva.metainfo.xml")),
              0);
    for (const char* file : {"bin/sorva", "bin/sorva-thumb", "share/sorva/palette.lmp", "share/sorva/Q3Font.jpg",
                             "share/mime/packages/io.github.sorva.Sorva.xml", "share/thumbnailers/sorva.thumbnailer",
                             "share/man/man1/sorva.1", "share/man/man1/sorva-thumb.1",
                             "share/icons/hicolor/scalable/apps/io.github.sorva.Sorva.svg",
                             "share/icons/hicolor/16x16/apps/io.github.sorva.Sorva.png",
                             "share/icons/hicolor/256x256/apps/io.github.sorva.Sorva.png"})
        EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;

    // The overlay as the viewer draws it with the font in its current directory...
    ASSERT_TRUE(e2e_start(&reference));
    ASSERT_TRUE(e2e_focus(&reference) && e2e_menu("v", "t") && e2e_sleep_ms(400));
    E2eImage with_data;
    ASSERT_TRUE(e2e_view_shot(&reference, &with_data, "reference"));
    e2e_kill(&reference);

    // ...and the installed viewer started where there is none: the same letters, not the
    // checkerboard's grey blocks.
    app.start_dir = empty;
    ASSERT_TRUE(e2e_start_exe(&app, prefix + "/bin/sorva", {}));
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("v", "t") && e2e_sleep_ms(400));
    E2eImage installed;
    ASSERT_TRUE(e2e_view_shot(&app, &installed, "installed"));
    ASSERT_EQ(installed.width, with_data.width);
    ASSERT_EQ(installed.height, with_data.height);
    const E2eImage a = second_line(with_data), b = second_line(installed);
    const long area = static_cast<long>(a.width) * a.height;
    EXPECT_GT(area - e2e_count_color(a, e2e_whole(a), 85, 85, 85, 40), 20) << "no text drawn at all";
    EXPECT_EQ(e2e_count_differences(a, b, 40), 0);

    // The log goes to the folder it was started in, and tells of no missing palette.
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("f", "x"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    const std::vector<std::string> log = e2e_read_lines(empty + "/sorva_debug.txt");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Sorva Build 123");
    for (const std::string& line : log) EXPECT_EQ(line.find("ERROR: Couldn't open palette.lmp"), std::string::npos);
}

} // namespace
