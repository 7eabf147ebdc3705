// The real viewer: Open Skin with the test card in every image kind shows the same picture on the
// MD2 sample, and "&Text" draws the two overlay lines in the top-left corner.
#include "tests/support/e2e_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Skins : public E2eTest {
protected:
    bool open_skin(const std::string& name) {
        return e2e_focus(&app) && e2e_key("s") && e2e_file_dialog("Open Skin", app.dir + "/" + name) &&
               e2e_sleep_ms(400);
    }
};

TEST_F(Skins, EveryKindShowsTheSamePicture) {
    // The fixed camera: the share of the view the model fills is the one these tolerances knew.
    ASSERT_TRUE(e2e_start(&app, {"--no-fit"}));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("m"));
    ASSERT_TRUE(e2e_file_dialog("Open Model", app.dir + "/models/q2/sample.md2"));
    e2e_sleep_ms(400);
    E2eImage own;
    ASSERT_TRUE(e2e_view_shot(&app, &own, "own_skin"));

    ASSERT_TRUE(open_skin("skin_test.pcx"));
    E2eImage card;
    ASSERT_TRUE(e2e_view_shot(&app, &card, "pcx"));
    // The card differs from the model's own skin, so the model shows it.
    ASSERT_GT(e2e_count_differences(own, card, 24), 200);

    struct {
        const char* file;
        int tolerance; // JPEG is lossy; everything else holds the very same pixels
    } kinds[] = {
        {"skin_test_raw24.tga", 2},     {"skin_test_raw32_top.tga", 2}, {"skin_test_rle24.tga", 2},
        {"skin_test_rle32_top.tga", 2}, {"skin_test_24.bmp", 2},        {"skin_test_32.bmp", 2},
        {"skin_test_topdown.bmp", 2},   {"skin_test.jpg", 48},          {"skin_test_rgba.png", 2},
        {"skin_test_palette.png", 2},   {"skin_test_rgb16_interlaced.png", 2},
    };
    long view_pixels = static_cast<long>(card.width) * card.height;
    for (auto& k : kinds) {
        SCOPED_TRACE(k.file);
        ASSERT_TRUE(open_skin(k.file));
        E2eImage shot;
        ASSERT_TRUE(e2e_view_shot(&app, &shot, k.file));
        // An upside-down or sheared card would move large parts of the picture.
        EXPECT_LT(e2e_count_differences(card, shot, k.tolerance), view_pixels / 500 + 10);
    }

    // A JPEG that cannot be read leaves the checkerboard: a different picture again.
    {
        FILE* f = std::fopen((app.dir + "/broken.jpg").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a JPEG at all", f);
        std::fclose(f);
    }
    ASSERT_TRUE(open_skin("broken.jpg"));
    E2eImage checker;
    ASSERT_TRUE(e2e_view_shot(&app, &checker, "checkerboard"));
    EXPECT_GT(e2e_count_differences(card, checker, 24), 200);

    ASSERT_TRUE(e2e_key("Escape"));
    ASSERT_TRUE(e2e_wait_exit(&app, 10000));
    std::vector<std::string> log = e2e_log_lines(&app);
    for (const char* line : {"loading pcx texture ", "loading tga texture ", "loading bmp texture ",
                             "loading jpg texture ", "loading png texture "}) {
        std::string want = std::string(line) + app.dir + "/skin_test";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind(want, 0) == 0 && l.size() > 5 && l.compare(l.size() - 5, 5, " ....") == 0;
        })) << want;
    }
}

TEST_F(Skins, TextShowsTwoLinesInTheTopLeftCorner) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("m"));
    ASSERT_TRUE(e2e_file_dialog("Open Model", app.dir + "/models/q2/sample.md2"));
    e2e_sleep_ms(400);
    E2eImage before;
    ASSERT_TRUE(e2e_view_shot(&app, &before, "no_text"));
    ASSERT_TRUE(e2e_menu("v", "t"));
    e2e_sleep_ms(400);
    E2eImage after;
    ASSERT_TRUE(e2e_view_shot(&app, &after, "text"));
    ASSERT_EQ(after.width, before.width);

    // The lines sit at eye y 0.48 and 0.45 of the +-0.52 half-height: the top 10% of the view,
    // starting at the left. Below that band nothing changes.
    int band = after.height / 10;
    long lit_rows_first = 0, lit_rows_second = 0, changed_elsewhere = 0;
    // Between the lines: eye y 0.4797, between the second line's top and the first line's foot.
    int line_split = static_cast<int>(after.height * (0.5206 - 0.4797) / (2 * 0.5206));
    for (int y = 0; y < after.height; y++) {
        bool changed_row = false;
        for (int x = 0; x < after.width; x++) {
            const uint8_t* a = after.at(x, y);
            const uint8_t* b = before.at(x, y);
            bool changed = std::abs(a[0] - b[0]) > 40 || std::abs(a[1] - b[1]) > 40 || std::abs(a[2] - b[2]) > 40;
            if (!changed) continue;
            if (y < band && x < after.width * 3 / 4) {
                changed_row = true;
            } else {
                changed_elsewhere++;
            }
        }
        if (changed_row) (y < line_split ? lit_rows_first : lit_rows_second)++;
    }
    EXPECT_GT(lit_rows_first, 2);  // "FPS ..."
    EXPECT_GT(lit_rows_second, 2); // "curframe ..."
    EXPECT_LT(changed_elsewhere, 50);
}

} // namespace
