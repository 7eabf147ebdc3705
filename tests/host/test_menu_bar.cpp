// The menu bar as the window gets it, the View check marks, and the dynamic popups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "host/menus.h"
#include "platform/headless/headless.h"
#include "viewer/viewer_state.h"

namespace {

// Checks the menu bar by driving the host's menu functions and reading the result back through the
// headless platform. Each test opens the main window first, since that fills viewer.main_menu, and
// then either compares the bar with expected_bar, sends menu commands to window_proc, or creates
// and destroys the popups. Positions matter throughout: a popup takes over the place of a plain
// entry and hands it back when destroyed, so the tests look entries up by index. The viewer and
// display globals carry the state between a command and its check.
struct Entry {
    const char* label;
    uint16_t id; // 0 for a popup entry
    uint32_t flags;
    std::vector<std::pair<uint16_t, std::string>> items; // a popup's items; empty for a plain item
};

// The order of the rows is the order on the bar, as the index of a row is used as the menu
// position. The four entries with id 65535 are plain placeholders, three of which the tests below
// see turned into popups.
const Entry expected_bar[] = {
    {"&Files",
     0,
     0,
     {{10001, "Open &Model"},
      {10002, "Open &Skin"},
      {10016, "Open &Q3Player"},
      {10018, "Save &Screenshot..."},
      {10021, "Model &Info"},
      {10003, "e&Xit"}}},
    {"&View",
     0,
     0,
     {{10004, "&Bland"},
      {10005, "&Text"},
      {10006, "&Cull-Face"},
      {10007, "&Wire-Frame"},
      {10019, "Shader &Effects"},
      {10030, "&Fit"},
      {10031, "Fit on &Open"}}},
    {"&Control",
     0,
     0,
     {{10010, "Rest &Movement"}, {40004, "&Rest Frames"}, {10011, "&Next Frame"}, {10012, "&Prev Frame"}}},
    {"&Texture", 65535, 0, {}},
    {"Ta&gs", 65535, 0, {}},
    {"A&nimation", 65535, 0, {}},
    {"&Skins", 65535, 0, {}},
    {"&Option", 0, PLAT_MENU_RIGHTJUSTIFY, {{10013, "&Background Color"}, {10014, "&WireFrame Color"}}},
    {"&About", 10015, PLAT_MENU_RIGHTJUSTIFY, {}},
};

PlatWindow* open_window() {
    EXPECT_TRUE(host_open_main_window(""));
    return headless_main_window();
}

// Calls the window procedure directly instead of posting, so the command has been handled by the
// time this returns and its effect can be checked at once.
void command(uint32_t id) { window_proc(headless_main_window(), PLAT_WM_COMMAND, id, 0); }

} // namespace

TEST(MenuBar, EntriesIdsLabelsAndPlacesMatchTheResource) {
    open_window();
    PlatMenu* bar = viewer.main_menu;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(headless_menu_count(bar), 9);
    for (int pos = 0; pos < 9; pos++) {
        const Entry& want = expected_bar[pos];
        HeadlessMenuItem got = headless_menu_item(bar, pos);
        SCOPED_TRACE(want.label);
        EXPECT_EQ(got.label, want.label);
        // Only the right-justify bit is compared, so other bits the platform reports for an entry
        // do not matter here.
        EXPECT_EQ(got.flags & PLAT_MENU_RIGHTJUSTIFY, want.flags);
        EXPECT_FALSE(got.checked);
        if (want.items.empty()) {
            EXPECT_EQ(got.popup, nullptr);
            EXPECT_EQ(got.id, want.id);
            continue;
        }
        // This and the count below must be assertions, because the loop goes on to read items by
        // index from this popup.
        ASSERT_NE(got.popup, nullptr);
        ASSERT_EQ(headless_menu_count(got.popup), static_cast<int>(want.items.size()));
        for (size_t i = 0; i < want.items.size(); i++) {
            HeadlessMenuItem item = headless_menu_item(got.popup, static_cast<int>(i));
            EXPECT_EQ(item.id, want.items[i].first);
            EXPECT_EQ(item.label, want.items[i].second);
            EXPECT_FALSE(item.checked);
        }
    }
}

