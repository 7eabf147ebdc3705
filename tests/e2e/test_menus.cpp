// The View popup of the real viewer: check marks show the six switches, "&Cull-Face", "Shader
// &Effects" and "Fit on &Open" checked from the start, and "&Wire-Frame" gains and loses its mark
// as it is toggled.
#include "tests/support/e2e_support.h"

namespace {

const int grey = 85;
// "&Bland", "&Text", "&Cull-Face", "&Wire-Frame", "Shader &Effects", "&Fit", "Fit on &Open"
enum { VIEW_ROWS = 7 };

// Opens the View popup, photographs it, and closes it again.
bool view_popup_shot(E2eApp* app, E2eImage* view, const std::string& label) {
    if (!e2e_menu("v", "")) return false;
    const bool shot = e2e_view_shot(app, view, label);
    return e2e_key("Escape") && e2e_sleep_ms(300) && shot;
}

E2eImage crop(const E2eImage& image, const E2eRect& r) {
    E2eImage out;
    out.width = r.width;
    out.height = r.height;
    for (int y = r.y; y < r.y + r.height; y++)
        for (int x = r.x; x < r.x + r.width; x++) out.rgb.insert(out.rgb.end(), image.at(x, y), image.at(x, y) + 3);
    return out;
}

// Dark pixels at the left end of each of the popup's rows: where a check mark shows.
std::vector<long> marks_by_row(const E2eImage& popup) {
    std::vector<long> marks(VIEW_ROWS, 0);
    const int row = popup.height / VIEW_ROWS;
    for (int i = 0; i < VIEW_ROWS; i++)
        for (int y = i * row; y < (i + 1) * row; y++)
            for (int x = 0; x < popup.width / 6; x++)
                if (popup.at(x, y)[0] < 80 && popup.at(x, y)[1] < 80) marks[static_cast<size_t>(i)]++;
    return marks;
}

} // namespace

class Menus : public E2eTest {};

TEST_F(Menus, ViewChecksShowTheSwitches) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    E2eImage first, on, off;
    ASSERT_TRUE(view_popup_shot(&app, &first, "initial"));
    const E2eRect box = e2e_bounds_not_color(first, grey, grey, grey, 1);
    ASSERT_GT(box.width, 40);
    ASSERT_GT(box.height, 40);
    const E2eImage popup = crop(first, box);

    // "&Cull-Face", "Shader &Effects" and "Fit on &Open" are checked; "&Fit" is a command, never
    // checked.
    const std::vector<long> marks = marks_by_row(popup);
    EXPECT_GT(marks[2], 5);
    EXPECT_GT(marks[4], 5);
    EXPECT_GT(marks[6], 5);
    EXPECT_EQ(marks[0], 0);
    EXPECT_EQ(marks[1], 0);
    EXPECT_EQ(marks[3], 0);
    EXPECT_EQ(marks[5], 0);

    ASSERT_TRUE(e2e_menu("v", "w")); // on
    ASSERT_TRUE(view_popup_shot(&app, &on, "wire_on"));
    const std::vector<long> marks_on = marks_by_row(crop(on, box));
    EXPECT_GT(marks_on[3], 5);
    EXPECT_GT(marks_on[2], 5);

    ASSERT_TRUE(e2e_menu("v", "w")); // off again: the popup looks as it did at the start
    ASSERT_TRUE(view_popup_shot(&app, &off, "wire_off"));
    EXPECT_EQ(e2e_count_differences(crop(off, box), popup, 8), 0);

    // The commands did not leave the keyboard with the menu bar: X still quits.
    ASSERT_TRUE(e2e_key("x"));
    EXPECT_TRUE(e2e_wait_exit(&app, 10000));
}

// The menu bar used from the keyboard and left with Escape gives the keyboard back to the view:
// Alt+V opens the View popup, Escape closes it, Escape leaves the bar, and the next Escape quits.
TEST_F(Menus, EscapeQuitsAfterTheMenuBarWasLeftWithEscape) {
    ASSERT_TRUE(e2e_start(&app));
    ASSERT_TRUE(e2e_focus(&app));
    ASSERT_TRUE(e2e_key("alt+v"));
    ASSERT_TRUE(e2e_sleep_ms(400));
    for (int i = 0; i < 3 && e2e_running(&app); i++) {
        ASSERT_TRUE(e2e_key("Escape"));
        e2e_sleep_ms(300);
    }
    EXPECT_TRUE(e2e_wait_exit(&app, 10000));
}
