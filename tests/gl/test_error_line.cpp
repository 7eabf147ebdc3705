// The error line of the last failed open: kept by the log from the moment an open begins, drawn in
// red across the foot of the view whatever the Text switch says, forgotten when the next open
// begins; and the notice about the model on display (colours not its game's), drawn in amber.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "host/ui.h"
#include "models/md3.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "viewer/render.h"
#include "viewer/startup.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;

namespace {

enum { WIDTH = 384, HEIGHT = 441 };

class ErrorLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temporary folder";
        const fs::path samples = SORVA_SAMPLES_DIR;
        // The font atlas, and a good model with its skin; no palette, so start-up has an error of its own.
        for (const char* name : {"Q3Font.jpg", "models/q2/sample.md2", "models/q2/skin.pcx"})
            fs::copy_file(samples / name, dir / fs::path(name).filename());
        ASSERT_TRUE(headless_gl_init(WIDTH, HEIGHT));
        viewer.client_width = WIDTH;
        viewer.client_height = HEIGHT;
        viewer_startup();
    }
    void TearDown() override {
        viewer_shutdown();
    }
    std::string log_text() {
        fflush(log_stream());
        std::ifstream in(dir / "sorva_debug.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Pixels that `match` picks in GL rows [y0, y1) of a frame drawn now.
    template <typename Match>
    static long frame_pixels(int y0, int y1, Match match) {
        render_frame();
        const GlPicture picture = test_gl_read(WIDTH, HEIGHT);
        long count = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < WIDTH; x++) count += match(picture.at(x, y)) ? 1 : 0;
        return count;
    }
    // Red text pixels over the grey background.
    long red_pixels(int y0, int y1) {
        return frame_pixels(y0, y1, [](const uint8_t* p) { return p[0] >= 200 && p[1] <= 100 && p[2] <= 100; });
    }
    // Bright white text pixels (the FPS and frame lines) in the same rows.
    long white_pixels(int y0, int y1) {
        return frame_pixels(y0, y1, [](const uint8_t* p) { return p[0] >= 200 && p[1] >= 200 && p[2] >= 200; });
    }
    TempWorkDir work; // start-up finds its files and writes its log here
    fs::path dir = work.path;
};

} // namespace

TEST_F(ErrorLine, AFailedOpenIsShownInRedUntilTheNextOpenBegins) {
    EXPECT_NE(log_text().find("ERROR: Couldn't open palette.lmp"), std::string::npos);
    EXPECT_STREQ(log_last_error(), ""); // start-up's errors stay in the log
    EXPECT_EQ(red_pixels(0, HEIGHT), 0);

    const std::string truncated = (dir / "truncated.md2").string();
    {
        // The good model cut after its header: every section lies past the end.
        std::ifstream in(dir / "sample.md2", std::ios::binary);
        char head[100] = {};
        in.read(head, sizeof head);
        std::ofstream(truncated, std::ios::binary).write(head, sizeof head);
    }
    fs::create_directory(dir / "empty_player");
    std::ofstream(dir / "bad.pcx", std::ios::binary) << "not a picture";
    struct {
        const char* what;
        std::function<void()> open;
        std::string line; // the start of the line shown
    } cases[] = {
        {"model", [&]() { open_model_file(truncated.c_str()); }, "ERROR: model " + truncated + " "},
        {"skin",
         [&]() {
             headless_script_file((dir / "bad.pcx").c_str());
             open_skin_dialog();
         },
         "ERROR: Couldn't load texture " + (dir / "bad.pcx").string()},
        {"player", [&]() { player_open_folder("empty_player", (dir / "empty_player").c_str()); }, "ERROR: model "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        viewer.text_on = false;
        c.open();
        const std::string shown = log_last_error();
        EXPECT_EQ(shown.rfind(c.line, 0), 0u) << shown;
        EXPECT_NE(log_text().find(shown + "\n"), std::string::npos); // the log has the same line
        // The foot of the view, and only there, with the Text switch off.
        EXPECT_GT(red_pixels(0, HEIGHT / 4), 50);
        EXPECT_EQ(red_pixels(HEIGHT / 4, HEIGHT), 0);
        // With the switch on, the FPS and frame lines are still drawn at the top.
        viewer.text_on = true;
        EXPECT_GT(white_pixels(HEIGHT * 7 / 8, HEIGHT), 50);
        EXPECT_GT(red_pixels(0, HEIGHT / 4), 50);

        // A later line that is not an error leaves it; the next open that succeeds clears it.
        log_printf("a progress line ....\n");
        EXPECT_EQ(std::string(log_last_error()), shown);
        open_model_file((dir / "sample.md2").c_str());
        EXPECT_STREQ(log_last_error(), "");
        free_model_on_display(); // the model's own colours out of the way
        EXPECT_EQ(red_pixels(0, HEIGHT), 0);
    }
}

TEST_F(ErrorLine, ALongLineWrapsAcrossRowsAndTheLastErrorWins) {
    open_model_file("first.md2");
    const std::string first = log_last_error();
    EXPECT_EQ(first.rfind("ERROR: model first.md2 ", 0), 0u) << first;
    const std::string long_name = dir.string() + "/" + std::string(150, 'x') + ".md2";
    open_model_file(long_name.c_str());
    const std::string second = log_last_error();
    EXPECT_EQ(second.rfind("ERROR: model " + long_name, 0), 0u);
    // Five rows or more of 36 glyphs, all inside the view's lower half: the top row well above
    // where a single row would sit.
    viewer.text_on = false;
    EXPECT_GT(red_pixels(HEIGHT / 6, HEIGHT / 2), 50);
    EXPECT_EQ(red_pixels(HEIGHT / 2, HEIGHT), 0);
}

TEST_F(ErrorLine, AQuakeModelOutOfItsGamesColoursSaysSoInAmberUntilTheNextOpen) {
    const fs::path samples = SORVA_SAMPLES_DIR;
    fs::copy_file(samples / "models/q1/sample.mdl", dir / "x.mdl");
    fs::create_directories(dir / "q/id1/progs");
    fs::create_directories(dir / "q/id1/gfx");
    fs::copy_file(samples / "models/q1/sample.mdl", dir / "q/id1/progs/x.mdl");
    fs::copy_file(samples / "palette.lmp", dir / "q/id1/gfx/palette.lmp");
    const auto amber = [](const uint8_t* p) { return p[0] >= 200 && p[1] >= 120 && p[1] <= 220 && p[2] <= 110; };
    viewer.text_on = false;

    // No game around it: start-up's palette, and a line saying so at the foot of the view.
    open_model_file((dir / "x.mdl").c_str());
    const std::string notice = log_last_notice();
    EXPECT_NE(notice.find("The colours are not the game's"), std::string::npos) << notice;
    EXPECT_NE(log_text().find(notice + "\n"), std::string::npos);
    EXPECT_STREQ(log_last_error(), "");
    EXPECT_GT(frame_pixels(0, HEIGHT / 4, amber), 50);
    EXPECT_EQ(red_pixels(0, HEIGHT), 0);

    // In its game, its game's palette and no line.
    open_model_file((dir / "q/id1/progs/x.mdl").c_str());
    EXPECT_STREQ(log_last_notice(), "");
    EXPECT_NE(log_text().find("palette: " + (dir / "q/id1/gfx/palette.lmp").string() + "\n"), std::string::npos);
    free_model_on_display();
    EXPECT_EQ(frame_pixels(0, HEIGHT / 4, amber), 0);
}
