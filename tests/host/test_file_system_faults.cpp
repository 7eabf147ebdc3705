// File-system faults under the open dialogs and the loaders: a model or skin that is a folder, a
// named pipe, unreadable or empty, one removed while its dialog is up, and a working directory
// where the log cannot be written. Nothing may crash or hang, and where there is a log it holds
// the readers' own lines.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include "host/ui.h"
#include "tests/support/gl_work_dir.h"
#include "textures/texture.h"
#include "viewer/render.h"
#include "viewer/startup.h"

namespace {

const std::string samples = SORVA_SAMPLES_DIR;

// A reader that blocks for good fails the case instead of stalling the suite.
void watchdog(unsigned seconds) {
    signal(SIGALRM, SIG_DFL);
    alarm(seconds);
}

std::string removed_by_hook; // the file the modal hook deletes while a dialog is up
void remove_while_dialog_is_up() { std::filesystem::remove(removed_by_hook); }

class FileSystemFaults : public GlWorkDir {
protected:
    void TearDown() override {
        alarm(0);
        headless_set_modal_hook(nullptr);
        GlWorkDir::TearDown();
    }

    // Every reader on one path, as the open dialogs choose them by extension.
    std::vector<std::string> read_everything(const std::string& base) {
        take_log();
        for (const char* ext : {".md2", ".mdl", ".md3"}) {
            open_model(base + ext);
            EXPECT_EQ(test_model_primitives(), 0) << base << ext;
        }
        load_pcx_texture(&display.main_texture, (base + ".pcx").c_str());
        load_tga_texture(&display.main_texture, (base + ".tga").c_str());
        EXPECT_FALSE(load_bmp_texture(&display.main_texture, (base + ".bmp").c_str()));
        EXPECT_FALSE(load_jpg_texture(&display.main_texture, (base + ".jpg").c_str()));
        EXPECT_EQ(display.main_texture.width, 2); // the checkerboard
        skin_file_load((base + ".skin").c_str(), nullptr);
        free_model();
        return take_log();
    }

    // The lines of a path that cannot be opened at all, reader by reader.
    void expect_cannot_open(const std::vector<std::string>& log, const std::string& base) {
        for (const char* ext : {".md2", ".mdl", ".md3"})
            EXPECT_TRUE(test_has_line(log, "ERROR: model " + base + ext + " open faild")) << ext;
        EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + base + ".pcx"));
        EXPECT_TRUE(test_has_line(log, "LoadTGA: Couldn't read " + base + ".tga"));
        EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + base + ".tga"));
        EXPECT_TRUE(test_has_line(log, "ERROR: skin " + base + ".skin open faild"));
    }
};

} // namespace

TEST_F(FileSystemFaults, FoldersInPlaceOfFiles) {
    for (const char* ext : {".md2", ".mdl", ".md3", ".pcx", ".tga", ".bmp", ".jpg", ".skin"})
        std::filesystem::create_directory(path(std::string("folder") + ext));
    expect_cannot_open(read_everything(path("folder")), path("folder"));
}

TEST_F(FileSystemFaults, NamedPipesInPlaceOfFilesDoNotBlock) {
    watchdog(30);
    for (const char* ext : {".md2", ".mdl", ".md3", ".pcx", ".tga", ".bmp", ".jpg", ".skin"})
        ASSERT_EQ(mkfifo(path(std::string("pipe") + ext).c_str(), 0644), 0);
    expect_cannot_open(read_everything(path("pipe")), path("pipe"));
}

TEST_F(FileSystemFaults, UnreadableFiles) {
    if (!test_obey_permission_bits()) GTEST_SKIP() << "cannot give up the right to ignore permission bits";
    for (const char* ext : {".md2", ".mdl", ".md3", ".pcx", ".tga", ".bmp", ".jpg", ".skin"}) {
        const std::string p = path(std::string("locked") + ext);
        ASSERT_TRUE(write_file(p, Bytes(200, 1)));
        ASSERT_EQ(chmod(p.c_str(), 0), 0);
    }
    if (FILE* f = std::fopen(path("locked.md2").c_str(), "rb")) {
        std::fclose(f);
        GTEST_SKIP() << "permission bits do not stop reads here";
    }
    expect_cannot_open(read_everything(path("locked")), path("locked"));
}