TEST(MenuBar, ViewTogglesFlipTheFlagAndItsCheckMarkTogether) {
    open_window();
    struct {
        uint16_t id;
        bool* flag;
    } toggles[] = {{10004, &viewer.blend_on}, {10005, &viewer.text_on}, {10006, &viewer.cull_on},
                   {10007, &viewer.wireframe_on}, {10019, &viewer.effects_on}, {10031, &viewer.fit_on_open}};
    for (auto& t : toggles) {
        SCOPED_TRACE(t.id);
        // The first command must give true, so each flag has to start out off. The odd number of
        // flips leaves each one on, which the check after the loop relies on.
        for (bool want : {true, false, true}) {
            command(t.id);
            EXPECT_EQ(*t.flag, want);
            EXPECT_EQ(headless_menu_is_checked(viewer.main_menu, t.id), want);
        }
    }
    // Only the bits of the low half name the command.
    command(0xABCD0000u | 10005);
    EXPECT_FALSE(viewer.text_on);
}

// Texture and Tags run through the same steps from a table. The skin sets follow separately
// because they have no menu pointer or counter to compare with.
TEST(MenuBar, PopupsTakePositionsThreeFourAndSixAndGiveBackIdZero) {
    open_window();
    struct {
        void (*create)();
        void (*destroy)();
        int32_t (*add)(const char*);
        int position;
        const char* label;
        int32_t first;
        PlatMenu** menu;
        int32_t* next_id;
    } popups[] = {
        {texture_menu_create, texture_menu_destroy, texture_menu_add, 3, "&Texture", 20000, &viewer.texture_menu,
         &viewer.texture_menu_next_id},
        {tags_menu_create, tags_menu_destroy, tags_menu_add, 4, "Ta&gs", 30000, &viewer.tags_menu,
         &viewer.tags_menu_next_id},
    };
    for (auto& p : popups) {
        SCOPED_TRACE(p.label);
        p.create();
        HeadlessMenuItem entry = headless_menu_item(viewer.main_menu, p.position);
        ASSERT_NE(entry.popup, nullptr);
        EXPECT_EQ(entry.popup, *p.menu);
        EXPECT_EQ(entry.label, p.label);
        EXPECT_EQ(p.add("skin.pcx"), p.first);
        // Ids count up from the first one of each menu, for example 20000 and then 20001 for
        // textures.
        EXPECT_EQ(p.add("pain.pcx"), p.first + 1);
        ASSERT_EQ(headless_menu_count(entry.popup), 2);
        EXPECT_EQ(headless_menu_item(entry.popup, 1).id, p.first + 1);
        EXPECT_EQ(headless_menu_item(entry.popup, 1).label, "pain.pcx");

        p.destroy();
        // Destroying puts a plain entry with the old label back in the same place, but its id is
        // now 0 and no longer the 65535 it had when the window opened.
        HeadlessMenuItem plain = headless_menu_item(viewer.main_menu, p.position);
        EXPECT_EQ(plain.popup, nullptr);
        EXPECT_EQ(plain.id, 0);
        EXPECT_EQ(plain.label, p.label);
        EXPECT_FALSE(headless_menu_alive(entry.popup));
        EXPECT_EQ(*p.next_id, p.first + 2); // only a create starts the count again

        p.create();
        // The counter stood at first + 2 after the destroy, so getting the first id again shows
        // that create resets it.
        EXPECT_EQ(p.add("again"), p.first);
    }
    // The skin sets' popup, whose handle the host keeps to itself, read off the bar.
    skin_set_menu_create();
    EXPECT_EQ(skin_set_menu_add("blue"), 60000);
    EXPECT_EQ(skin_set_menu_add("red"), 60001);
    skin_set_menu_check(60001, true);
    HeadlessMenuItem skins = headless_menu_item(viewer.main_menu, 6);
    ASSERT_NE(skins.popup, nullptr);
    EXPECT_EQ(skins.label, "&Skins");
    ASSERT_EQ(headless_menu_count(skins.popup), 2);
    EXPECT_EQ(headless_menu_item(skins.popup, 1).label, "red");
    EXPECT_TRUE(headless_menu_is_checked(skins.popup, 60001));
    EXPECT_FALSE(headless_menu_is_checked(skins.popup, 60000));
    skin_set_menu_destroy();
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 6).popup, nullptr);
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 6).id, 0);
    EXPECT_FALSE(headless_menu_alive(skins.popup));
    // The other entries keep their places.
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 5).label, "A&nimation");
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 7).label, "&Option");
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 8).id, 10015);
}

