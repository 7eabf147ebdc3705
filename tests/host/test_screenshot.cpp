// Saving the view: F12 and "Save &Screenshot..." read the next frame back, then the save dialog
// runs between frames with a name after the model, and the picture is written as a PNG.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "formats/md3_parse.h"
#include "host/host.h"
#include "models/md3_model.h"
#include "platform/headless/headless.h"
#include "resources/resources.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"
#include "viewer/screenshot.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;

namespace {

class Screenshot : public TempDirTest {};

struct Seen {
    bool at_save;             // the save dialog came up
    int frames, swaps;        // frames rendered and shown by then
    std::vector<uint8_t> view; // the view then, RGBA rows bottom-up as GL reads them
} seen;

// At the save dialog: what is on screen, then the quit key for after it.
void look_at_save_dialog() {
    if (headless_dialog_calls().empty() || headless_dialog_calls().back().kind != "save") return;
    seen.at_save = true;
    seen.frames = viewer.nrtotalframes;
    seen.swaps = headless_paints_swapped();
    seen.view.resize(static_cast<size_t>(viewer.client_width) * viewer.client_height * 4);
    headless_read_pixels(0, 0, viewer.client_width, viewer.client_height, seen.view.data());
    headless_post(PLAT_WM_KEYDOWN, PLAT_VK_ESCAPE, 0);
}

bool read_png(const std::string& path, png_image* image, std::vector<uint8_t>* rgb) {
    memset(image, 0, sizeof *image);
    image->version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(image, path.c_str())) return false;
    image->format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(*image));
    return png_image_finish_read(image, nullptr, rgb->data(), 0, nullptr) != 0;
}

} // namespace

TEST_F(Screenshot, AKeyOrTheMenuSavesTheNextFrameAfterItIsShown) {
    const std::string model = std::string(SORVA_SAMPLES_DIR) + "/models/q2/sample.md2";
    ASSERT_TRUE(fs::exists(model));
    struct {
        const char* name;
        uint32_t message, wparam;
    } cases[] = {
        {"F12", PLAT_WM_KEYDOWN, PLAT_VK_F12},
        {"menu", PLAT_WM_COMMAND, CMD_SAVE_SCREENSHOT},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen = {};
        headless_clear_dialog_calls();
        const std::string target = (dir / (std::string(c.name) + ".png")).string();
        headless_set_modal_hook(look_at_save_dialog);
        headless_post(PLAT_WM_COMMAND, CMD_OPEN_MODEL, 0);
        headless_script_file(model.c_str());
        headless_post(c.message, c.wparam, 0);
        headless_script_save(target.c_str());
        EXPECT_EQ(host_main(""), 0);

        ASSERT_TRUE(seen.at_save);
        // Never inside a paint: the frame read was drawn and shown before the dialog came up.
        EXPECT_GE(seen.frames, 1);
        EXPECT_EQ(seen.swaps, seen.frames);
        const HeadlessDialogCall& call = headless_dialog_calls().back();
        EXPECT_EQ(call.title, "Save Screenshot");
        EXPECT_EQ(call.initial_file, "sample.png");
        ASSERT_EQ(call.filters.size(), 1u);
        EXPECT_STREQ(call.filters[0].patterns, "*.png");
        EXPECT_TRUE(call.flags & PLAT_OFN_OVERWRITEPROMPT);

        png_image image;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(read_png(target, &image, &rgb));
        ASSERT_EQ(image.width, 384u);
        ASSERT_EQ(image.height, 441u);
        // The file's rows run top-down, GL's bottom-up; the model stood still, so the view at the
        // dialog is the frame saved.
        long different = 0, model_pixels = 0;
        for (uint32_t y = 0; y < image.height; y++)
            for (uint32_t x = 0; x < image.width; x++) {
                const uint8_t* file = &rgb[(y * image.width + x) * 3];
                const uint8_t* gl = &seen.view[((image.height - 1 - y) * image.width + x) * 4];
                if (memcmp(file, gl, 3) != 0) different++;
                if (file[0] != 85 || file[1] != 85 || file[2] != 85) model_pixels++;
            }
        EXPECT_EQ(different, 0);
        EXPECT_GT(model_pixels, 100); // the model is in the picture, not only the background
        EXPECT_NE(log_text().find("\nscreenshot saved " + target + "\n"), std::string::npos);
        fs::current_path(dir);
    }
}

TEST_F(Screenshot, ACancelledDialogWritesNothingAndAFailedWriteIsAnError) {
    headless_set_modal_hook(look_at_save_dialog); // quits after the dialog
    // Cancelled: no file, no error.
    headless_post(PLAT_WM_KEYDOWN, PLAT_VK_F12, 0);
    headless_script_save(nullptr);
    EXPECT_EQ(host_main(""), 0);
    ASSERT_EQ(headless_dialog_calls().size(), 1u);
    EXPECT_EQ(headless_dialog_calls()[0].initial_file, "sorva.png"); // nothing on display
    EXPECT_FALSE(fs::exists(dir / "sorva.png"));
    EXPECT_FALSE(screenshot_waiting());
    EXPECT_EQ(log_text().find("ERROR: screenshot"), std::string::npos);
    EXPECT_STREQ(log_last_error(), "");

    // A folder nothing can be created in: the log says so, and so does the view.
    headless_post(PLAT_WM_KEYDOWN, PLAT_VK_F12, 0);
    headless_script_save("/proc/sorva.png");
    EXPECT_EQ(host_main(""), 0);
    EXPECT_NE(log_text().find("ERROR: screenshot /proc/sorva.png cannot be written\n"), std::string::npos);
    EXPECT_STREQ(log_last_error(), "ERROR: screenshot /proc/sorva.png cannot be written");
    EXPECT_FALSE(screenshot_waiting());
}

