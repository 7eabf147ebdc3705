// The real viewer with the Quake 3 samples: the lantern opened through the file dialog with the
// images its shader names lead to (the cap, whose leads nowhere, on the placeholder checkerboard),
// an image chosen for one surface from "&Texture",
// another lantern attached at a tag from "Ta&gs", frames stepped with A and Z, a .skin file
// binding images in both lanterns; the sample player opened from the folder browser (D) with legs,
// torso and head in their places and their default skins; and the debug log of loading,
// attaching, skinning and freeing them.
#include "tests/support/e2e_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int BG = 85; // the background grey after start-up

const std::string hyphens = " -----------------------------";

class Md3 : public E2eTest {
protected:
    E2eImage shot(const std::string& label) {
        e2e_sleep_ms(400);
        E2eImage image;
        EXPECT_TRUE(e2e_view_shot(&app, &image, label));
        return image;
    }
    bool keys(const std::string& key, int times) {
        for (int i = 0; i < times; i++) {
            if (!e2e_key(key) || !e2e_sleep_ms(150)) return false;
        }
        return true;
    }
    bool open_model(const std::string& path) {
        return e2e_focus(&app) && e2e_key("m") && e2e_file_dialog("Open Model", path);
    }
    // Picks entry `index` of a dynamic popup (its mnemonic letter); the popup opens on entry 0.
    bool pick(const std::string& bar, int index) {
        std::string keys;
        for (int i = 0; i < index; i++) keys += (i ? " Down" : "Down");
        return e2e_focus(&app) && e2e_menu(bar, keys) && e2e_key("Return");
    }
    bool quit() { return e2e_focus(&app) && e2e_menu("f", "x") && e2e_wait_exit(&app, 10000); }
};

// The checkerboard is black and white, so a surface that shows it has no hue.
bool grey(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) <= 12; }
bool yellow(int r, int g, int b) { return r > b + 80 && g > b + 80; } // lantern_glass.jpg
bool brown(int r, int g, int b) { return r > g + 25 && g > b + 20; } // lantern_base.tga
bool blue(int r, int g, int b) { return b > r + 60 && b > g + 60; } // legs.tga
bool red(int r, int g, int b) { return r > g + 80 && r > b + 80; } // torso.tga
bool green(int r, int g, int b) { return g > r + 70 && g > b + 70; } // head.jpg

// Mean row of the pixels of a hue, or -1 when there are none.
template <class Hue>
double mean_row(const E2eImage& image, Hue hue) {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            if (hue(p[0], p[1], p[2])) {
                sum += y;
                n++;
            }
        }
    return n ? sum / n : -1;
}

// Index of the first run of `block` as consecutive lines of `log` at or after `from`, or npos.
size_t find_block(const std::vector<std::string>& log, const std::vector<std::string>& block, size_t from = 0) {
    if (block.empty() || from > log.size() || log.size() < block.size()) return std::string::npos;
    for (size_t i = from; i + block.size() <= log.size(); i++)
        if (std::equal(block.begin(), block.end(), log.begin() + static_cast<long>(i))) return i;
    return std::string::npos;
}

std::string line_at(const std::vector<std::string>& log, size_t i) { return i < log.size() ? log[i] : ""; }

// The lines md3_load writes for a model: its section and the names of its tags.
std::vector<std::string> model_section(const std::string& path, const std::string& internal_name,
                                       const std::vector<std::string>& tags) {
    std::vector<std::string> lines = {"",
                                      path + hyphens,
                                      "id: IDP3",
                                      "version: 15",
                                      "filename: " + internal_name,
                                      "boneframes ....",
                                      "tags ...."};
    lines.insert(lines.end(), tags.begin(), tags.end());
    return lines;
}

std::vector<std::string> free_block(const std::vector<std::string>& paths) {
    std::vector<std::string> lines = {"", "free model(s) ...."};
    for (const std::string& p : paths) lines.push_back("free model " + p + "....");
    return lines;
}

