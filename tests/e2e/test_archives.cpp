// The real viewer on Quake archives: a player given on the command line as a path through a
// .pk3, textured from a later patch archive; a path that cannot be opened; a bad option.
#include "tests/support/e2e_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

constexpr int BG = 85; // the background grey after start-up

bool blue(const uint8_t* p) { return p[2] > p[0] + 60 && p[2] > p[1] + 60; }  // legs.tga
bool red(const uint8_t* p) { return p[0] > p[1] + 80 && p[0] > p[2] + 80; }   // torso.tga
bool grey(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= 12; }

long count(const E2eImage& image, bool (*hue)(const uint8_t*)) {
    long n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            const bool background = std::abs(p[0] - BG) <= 6 && std::abs(p[1] - BG) <= 6 && std::abs(p[2] - BG) <= 6;
            if (!background && hue(p)) n++;
        }
    return n;
}

std::vector<uint8_t> sample_bytes(const std::string& relative) {
    std::ifstream in(std::string(SORVA_SAMPLES_DIR) + "/" + relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Archives : public E2eTest {
protected:
    // The sample player split as a game ships a patch: models in pak0.pk3, skins and images in
    // zz-patch.pk3. Returns the folder holding both.
    std::string write_player_archives() {
        const fs::path dir = archives.path;
        std::vector<aw::ZipMember> models, skins;
        const std::string player = "players/sample/";
        for (const fs::directory_entry& e : fs::directory_iterator(std::string(SORVA_SAMPLES_DIR) + "/" + player)) {
            const std::string name = e.path().filename().string();
            aw::ZipMember m = aw::stored("models/players/sample/" + name, sample_bytes(player + name));
            (e.path().extension() == ".md3" ? models : skins).push_back(m);
        }
        aw::write((dir / "pak0.pk3").string(), aw::zip(models));
        aw::write((dir / "zz-patch.pk3").string(), aw::zip(skins));
        return dir.string();
    }
    TempDir archives;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(Archives, PlayerThroughAnArchiveOnTheCommandLineIsTextured) {
    const std::string dir = write_player_archives();
    ASSERT_TRUE(e2e_start(&app, {dir + "/pak0.pk3/models/players/sample"}));
    e2e_sleep_ms(600);
    E2eImage image;
    ASSERT_TRUE(e2e_view_shot(&app, &image, "player"));
    const long area = static_cast<long>(image.width) * image.height - e2e_count_color(image, e2e_whole(image), BG, BG, BG, 6);
    ASSERT_GT(area, static_cast<long>(image.width) * image.height / 50) << "no player on display";
    EXPECT_GT(count(image, blue), area / 10);
    EXPECT_GT(count(image, red), area / 10);
    EXPECT_LT(count(image, grey), area / 20) << "a part left on the checkerboard";
}

// An archive on the command line opens its chooser; the filter narrows it to the player folder.
TEST_F(Archives, AnArchiveOpensItsChooserAndThePickOpens) {
    const std::string dir = write_player_archives();
    ASSERT_TRUE(e2e_start(&app, {dir + "/pak0.pk3"}));
    ASSERT_TRUE(e2e_wait_window("^pak0\\.pk3$", 5000));
    ASSERT_TRUE(e2e_type("sample/"));
    e2e_sleep_ms(200);
    ASSERT_TRUE(e2e_key("Return"));
    ASSERT_TRUE(e2e_wait_window_gone("^pak0\\.pk3$", 5000));
    e2e_sleep_ms(600);
    E2eImage image;
    ASSERT_TRUE(e2e_view_shot(&app, &image, "player"));
    const long area = static_cast<long>(image.width) * image.height - e2e_count_color(image, e2e_whole(image), BG, BG, BG, 6);
    ASSERT_GT(area, static_cast<long>(image.width) * image.height / 50) << "no player on display";
    EXPECT_GT(count(image, blue), area / 10);
}

// Paths through an archive typed into the dialogs: a model into Open Model, a player folder into
// the folder browser. The desktop's file system cannot see inside the archive; the viewer can.
TEST_F(Archives, PathsThroughAnArchiveTypedIntoTheDialogsOpen) {
    const std::string dir = write_player_archives();
    ASSERT_TRUE(e2e_start(&app));
    const std::string head = dir + "/pak0.pk3/models/players/sample/head.md3";
    ASSERT_TRUE(e2e_focus(&app) && e2e_key("m") && e2e_file_dialog("Open Model", head));
    e2e_sleep_ms(400);
    const std::string player = dir + "/pak0.pk3/models/players/sample";
    ASSERT_TRUE(e2e_focus(&app) && e2e_key("d") && e2e_file_dialog("Select a directory to q3_player:", player));
    e2e_sleep_ms(600);
    E2eImage image;
    ASSERT_TRUE(e2e_view_shot(&app, &image, "player"));
    const long area = static_cast<long>(image.width) * image.height - e2e_count_color(image, e2e_whole(image), BG, BG, BG, 6);
    ASSERT_GT(area, static_cast<long>(image.width) * image.height / 50) << "no player on display";
    EXPECT_GT(count(image, blue), area / 10);
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("f", "x") && e2e_wait_exit(&app, 10000));
    const std::vector<std::string> log = e2e_log_lines(&app);
    bool head_read = false;
    for (const std::string& line : log) head_read |= line == head + " -----------------------------";
    EXPECT_TRUE(head_read) << "no section line for " << head;
}

TEST_F(Archives, APathThatCannotBeOpenedIsToldAndTheViewerStartsEmpty) {
    ASSERT_TRUE(e2e_start(&app, {"missing.md3"}));
    e2e_sleep_ms(300);
    const std::string line = "sorva: cannot open missing.md3: no such file or folder";
    EXPECT_NE(read_file(app.dir + "/sorva_output.txt").find(line), std::string::npos);
    ASSERT_TRUE(e2e_running(&app));
    // The log is whole once the viewer has quit; it holds the line the view showed.
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("f", "x") && e2e_wait_exit(&app, 10000));
    const std::vector<std::string> log = e2e_log_lines(&app);
    const std::string error = "ERROR: missing.md3 cannot be opened: no such file or folder";
    EXPECT_NE(std::find(log.begin(), log.end(), error), log.end());
}

TEST(ArchivesCommandLine, UnknownOptionExitsTwoWithoutAWindow) {
    FILE* p = popen((e2e_quote(SORVA_EXE) + " --bogus 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(out.rfind("sorva: unknown option --bogus\nusage: sorva [OPTIONS] [PATH]", 0), 0u) << out;
}