TEST_F(FileSystemFaults, EmptyFiles) {
    for (const char* ext : {".md2", ".mdl", ".md3", ".pcx", ".tga", ".bmp", ".jpg", ".skin"})
        ASSERT_TRUE(write_file(path(std::string("empty") + ext), {}));
    const std::string base = path("empty");
    const std::vector<std::string> log = read_everything(base);
    EXPECT_NE(test_line_starting(log, "ERROR: model " + base + ".md3 "), "");
    EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + base + ".pcx"));
    EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + base + ".tga"));
    // An empty skin file binds nothing and says only that it was read.
    EXPECT_TRUE(test_has_line(log, "loading skin file " + base + ".skin ...."));
    EXPECT_EQ(test_line_starting(log, "ERROR: skin " + base), "");
}

// The file goes while the dialog is up: the dialog refuses it, and the model on display stays.
TEST_F(FileSystemFaults, ModelRemovedWhileItsDialogIsUp) {
    write("skin.pcx", pcx_fixture());
    const std::string first = write("first.md2", md2_fixture());
    const std::string second = write("second.md2", md2_fixture());
    headless_script_file(first.c_str());
    open_model_dialog();
    ASSERT_EQ(display.model_kind, MODEL_MD2);
    const int drawn = test_model_primitives();
    ASSERT_GT(drawn, 0);
    take_log();

    removed_by_hook = second;
    headless_set_modal_hook(remove_while_dialog_is_up);
    headless_script_file(second.c_str());
    open_model_dialog();
    EXPECT_EQ(display.model_kind, MODEL_MD2);
    EXPECT_EQ(std::string(display.model_path), first);
    EXPECT_EQ(test_model_primitives(), drawn);
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "");
}

// The folder browser returns a player folder whose parts are gone or are not files by then.
TEST_F(FileSystemFaults, PlayerFolderEmptiedWhileItsDialogIsUp) {
    const std::filesystem::path player = dir / "player";
    std::filesystem::copy(samples + "/players/sample", player);
    removed_by_hook = (player / "lower.md3").string();
    headless_set_modal_hook(remove_while_dialog_is_up);
    headless_script_folder(player.c_str());
    take_log();
    open_player_dialog();
    std::vector<std::string> log = take_log();
    EXPECT_TRUE(test_has_line(log, "ERROR: model " + removed_by_hook + " open faild"));
    EXPECT_EQ(display.md3_root, nullptr);
    EXPECT_EQ(test_model_primitives(), 0);

    // Legs back, but the head is a folder and the legs' skin file is a pipe.
    std::filesystem::copy_file(samples + "/players/sample/lower.md3", player / "lower.md3");
    std::filesystem::remove(player / "head.md3");
    std::filesystem::create_directory(player / "head.md3");
    std::filesystem::remove(player / "lower_default.skin");
    ASSERT_EQ(mkfifo((player / "lower_default.skin").c_str(), 0644), 0);
    watchdog(30);
    headless_set_modal_hook(nullptr);
    headless_script_folder(player.c_str());
    open_player_dialog();
    log = take_log();
    EXPECT_TRUE(test_has_line(log, "ERROR: model " + (player / "head.md3").string() + " open faild"));
    EXPECT_TRUE(test_has_line(log, "ERROR: skin " + (player / "lower_default.skin").string() + " open faild"));
    EXPECT_NE(display.md3_root, nullptr);
    EXPECT_GT(test_model_primitives(), 0); // legs and torso
}

// Start-up in a folder where "sorva_debug.txt" cannot be created: no log, and the viewer works.
TEST_F(FileSystemFaults, ReadOnlyWorkingDirectory) {
    if (!test_obey_permission_bits()) GTEST_SKIP() << "cannot give up the right to ignore permission bits";
    log_close();
    const std::filesystem::path locked = dir / "locked";
    std::filesystem::create_directory(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    if (FILE* f = std::fopen((locked / "probe").c_str(), "w")) {
        std::fclose(f);
        GTEST_SKIP() << "permission bits do not stop writes here";
    }
    std::filesystem::current_path(locked);
    // The log goes to the state folder instead.
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    viewer.client_width = 64;
    viewer.client_height = 64;
    viewer_startup();
    EXPECT_NE(log_stream(), nullptr);
    const std::string model = samples + "/models/q2/sample.md2";
    headless_script_file(model.c_str());
    open_model_dialog();
    EXPECT_EQ(display.model_kind, MODEL_MD2);
    render_frame();
    EXPECT_GT(test_model_primitives(), 0);
    std::filesystem::current_path(locked);
    load_pcx_texture(&display.main_texture, "missing.pcx");
    viewer_shutdown();
    display.model_kind = MODEL_NONE;
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    EXPECT_TRUE(std::filesystem::exists(dir / "state" / "sorva" / "sorva_debug.txt"));
}