TEST_F(Md3, LanternTexturedAttachedSteppedAndFreed) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string lantern = app.dir + "/lantern.md3";
    ASSERT_TRUE(open_model(lantern));

    // The base and the glass start with the images their shader names lead to, found beside the
    // model; the cap's leads nowhere and shows the black-and-white placeholder.
    const E2eImage checker = shot("shader_images");
    const long area = e2e_model_pixels(checker);
    ASSERT_GT(area, static_cast<long>(checker.width) * checker.height / 50);
    EXPECT_GT(e2e_count_hue(checker, yellow), area / 4);
    EXPECT_GT(e2e_count_hue(checker, brown), area / 10);
    EXPECT_GT(e2e_count_hue(checker, grey), area / 20);
    const E2eRect box = e2e_bounds_not_color(checker, BG, BG, BG, 6);
    EXPECT_LT(box.x, checker.width / 2);
    EXPECT_GT(box.x + box.width, checker.width / 2);

    // "&Texture": "... <path> ...", lantern_base, lantern_glass, lantern_cap. The glass takes the
    // base's image; the other surfaces keep theirs.
    ASSERT_TRUE(pick("t", 2));
    ASSERT_TRUE(e2e_file_dialog("Open Skin", app.dir + "/lantern_base.tga"));
    const E2eImage glass = shot("glass");
    EXPECT_GT(e2e_count_differences(checker, glass, 24), area / 4);
    EXPECT_LT(e2e_count_hue(glass, yellow), area / 100); // edges blended with the background
    EXPECT_GT(e2e_count_hue(glass, brown), e2e_count_hue(checker, brown) + area / 4);
    EXPECT_NEAR(e2e_count_hue(glass, grey), e2e_count_hue(checker, grey), area / 50);

    // A click on the model entry does nothing.
    ASSERT_TRUE(pick("t", 0));
    EXPECT_FALSE(e2e_wait_window("^Open Skin$", 800));
    EXPECT_LT(e2e_count_differences(glass, shot("model_entry"), 24), 50);

    // "Ta&gs": "... <path> ...", tag_top, tag_side. A second lantern on top covers more of the view,
    // higher up, with its own glass image.
    ASSERT_TRUE(pick("g", 1));
    ASSERT_TRUE(e2e_file_dialog("Open Model", lantern));
    const E2eImage stacked = shot("stacked");
    EXPECT_GT(e2e_model_pixels(stacked), area * 5 / 4);
    const E2eRect stacked_box = e2e_bounds_not_color(stacked, BG, BG, BG, 6);
    EXPECT_LT(stacked_box.y, box.y - 10);
    EXPECT_GT(e2e_count_hue(stacked, yellow), area / 10);

    // The glass turns and the caps bob; stepping back returns to the first frame.
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(keys("a", 6));
    const E2eImage stepped = shot("frame6");
    EXPECT_GT(e2e_count_differences(stacked, stepped, 24), 200);
    ASSERT_TRUE(keys("z", 6));
    EXPECT_LT(e2e_count_differences(stacked, shot("frame0"), 24), 50);

    // A .skin file chosen for one surface (the attached lantern's base, entry 5 after the four of
    // the first lantern) binds its images by mesh name in both lanterns, found beside the file:
    // the first lantern's glass is yellow again.
    ASSERT_TRUE(pick("t", 5));
    ASSERT_TRUE(e2e_file_dialog("Open Skin", app.dir + "/lantern.skin"));
    const E2eImage skinned = shot("skin_file");
    EXPECT_GT(e2e_count_hue(skinned, yellow), e2e_count_hue(stacked, yellow) + area / 10) << "the lower glass";
    EXPECT_GT(e2e_count_hue(skinned, brown), area * 3 / 10) << "both bases";
    EXPECT_NEAR(e2e_count_hue(skinned, grey), e2e_count_hue(stacked, grey), area / 20) << "only the caps keep the checkerboard";

    // Another model frees both lanterns, the attached one included.
    const std::string md2 = app.dir + "/models/q2/sample.md2";
    ASSERT_TRUE(open_model(md2));
    EXPECT_GT(e2e_count_differences(skinned, shot("md2"), 24), area / 4);
    ASSERT_TRUE(quit());

    const std::vector<std::string> log = e2e_log_lines(&app);
    const std::vector<std::string> section =
        model_section(lantern, "models/sorva/lantern.md3", {"tag_top", "tag_side"});
    const size_t first = find_block(log, section);
    ASSERT_NE(first, std::string::npos) << "the lantern's section";
    const size_t attached = find_block(log, section, first + section.size());
    ASSERT_NE(attached, std::string::npos) << "the attached lantern's section";
    // The skin file's images were both read in this open already: no reader runs for them.
    const size_t skin = find_block(log,
                                   {"", "loading skin file " + app.dir + "/lantern.skin ....",
                                    "mesh: lantern_base models/sorva/lantern_base.tga",
                                    "mesh: lantern_glass models/sorva/lantern_glass.jpg"},
                                   attached + section.size());
    ASSERT_NE(skin, std::string::npos) << "the skin file";
    // The base read once for the open (the attached lantern and the skin file share it), and
    // again for the glass, chosen from the dialog.
    EXPECT_EQ(std::count(log.begin(), log.end(), "loading tga texture " + app.dir + "/lantern_base.tga ...."), 2);
    const size_t freed = find_block(log, free_block({lantern, lantern}), skin);
    ASSERT_NE(freed, std::string::npos) << "both lanterns freed";
    EXPECT_NE(line_at(log, freed + 4).rfind("free model ", 0), 0u) << "no third model freed";
    EXPECT_GT(find_block(log, {"", md2 + hyphens}), freed) << "the MD2 loads after the lanterns are freed";
    for (const std::string& line : log) EXPECT_EQ(line.rfind("ERROR:", 0), std::string::npos) << line;
}

