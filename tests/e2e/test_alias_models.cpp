// The real viewer with the Quake 2 and Quake 1 samples: opened through the file dialog (the M key
// and "Open &Model"), frames stepped with A and Z, skins switched from the "&Texture" popup, and
// "&Wire-Frame" drawing the model in lines with green normals.
#include "tests/support/e2e_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int BG = 85; // the background grey after start-up

class AliasModels : public E2eTest {
protected:
    E2eImage shot(const std::string& label) {
        e2e_sleep_ms(400);
        E2eImage image;
        EXPECT_TRUE(e2e_view_shot(&app, &image, label));
        return image;
    }
    // Keys go to the main window; each is handled by the next frame, so they are spaced.
    bool keys(const std::string& key, int times) {
        for (int i = 0; i < times; i++) {
            if (!e2e_key(key) || !e2e_sleep_ms(150)) return false;
        }
        return true;
    }
    static long model_pixels(const E2eImage& image) {
        return static_cast<long>(image.width) * image.height -
               e2e_count_color(image, e2e_whole(image), BG, BG, BG, 6);
    }
    static long green(const E2eImage& image) { return e2e_count_color(image, e2e_whole(image), 0, 255, 0, 40); }
    // "e&Xit" ends the viewer, so that its log is written out whole.
    bool quit() { return e2e_focus(&app) && e2e_menu("f", "x") && e2e_wait_exit(&app, 10000); }
    bool logged(const std::string& line) {
        const std::vector<std::string> log = e2e_log_lines(&app);
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST_F(AliasModels, Md2OpensStepsSwitchesSkinsAndShowsNormals) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("m"));
    const std::string path = app.dir + "/models/q2/sample.md2";
    ASSERT_TRUE(e2e_file_dialog("Open Model", path));
    const E2eImage first = shot("frame0");
    const long area = model_pixels(first);
    EXPECT_GT(area, static_cast<long>(first.width) * first.height / 40);
    const E2eRect box = e2e_bounds_not_color(first, BG, BG, BG, 6);
    EXPECT_LT(box.x, first.width / 2); // the figure stands in the middle of the view
    EXPECT_GT(box.x + box.width, first.width / 2);

    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(keys("a", 5));
    const E2eImage stepped = shot("frame5");
    EXPECT_GT(e2e_count_differences(first, stepped, 24), 200); // the figure bends
    ASSERT_TRUE(keys("z", 5));
    EXPECT_LT(e2e_count_differences(first, shot("back_to_0"), 24), 50);

    // "&Texture" holds "skin.pcx" then "pain.pcx"; the popup opens on its first entry.
    ASSERT_TRUE(e2e_menu("t", "Down"));
    ASSERT_TRUE(e2e_key("Return"));
    const E2eImage pain = shot("pain");
    EXPECT_GT(e2e_count_differences(first, pain, 24), area / 4);
    ASSERT_TRUE(e2e_menu("t", "Return"));
    EXPECT_LT(e2e_count_differences(first, shot("skin_again"), 24), 50);

    ASSERT_TRUE(e2e_menu("v", "w"));
    const E2eImage wire = shot("wireframe");
    EXPECT_GT(green(wire), 30);
    EXPECT_EQ(green(first), 0);

    ASSERT_TRUE(quit());
    EXPECT_TRUE(logged("magic: IDP2 (IDP2)"));
    EXPECT_TRUE(logged("gl command ...."));
    EXPECT_TRUE(logged("loading pcx texture skin.pcx ...."));
    EXPECT_TRUE(logged("loading pcx texture pain.pcx ...."));
    EXPECT_TRUE(logged("free " + path + " ...."));
    for (const std::string& line : e2e_log_lines(&app)) EXPECT_EQ(line.rfind("ERROR: model", 0), std::string::npos) << line;
}

TEST_F(AliasModels, MdlOpensFromTheMenuWithThreeSkinsAndItsFrameGroup) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_menu("f", "m"));
    const std::string path = app.dir + "/models/q1/sample.mdl";
    ASSERT_TRUE(e2e_file_dialog("Open Model", path));
    const E2eImage first = shot("skin0");
    EXPECT_GT(model_pixels(first), static_cast<long>(first.width) * first.height / 40);

    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(keys("a", 3));
    EXPECT_GT(e2e_count_differences(first, shot("frame3"), 24), 100); // the orb wobbles
    ASSERT_TRUE(keys("a", 14));                                         // into the frame group, up to its end
    const E2eImage last = shot("last");
    ASSERT_TRUE(keys("a", 2));
    EXPECT_LT(e2e_count_differences(last, shot("still_last"), 24), 50); // no step past the last frame
    ASSERT_TRUE(keys("z", 17));
    EXPECT_LT(e2e_count_differences(first, shot("frame0"), 24), 50);

    ASSERT_TRUE(e2e_menu("t", "Down Down"));
    ASSERT_TRUE(e2e_key("Return"));
    const E2eImage third = shot("skin2");
    EXPECT_GT(e2e_count_differences(first, third, 24), model_pixels(first) / 4);
    ASSERT_TRUE(e2e_menu("t", "Down"));
    ASSERT_TRUE(e2e_key("Return"));
    const E2eImage second = shot("skin1");
    EXPECT_GT(e2e_count_differences(third, second, 24), model_pixels(first) / 4);

    ASSERT_TRUE(e2e_menu("v", "w"));
    EXPECT_GT(green(shot("wireframe")), 30);

    ASSERT_TRUE(quit());
    EXPECT_TRUE(logged("ident: IDPO (IDPO)"));
    EXPECT_TRUE(logged("loading skin2 ...."));
    EXPECT_TRUE(logged("frames ...."));
    EXPECT_TRUE(logged("free " + path + " ...."));
    const std::vector<std::string> log = e2e_log_lines(&app);
    EXPECT_EQ(std::count(log.begin(), log.end(), "loading q1 skin texture ...."), 3);
    for (const std::string& line : log) EXPECT_EQ(line.find("skin_data is a NULL pointer"), std::string::npos) << line;
}

} // namespace
