// What the view itself tells and gives: F12 saves it as a PNG through the save dialog, and a
// failed open leaves its error line in red across the foot of the view.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/e2e_support.h"

namespace {

const int grey = 85;

// Pixels of the error text: red added over the grey background.
long red_pixels(const E2eImage& image, const E2eRect& rect) {
    long count = 0;
    for (int y = rect.y; y < rect.y + rect.height && y < image.height; y++)
        for (int x = rect.x; x < rect.x + rect.width && x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            if (p[0] >= 200 && p[1] <= 100 && p[2] <= 100) count++;
        }
    return count;
}

} // namespace

class ViewOutput : public E2eTest {};

TEST_F(ViewOutput, F12SavesTheViewAsAPngUnderTheModelsName) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string model = e2e_sample_model(&app);
    if (model.empty()) GTEST_SKIP() << "the sample folder holds no model to look at";
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("m"));
    ASSERT_TRUE(e2e_file_dialog("Open Model", model));
    ASSERT_TRUE(e2e_wait_until(
        [&]() {
            E2eImage view;
            return e2e_view_shot(&app, &view, "model") && e2e_bounds_not_color(view, grey, grey, grey, 2).width > 10;
        },
        10000, 200));

    // The dialog proposes "<model's stem>.png" in the model's folder; Return takes it.
    ASSERT_TRUE(e2e_key("F12"));
    ASSERT_TRUE(e2e_wait_window("^Save Screenshot$", 10000));
    e2e_sleep_ms(600);
    ASSERT_TRUE(e2e_key("Return"));
    ASSERT_TRUE(e2e_wait_window_gone("^Save Screenshot$", 10000));
    const std::string saved = app.dir + "/" + std::filesystem::path(model).stem().string() + ".png";
    ASSERT_TRUE(e2e_wait_until([&]() { return std::filesystem::exists(saved); }, 5000));

    E2eImage png, view;
    ASSERT_TRUE(e2e_read_image(saved, &png));
    e2e_sleep_ms(500); // the view is drawn again where the dialog was
    ASSERT_TRUE(e2e_view_shot(&app, &view, "after_save"));
    ASSERT_EQ(png.width, view.width);
    ASSERT_EQ(png.height, view.height);
    // The model stands still, so every frame since is the frame saved: rows the right way up,
    // every pixel as the X server shows it.
    EXPECT_EQ(e2e_count_differences(png, view, 0), 0);

    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    const std::vector<std::string> lines = e2e_log_lines(&app);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "screenshot saved " + saved), lines.end());
}

TEST_F(ViewOutput, AFailedOpenShowsItsErrorInTheView) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string model = e2e_sample_model(&app);
    if (model.empty()) GTEST_SKIP() << "the sample folder holds no model to cut short";
    // The model's first 40 bytes: not even a whole header.
    const std::string broken = app.dir + "/broken" + std::filesystem::path(model).extension().string();
    {
        std::ifstream in(model, std::ios::binary);
        char head[40] = {};
        in.read(head, sizeof head);
        std::ofstream(broken, std::ios::binary).write(head, sizeof head);
    }
    E2eImage before;
    ASSERT_TRUE(e2e_view_shot(&app, &before, "before"));
    ASSERT_EQ(red_pixels(before, e2e_whole(before)), 0);

    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("m"));
    ASSERT_TRUE(e2e_file_dialog("Open Model", broken));
    // The Text switch is off, and the line shows all the same, at the foot of the view.
    E2eImage view;
    EXPECT_TRUE(e2e_wait_until(
        [&]() {
            return e2e_view_shot(&app, &view, "error") &&
                   red_pixels(view, E2eRect{0, view.height * 3 / 4, view.width, view.height / 4}) > 50;
        },
        10000, 200));
    EXPECT_EQ(red_pixels(view, E2eRect{0, 0, view.width, view.height / 2}), 0);

    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    bool logged = false;
    for (const std::string& line : e2e_log_lines(&app)) logged |= line.rfind("ERROR: model " + broken + " ", 0) == 0;
    EXPECT_TRUE(logged);
}