TEST_F(Md3, PlayerShowsLegsTorsoAndHeadAndIsFreedWhole) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string folder = app.dir + "/players/sample";
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("d"));
    ASSERT_TRUE(e2e_file_dialog("Select a directory to q3_player:", folder));

    // Blue legs, red torso above them, green head on top, each in its default skin.
    const E2eImage player = shot("player");
    const long area = e2e_model_pixels(player);
    ASSERT_GT(area, static_cast<long>(player.width) * player.height / 50);
    const long legs = e2e_count_hue(player, blue), torso = e2e_count_hue(player, red), head = e2e_count_hue(player, green);
    EXPECT_GT(legs, area / 10);
    EXPECT_GT(torso, area / 10);
    EXPECT_GT(head, area / 40);
    EXPECT_LT(e2e_count_hue(player, grey), area / 20) << "a part left on the checkerboard";
    EXPECT_LT(mean_row(player, green), mean_row(player, red));
    EXPECT_LT(mean_row(player, red), mean_row(player, blue));

    // Legs and arms swing.
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(keys("a", 8));
    EXPECT_GT(e2e_count_differences(player, shot("frame8"), 24), 200);

    // Opening a single MD3 frees all three parts.
    const std::string lantern = app.dir + "/lantern.md3";
    ASSERT_TRUE(open_model(lantern));
    const E2eImage single = shot("lantern");
    EXPECT_EQ(e2e_count_hue(single, blue) + e2e_count_hue(single, red), 0);
    EXPECT_GT(e2e_count_hue(single, yellow), e2e_model_pixels(single) / 4);
    ASSERT_TRUE(quit());

    const std::vector<std::string> log = e2e_log_lines(&app);
    const std::string lower = folder + "/lower.md3", upper = folder + "/upper.md3", head_md3 = folder + "/head.md3";
    size_t at = find_block(log, {"", "loading player directory sample " + folder + " ...."});
    ASSERT_NE(at, std::string::npos) << "the player directory line";
    struct Part {
        std::string path, internal;
        std::vector<std::string> tags;
    } parts[] = {
        {lower, "models/players/sample/lower.md3", {"tag_torso"}},
        {upper, "models/players/sample/upper.md3", {"tag_head", "tag_weapon", "tag_torso"}},
        {head_md3, "models/players/sample/head.md3", {"tag_head"}},
    };
    for (const Part& part : parts) {
        const size_t next = find_block(log, model_section(part.path, part.internal, part.tags), at);
        ASSERT_NE(next, std::string::npos) << "the section of " << part.path;
        at = next;
    }
    struct Skin {
        std::string file, mesh1, mesh2;
    } skins[] = {
        {"lower_default.skin", "mesh: l_legs models/players/sample/legs.tga", "mesh: l_belt models/players/sample/belt.tga"},
        {"upper_default.skin", "mesh: u_torso models/players/sample/torso.tga",
         "mesh: u_arms models/players/sample/arms.jpg"},
        {"head_default.skin", "mesh: h_head models/players/sample/head.jpg", "mesh: h_visor models/players/sample/visor.tga"},
    };
    for (const Skin& skin : skins) {
        SCOPED_TRACE(skin.file);
        const size_t loading = find_block(log, {"", "loading skin file " + folder + "/" + skin.file + " ...."}, at);
        ASSERT_NE(loading, std::string::npos);
        const size_t m1 = find_block(log, {skin.mesh1}, loading), m2 = find_block(log, {skin.mesh2}, loading);
        ASSERT_NE(m1, std::string::npos);
        ASSERT_NE(m2, std::string::npos);
        EXPECT_LT(m1, m2);
        at = m2;
    }
    const size_t freed = find_block(log, free_block({lower, upper, head_md3}), at);
    ASSERT_NE(freed, std::string::npos) << "the three parts freed in load order";
    EXPECT_NE(line_at(log, freed + 5).rfind("free model ", 0), 0u) << "no fourth model freed";
    EXPECT_NE(find_block(log, model_section(lantern, "models/sorva/lantern.md3", {"tag_top", "tag_side"}), freed),
              std::string::npos);
    for (const std::string& line : log) EXPECT_EQ(line.rfind("ERROR:", 0), std::string::npos) << line;
}

} // namespace