TEST(MenuBar, RecreatingOrDestroyingTwiceLeavesNoPopupBehindAndDoesNotCrash) {
    open_window();
    // Counted after the window is open, so the bar and its fixed popups are already in the base
    // and only the dynamic ones change the number.
    int base = headless_menus_alive();
    texture_menu_create();
    PlatMenu* first = viewer.texture_menu;
    texture_menu_create();
    EXPECT_FALSE(headless_menu_alive(first));
    // One more than the base, not two: the second create has to release the first popup as it puts
    // its own in place.
    EXPECT_EQ(headless_menus_alive(), base + 1);
    texture_menu_destroy();
    texture_menu_destroy();
    tags_menu_destroy(); // never created
    EXPECT_EQ(headless_menus_alive(), base);
    // Even without a popup to remove, the destroy rewrites the entry, whose id was 65535 until
    // then.
    EXPECT_EQ(headless_menu_item(viewer.main_menu, 4).id, 0);
}

TEST(MenuBar, MenuStepsAfterTheWindowIsGoneDoNothing) {
    open_window();
    texture_menu_create();
    tags_menu_create();
    texture_menu_add("a");
    plat_destroy_window(headless_main_window());
    EXPECT_EQ(viewer.main_menu, nullptr);
    // Destroying the window takes the bar with it and also the two popups that hung on it.
    EXPECT_EQ(headless_menus_alive(), 0);
    // What the model free operations do at shutdown.
    texture_menu_destroy();
    tags_menu_destroy();
    // With no bar to attach to, the popup is still made and numbered, and the destroy below has to
    // free it on its own.
    tags_menu_create();
    EXPECT_EQ(tags_menu_add("b"), 30000);
    tags_menu_destroy();
    EXPECT_EQ(headless_menus_alive(), 0);
}

TEST(MenuBar, ThePlainPlaceholdersAskForTagsEntry35535AndNothingElse) {
    open_window();
    // Filled with another kind and nonzero indexes, so the checks below can only pass if the
    // command overwrites the whole request.
    display.slot_request = {SLOT_TEXTURE_MENU, 7, 8};
    command(65535);
    EXPECT_EQ(display.slot_request.kind, SLOT_TAGS_MENU);
    // The id falls in the range that starts at 30000 for tags, and 65535 - 30000 = 35535.
    EXPECT_EQ(display.slot_request.tags_index, 35535);
    EXPECT_EQ(display.slot_request.texture_index, 0);
    EXPECT_TRUE(headless_dialog_calls().empty());
    EXPECT_EQ(display.model_kind, MODEL_NONE);

    // A Texture click with no model is only recorded, too.
    command(20003);
    EXPECT_EQ(display.slot_request.kind, SLOT_TEXTURE_MENU);
    // Texture ids start at 20000, so 20003 asks for index 3.
    EXPECT_EQ(display.slot_request.texture_index, 3);
    EXPECT_EQ(display.slot_request.tags_index, 0);
    EXPECT_TRUE(headless_dialog_calls().empty());
}