// The file the model on display came from is never written over, whatever path, link or archive
// the dialog's answer takes to it; the picture is dropped and the view shows the error.
TEST_F(Screenshot, TheModelOnDisplayIsNeverWrittenOver) {
    fs::copy_file(std::string(SORVA_SAMPLES_DIR) + "/models/q2/sample.md2", dir / "sample.md2");
    ASSERT_EQ(symlink(".", (dir / "here").c_str()), 0);
    ASSERT_EQ(symlink("sample.md2", (dir / "link.png").c_str()), 0);
    ASSERT_EQ(link((dir / "sample.md2").c_str(), (dir / "hard.png").c_str()), 0);
    std::ifstream in(dir / "sample.md2", std::ios::binary);
    const std::string model_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& target : {(dir / "sample.md2").string(), (dir / "here/sample.md2").string(),
                                      (dir / "link.png").string(), (dir / "hard.png").string()}) {
        SCOPED_TRACE(target);
        headless_clear_dialog_calls();
        headless_set_modal_hook(look_at_save_dialog);
        headless_post(PLAT_WM_COMMAND, CMD_OPEN_MODEL, 0);
        headless_script_file((dir / "sample.md2").c_str());
        headless_post(PLAT_WM_KEYDOWN, PLAT_VK_F12, 0);
        headless_script_save(target.c_str());
        EXPECT_EQ(host_main(""), 0);
        fs::current_path(dir);
        const std::string line = "ERROR: screenshot " + target + " is the model on display: not written over";
        EXPECT_NE(log_text().find(line + "\n"), std::string::npos);
        EXPECT_STREQ(log_last_error(), line.c_str());
        EXPECT_FALSE(screenshot_waiting());
        std::ifstream after(dir / "sample.md2", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), model_bytes);
        EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    }
}

// Every model of an MD3 tag tree counts, and an archive counts for what lies in it.
TEST(ScreenshotModelFile, ThePartsOfATreeAndTheirArchive) {
    namespace aw = archive_writer;
    const fs::path dir = fs::temp_directory_path() / ("sorva_shot_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(aw::write((dir / "pak0.pk3").string(), aw::zip({aw::stored("models/head.md3", "IDP3")})));
    std::ofstream(dir / "lower.md3") << "IDP3";
    std::ofstream(dir / "upper.md3") << "IDP3";
    std::string lower = (dir / "lower.md3").string(), upper = (dir / "upper.md3").string(),
                head = (dir / "pak0.pk3/models/head.md3").string();
    Md3Model legs_file = {}, torso_file = {}, head_file = {};
    legs_file.num_tags = 2;
    torso_file.num_tags = 1;
    Md3Node legs = {}, torso = {}, head_model = {};
    Md3Node* legs_children[2] = {nullptr, &torso};
    Md3Node* torso_children[1] = {&head_model};
    legs.file = &legs_file;
    legs.path = lower.data();
    legs.children = legs_children;
    torso.file = &torso_file;
    torso.path = upper.data();
    torso.children = torso_children;
    head_model.file = &head_file;
    head_model.path = head.data();
    display.model_kind = MODEL_MD3;
    snprintf(display.model_path, sizeof display.model_path, "%s", lower.c_str());
    display.md3_root = &legs;
    struct Case {
        fs::path path;
        bool refused; // else it is written, but there is no picture to write
    };
    for (const Case& c : {Case{dir / "lower.md3", true}, Case{dir / "upper.md3", true}, Case{dir / "pak0.pk3", true},
                          Case{dir / "other.png", false}}) {
        SCOPED_TRACE(c.path.string());
        log_error_reset();
        EXPECT_FALSE(screenshot_save(c.path.c_str()));
        const std::string reason = c.refused ? " is the model on display: not written over" : " has no picture to save";
        EXPECT_EQ(log_last_error(), "ERROR: screenshot " + c.path.string() + reason);
    }
    display.md3_root = nullptr;
    display.model_kind = MODEL_NONE;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);
    fs::remove_all(dir);
}

TEST(ScreenshotName, TheModelOnDisplayNamesThePicture) {
    Md3Node root = {};
    struct {
        int32_t kind;
        const char* model_path;
        const char* md3_path; // the first MD3 model's, null for none
        const char* proposed;
    } cases[] = {
        {MODEL_NONE, "none", nullptr, "sorva.png"},
        {MODEL_NONE, "/m/old.md2", nullptr, "sorva.png"}, // freed: nothing on display
        {MODEL_MD2, "/m/q2/knight.md2", nullptr, "knight.png"},
        {MODEL_MDL, "relative.v2.mdl", nullptr, "relative.v2.png"},
        {MODEL_MDL, "/m/.mdl", nullptr, ".mdl.png"}, // a name that starts with its only dot is all stem
        {MODEL_MD3, "/m/gun.md3", "/m/gun.md3", "gun.png"},
        {MODEL_MD3, "/m/gun.md3", "/q3/players/sarge/lower.md3", "sarge.png"}, // a player: its folder
        {MODEL_MD3, "/m/gun.md3", "lower.md3", "lower.png"},                   // no folder to name it
        {MODEL_MD3, "/m/gun.md3", nullptr, "gun.png"},                         // its reader failed
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        display.model_kind = c.kind;
        snprintf(display.model_path, sizeof display.model_path, "%s", c.model_path);
        root.path = const_cast<char*>(c.md3_path);
        display.md3_root = c.md3_path ? &root : nullptr;
        char name[PLAT_PATH_MAX];
        screenshot_proposed_name(name, sizeof name);
        EXPECT_STREQ(name, c.proposed);
    }
    display.md3_root = nullptr;
    display.model_kind = MODEL_NONE;
}
