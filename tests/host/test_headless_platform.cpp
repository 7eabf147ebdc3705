// The headless platform itself: queue and paint rules, scripted dialogs, the menu model,
// offscreen GL and the processor description parser the other suites rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/choice_filter.h"
#include "platform/common/posix_system.h"
#include "platform/headless/headless.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

// The tests compare its size with exact counts, so each of them needs it to be empty at the start.
static std::vector<PlatMessage> seen; // every message the test window procedure received

// Records first and answers after, so even the message that destroys the window is in the list.
// Only a close is passed to the default handling, which destroys the window; everything else is
// answered with 0.
static int32_t recording_proc(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam) {
    seen.push_back({window, message, wparam, lparam});
    if (message == PLAT_WM_CLOSE) return plat_default_window_proc(window, message, wparam, lparam);
    return 0;
}

// Uses EXPECT because gtest's ASSERT can't be used in a function that returns a value. Callers
// check the window for null themselves.
static PlatWindow* make_window(const PlatMenuTemplate* menu = nullptr) {
    PlatWindowClass wc = {"test class", recording_proc, menu, 0};
    EXPECT_TRUE(plat_register_class(&wc));
    return plat_create_window("test class", "title", PLAT_STYLE_OVERLAPPED, PLAT_USE_DEFAULT, PLAT_USE_DEFAULT, 400, 500);
}

// Removes and dispatches messages until the queue is dry and returns their kinds in the order they
// came. The loop ends only because taking out a paint clears it, though the test's window
// procedure never validates.
static std::vector<uint32_t> drain() {
    std::vector<uint32_t> kinds;
    PlatMessage m;
    while (plat_peek_message(&m, true)) {
        kinds.push_back(m.message);
        plat_dispatch_message(&m);
    }
    return kinds;
}

TEST(HeadlessQueue, WindowLifetimeAndFifoWithOnePendingPaint) {
    // Set before the window exists, so that the size message sent on showing it carries these
    // numbers.
    headless_set_client_size(200, 150);
    PlatWindow* w = make_window();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, PLAT_WM_CREATE); // before plat_create_window returned

    plat_show_window(w);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].message, PLAT_WM_SIZE);
    // Width in the low 16 bits, height in the high ones: 200 + 150 * 65536 = 9830600.
    EXPECT_EQ(seen[1].lparam, 200 | (150 << 16));
    plat_update_window(w); // invalid since shown: the paint comes at once, and stays pending
    EXPECT_EQ(seen.back().message, PLAT_WM_PAINT);

    headless_post(PLAT_WM_KEYDOWN, 'A', 0);
    plat_invalidate(w);
    plat_invalidate(w);
    plat_post_message(w, PLAT_WM_COMMAND, 10004, 0);
    // The paint queued by showing is the only one; later invalidations add none.
    EXPECT_EQ(headless_queue_length(), 3);
    PlatMessage peeked;
    // Peeking with false leaves the message in place, so the length is still 3 afterwards.
    ASSERT_TRUE(plat_peek_message(&peeked, false));
    EXPECT_EQ(peeked.message, PLAT_WM_PAINT);
    EXPECT_EQ(headless_queue_length(), 3);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{PLAT_WM_PAINT, PLAT_WM_KEYDOWN, PLAT_WM_COMMAND}));

    plat_invalidate(w);
    headless_post(PLAT_WM_KEYDOWN, 'Z', 0);
    // Validating takes the pending paint back out of the queue, though it was queued before the
    // key, and leaves the key alone.
    plat_validate(w);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{PLAT_WM_KEYDOWN}));
    size_t before = seen.size();
    plat_update_window(w); // validated: nothing is sent
    EXPECT_EQ(seen.size(), before);

    // Close through the default handling; what was queued for the window is dropped with it.
    headless_post(PLAT_WM_CLOSE, 0, 0);
    // This key is queued behind the close. It must never arrive: after the quit message below, the
    // queue has to be empty.
    headless_post(PLAT_WM_KEYDOWN, 'B', 0);
    PlatMessage m;
    ASSERT_TRUE(plat_peek_message(&m, true));
    plat_dispatch_message(&m);
    EXPECT_EQ(seen.back().message, PLAT_WM_DESTROY);
    EXPECT_FALSE(headless_window_alive());
    EXPECT_EQ(headless_main_window(), nullptr);
    // Quitting needs no window. The exit code travels in wparam.
    plat_post_quit(7);
    ASSERT_TRUE(plat_peek_message(&m, true));
    EXPECT_EQ(m.message, PLAT_WM_QUIT);
    EXPECT_EQ(m.wparam, 7u);
    EXPECT_FALSE(plat_peek_message(&m, true));
}

// Each switch makes one call fail; once it is off again, the same call has to succeed. The order
// follows what the steps depend on: a class before a window, a window before a GL context.
TEST(HeadlessQueue, FailureSwitches) {
    headless_fail_register_class(true);
    PlatWindowClass wc = {"c", recording_proc, nullptr, 0};
    EXPECT_FALSE(plat_register_class(&wc));
    headless_fail_register_class(false);
    ASSERT_TRUE(plat_register_class(&wc));
    headless_fail_create_window(true);
    EXPECT_EQ(plat_create_window("c", "t", PLAT_STYLE_POPUP, 0, 0, 640, 480), nullptr);
    // A creation that fails must not have sent PLAT_WM_CREATE either.
    EXPECT_TRUE(seen.empty());
    headless_fail_create_window(false);
    PlatWindow* w = plat_create_window("c", "t", PLAT_STYLE_POPUP, 0, 0, 640, 480);
    ASSERT_NE(w, nullptr);
    headless_fail_gl_context(true);
    EXPECT_EQ(plat_gl_create_context(w), nullptr);
}

// ---- file dialog ------------------------------------------------------------------------------

class HeadlessFileDialog : public ::testing::Test {
protected:
    // Only models/a.md2 exists, and the scripted answers below either hit it or miss it in one
    // particular way.
    void SetUp() override {
        ASSERT_FALSE(root.empty()) << "no temporary folder";
        fs::create_directories(root / "models");
        std::ofstream(root / "models" / "a.md2") << "x";
    }
    bool open(uint32_t flags) {
        // The buffer holds an empty string followed by '#' marks. A dialog that is refused must
        // leave both as they are, which shows any write beyond the terminator.
        memset(file, '#', sizeof file);
        file[0] = '\0';
        PlatOpenFileName ofn = {};
        ofn.filters = filters;
        ofn.filter_count = 2;
        ofn.filter_index = 1;
        ofn.file = file;
        ofn.file_title = title;
        ofn.title = "Open Model";
        ofn.flags = flags;
        return plat_open_file_dialog(&ofn);
    }
    // Declared before `root`, which is initialised from its path.
    TempWorkDir work;
    fs::path root = work.path;
    char file[PLAT_PATH_MAX];
    char title[PLAT_PATH_MAX];
    PlatFileFilter filters[2] = {{"Quake Model (*.mdl;*.md2;*.md3)", "*.mdl;*.md2;*.md3"}, {"Quake 1 MDL file (*.mdl)", "*.mdl"}};
    // Together these flags make the 0x1804 that the confirm test finds in the recorded call.
    static constexpr uint32_t must_exist = PLAT_OFN_HIDEREADONLY | PLAT_OFN_PATHMUSTEXIST | PLAT_OFN_FILEMUSTEXIST;
};

TEST_F(HeadlessFileDialog, ConfirmGivesFullPathAndChangesDirectory) {
    // The "./" in the answer must be gone from the path that comes back, which is also made
    // absolute from the current folder.
    headless_script_file("models/./a.md2");
    ASSERT_TRUE(open(must_exist));
    EXPECT_EQ(std::string(file), (root / "models" / "a.md2").string());
    EXPECT_STREQ(title, "a.md2");
    EXPECT_EQ(fs::current_path(), root / "models");

    // The next dialog starts in that folder: a bare name now resolves there.
    headless_script_file("a.md2");
    ASSERT_TRUE(open(must_exist));
    EXPECT_EQ(std::string(file), (root / "models" / "a.md2").string());

    // Both dialogs were recorded; the checks below look at the first, with the title, filters and
    // flags that open() passed.
    ASSERT_EQ(headless_dialog_calls().size(), 2u);
    const HeadlessDialogCall& call = headless_dialog_calls()[0];
    EXPECT_EQ(call.kind, "file");
    EXPECT_EQ(call.title, "Open Model");
    ASSERT_EQ(call.filters.size(), 2u);
    EXPECT_STREQ(call.filters[1].patterns, "*.mdl");
    EXPECT_EQ(call.filter_index, 1);
    EXPECT_EQ(call.flags, 0x1804u);
}

TEST_F(HeadlessFileDialog, RefusedAnswersCancelAndLeaveEverything) {
    // Each case is refused for a reason of its own. The missing folder is asked for without the
    // file check, so the folder check alone has to catch it. The overlong name has no flags at
    // all, so only its length, more than PLAT_PATH_MAX characters, can refuse it.
    struct Case {
        const char* name;
        bool scripted;
        std::string path;
        uint32_t flags;
    } cases[] = {
        {"nothing scripted", false, "", must_exist},
        {"missing file", true, "models/b.md2", must_exist},
        {"missing folder", true, "nowhere/a.md2", PLAT_OFN_PATHMUSTEXIST},
        {"a folder, not a file", true, "models", must_exist},
        {"longer than the buffer", true, "models/" + std::string(PLAT_PATH_MAX, 'n') + ".md2", 0},
    };
    for (const Case& c : cases) {
        // The first case scripts nothing, which has to count as a cancel.
        if (c.scripted) headless_script_file(c.path.c_str());
        EXPECT_FALSE(open(c.flags)) << c.name;
        EXPECT_EQ(file[0], '\0') << c.name;
        EXPECT_EQ(file[1], '#') << c.name; // nothing written past the old text
        EXPECT_EQ(fs::current_path(), root) << c.name;
    }
    // A null answer is an outright cancel. With the five cases above it makes the six recorded
    // calls, so refused dialogs are recorded too.
    headless_script_file(nullptr);
    EXPECT_FALSE(open(must_exist));
    EXPECT_EQ(headless_dialog_calls().size(), 6u);
}

// ---- other dialogs ----------------------------------------------------------------------------

TEST(HeadlessDialogs, ColorCustomEditsStayWhenCancelled) {
    uint32_t custom[16] = {};
    uint32_t rgb = 0x00010203;
    // The scripted answer is a cancel that still carries a colour: `rgb` must keep its old value,
    // while the edit to custom slot 2 stays.
    headless_script_color(false, 0x00FFFFFF);
    headless_script_color_custom(2, 0x00112233);
    headless_script_color_custom(16, 0x00445566); // outside the 16: ignored
    EXPECT_FALSE(plat_choose_color(nullptr, &rgb, custom));
    EXPECT_EQ(rgb, 0x00010203u);
    EXPECT_EQ(custom[2], 0x00112233u);
    headless_script_color(true, 0x00ABCDEF);
    EXPECT_TRUE(plat_choose_color(nullptr, &rgb, custom));
    EXPECT_EQ(rgb, 0x00ABCDEFu);
    // The second dialog started from the old colour, so the cancelled one had passed nothing on.
    EXPECT_EQ(headless_dialog_calls()[1].initial_rgb, 0x00010203u);
}

static int about_calls = 0;
// The command's id is in the low 16 bits of wparam. Only 1019 ends the dialog, with 5 as its
// result; a cancel is counted and answered but leaves it open.
static int32_t about_proc(PlatDialog* dialog, uint32_t message, uint32_t wparam, int32_t) {
    about_calls++;
    if (message == PLAT_WM_COMMAND && (wparam & 0xFFFF) == 1019) plat_end_dialog(dialog, 5);
    return message == PLAT_WM_INITDIALOG || message == PLAT_WM_COMMAND;
}
static int hook_calls = 0;

TEST(HeadlessDialogs, AboutRunsCommandsUntilEnded) {
    // Runs once for each dialog, hence the 2 after both have been shown.
    headless_set_modal_hook([] { hook_calls++; });
    PlatDialogTemplate tmpl = {"About Sorva ...", 235, 161, nullptr, 0, nullptr, 0, 0};
    headless_script_dialog_commands({PLAT_IDCANCEL, 1019, 1019});
    EXPECT_EQ(plat_dialog_box(nullptr, &tmpl, about_proc), 5);
    EXPECT_EQ(about_calls, 3); // init, cancel, ok; the second ok never arrives
    EXPECT_FALSE(headless_last_dialog_left_open());
    // With only a cancel scripted, the commands run out before anything ends the dialog. The call
    // still returns, and the platform reports that the dialog was left open.
    headless_script_dialog_commands({PLAT_IDCANCEL});
    plat_dialog_box(nullptr, &tmpl, about_proc);
    EXPECT_TRUE(headless_last_dialog_left_open());
    EXPECT_EQ(hook_calls, 2);
    EXPECT_EQ(headless_dialog_calls()[0].title, "About Sorva ...");
}

TEST(HeadlessDialogs, FolderGivesNameAndPath) {
    char name[PLAT_PATH_MAX], path[PLAT_PATH_MAX];
    // The slash at the end is dropped from the path and must not make the name empty.
    headless_script_folder("/models/players/sarge/");
    ASSERT_TRUE(plat_browse_folder(nullptr, "Choose", name, path));
    EXPECT_STREQ(name, "sarge");
    EXPECT_STREQ(path, "/models/players/sarge");
    // A scripted answer serves one dialog only, so the second call is cancelled.
    EXPECT_FALSE(plat_browse_folder(nullptr, "Choose", name, path));
}

// ---- menus ------------------------------------------------------------------------------------

TEST(HeadlessMenu, TemplateModifyAppendCheck) {
    // The menu is a flat list: a popup row opens a level and an end row closes it. The nine rows
    // give a bar of three entries (Files, Texture, About), and Files holds three as well: Open
    // Model, Sub and eXit.
    const PlatMenuTemplateItem rows[] = {
        {PLAT_MENU_POPUP, 0, 0, "&Files"},   {PLAT_MENU_ITEM, 0, 10001, "Open &Model"},
        {PLAT_MENU_POPUP, 0, 0, "&Sub"},     {PLAT_MENU_ITEM, 0, 10007, "&Deep"},
        {PLAT_MENU_END, 0, 0, nullptr},      {PLAT_MENU_ITEM, 0, 10003, "e&Xit"},
        {PLAT_MENU_END, 0, 0, nullptr},      {PLAT_MENU_ITEM, 0, 65535, "&Texture"},
        {PLAT_MENU_ITEM, PLAT_MENU_RIGHTJUSTIFY, 10015, "&About"},
    };
    PlatMenuTemplate tmpl = {rows, 9};
    PlatWindow* w = make_window(&tmpl);
    PlatMenu* bar = plat_menu_bar(w);
    ASSERT_EQ(headless_menu_count(bar), 3);
    HeadlessMenuItem files = headless_menu_item(bar, 0);
    EXPECT_EQ(files.label, "&Files");
    ASSERT_NE(files.popup, nullptr);
    EXPECT_EQ(headless_menu_count(files.popup), 3);
    EXPECT_EQ(headless_menu_item(files.popup, 2).id, 10003);
    EXPECT_EQ(headless_menu_item(bar, 2).flags, PLAT_MENU_RIGHTJUSTIFY);
    // The bar, Files and Sub. Texture is still a plain item and has no menu of its own.
    EXPECT_EQ(headless_menus_alive(), 3);

    EXPECT_TRUE(plat_menu_check(bar, 10007, true)); // found two popups down
    EXPECT_TRUE(headless_menu_is_checked(bar, 10007));
    EXPECT_TRUE(plat_menu_check(bar, 10007, false));
    EXPECT_FALSE(headless_menu_is_checked(bar, 10007));
    // An id that is in none of the menus is reported as a failure.
    EXPECT_FALSE(plat_menu_check(bar, 12345, true));

    PlatMenu* texture = plat_menu_create_popup();
    // Replaces the plain item at position 1 with the popup. Rows can be added to it afterwards,
    // and checking by id from the bar reaches them.
    ASSERT_TRUE(plat_menu_modify_by_position(bar, 1, texture, 0, "&Texture"));
    EXPECT_TRUE(plat_menu_append(texture, 20000, "skin.pcx"));
    EXPECT_TRUE(plat_menu_append(texture, 20001, "pain.pcx"));
    EXPECT_EQ(headless_menu_item(bar, 1).popup, texture);
    EXPECT_EQ(headless_menu_item(texture, 1).label, "pain.pcx");
    EXPECT_TRUE(plat_menu_check(bar, 20001, true));
    // The positions are 0 to 2, so 3 lies just past the end and is refused.
    EXPECT_FALSE(plat_menu_modify_by_position(bar, 3, nullptr, 0, "x"));

    // Putting a plain item back frees the popup that stood there.
    ASSERT_TRUE(plat_menu_modify_by_position(bar, 1, nullptr, 0, "&Texture"));
    EXPECT_FALSE(headless_menu_alive(texture));
    EXPECT_EQ(headless_menu_item(bar, 1).id, 0);
    // Adding to a popup that has been freed is refused.
    EXPECT_FALSE(plat_menu_append(texture, 20002, "late"));
    plat_menu_destroy(texture); // twice is harmless

    plat_destroy_window(w); // takes its menu bar and popups with it
    EXPECT_EQ(headless_menus_alive(), 0);
}

// ---- GL ---------------------------------------------------------------------------------------

TEST(HeadlessGl, ContextOfClientSizeClearsAndReadsBack) {
    headless_set_client_size(64, 32);
    PlatWindow* w = make_window();
    EXPECT_EQ(plat_set_pixel_format(w, plat_display_bits_per_pixel(w), 16), 1);
    PlatGlContext* context = plat_gl_create_context(w);
    ASSERT_NE(context, nullptr) << "no offscreen GL context";
    // Creating a context doesn't make it current; that takes a call of its own.
    EXPECT_FALSE(plat_gl_has_current());
    ASSERT_TRUE(plat_gl_make_current(w, context));
    EXPECT_TRUE(plat_gl_has_current());
    // GL sets the viewport to the window's size when a context is first made current, so it shows
    // the client size that was asked for.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);

    glClearColor(1.0f, 0.0f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    plat_swap_buffers(w);
    EXPECT_EQ(headless_paints_swapped(), 1);
    uint8_t px[4];
    // The far corner of the 64 x 32 surface, which shows that the clear covered all of it and that
    // it can still be read after the swap.
    headless_read_pixels(63, 31, 1, 1, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    // Half of 255 is 127.5, which may be rounded either way.
    EXPECT_NEAR(px[2], 128, 1);

    plat_gl_make_current(w, nullptr);
    EXPECT_FALSE(plat_gl_has_current());
    plat_gl_delete_context(context);
    // A deleted context can't be made current again.
    EXPECT_FALSE(plat_gl_make_current(w, context));
}

// ---- system -----------------------------------------------------------------------------------

TEST(HeadlessSystem, FixedClockAndCapturedDebugOutput) {
    // At a million ticks a second, the 1500000 set below stands for 1.5 seconds.
    EXPECT_EQ(plat_perf_frequency(), 1000000);
    headless_set_perf_counter(1500000);
    EXPECT_EQ(plat_perf_counter(), 1500000);
    // A negative value lets the clock run again. From then on the test can only ask that it
    // doesn't go backwards.
    headless_set_perf_counter(-1);
    int64_t a = plat_perf_counter();
    EXPECT_GE(plat_perf_counter(), a);
    plat_debug_output("PixelFormat Selected: 1\n");
    plat_debug_output("BPP: 32\n");
    EXPECT_EQ(headless_debug_output(), "PixelFormat Selected: 1\nBPP: 32\n");
}

TEST(HeadlessSystem, CpuClockFromProcessorDescription) {
    // The first clock line wins, and its fraction is cut off, not rounded: 2245.780 gives 2245 and
    // 1200.9 gives 1200. "cpu MHz dynamic" is another key and is passed over, and a value that
    // isn't a number counts as no clock.
    struct Case {
        const char* text;
        PlatCpuClock result;
        int32_t mhz;
    } cases[] = {
        {"processor\t: 0\ncpu MHz\t\t: 2245.780\ncpu MHz\t\t: 3000.000\n", PLAT_CPU_CLOCK, 2245},
        {"cpu MHz: 800", PLAT_CPU_CLOCK, 800},              // last line without its line end
        {"processor\t: 0\nBogoMIPS\t: 50.00\n", PLAT_CPU_NO_CLOCK, 0}, // ARM: no clock line
        {"cpu MHz\t\t: unknown\n", PLAT_CPU_NO_CLOCK, 0},
        {"cpu MHz dynamic : 1\ncpu MHz : 1200.9\n", PLAT_CPU_CLOCK, 1200},
        {"", PLAT_CPU_NO_CLOCK, 0},
    };
    for (const Case& c : cases) {
        // Zeroed for every case, so one without a clock must end with 0 and not with the last
        // case's speed.
        int32_t mhz = 0;
        EXPECT_EQ(posix_cpu_clock_parse(c.text, strlen(c.text), &mhz), c.result) << c.text;
        EXPECT_EQ(mhz, c.mhz) << c.text;
    }
    // Start values that would fail the checks below, so the call has to fill them in.
    int32_t type = -1, count = 0;
    plat_cpu_system_info(&type, &count);
    EXPECT_GE(count, 1);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(type, 586);
#endif
}

// The chooser's filter: the rows holding the text anywhere, letter case aside, in their order.
TEST(ChoiceFilter, KeepsTheRowsThatHoldTheTextLetterCaseAside) {
    // The last two rows are an empty string and a null. Both are kept when there is no text to
    // look for, and neither matches any other text.
    const char* const items[] = {"models/players/Sarge/", "models/players/sarge/lower.md3", "progs/player.mdl",
                                 "SARGE.md2", "", nullptr};
    struct Case {
        const char* text;
        std::vector<int32_t> rows;
    };
    // "sarge" finds rows 0, 1 and 3 in either case, but "SARGE/" only 0 and 1, since row 3 goes on
    // with a dot. "sarge.md2x" is one letter longer than row 3, so the comparison must stop at the
    // row's end.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5}},         {nullptr, {0, 1, 2, 3, 4, 5}}, {"sarge", {0, 1, 3}},
        {"SARGE/", {0, 1}},               {"player", {0, 1, 2}},          {"md2", {3}},
        {"sarge.md2x", {}},               {"/lower.md3", {1}},            {"ss", {}},
    };
    for (const Case& c : cases) {
        // The array needs room for every item, as all six may be kept. It is then cut to the count
        // returned, so the comparison covers the number of rows, their values and their order.
        std::vector<int32_t> rows(6, -1);
        const int32_t kept = choice_filter(items, 6, c.text, rows.data());
        rows.resize(static_cast<size_t>(kept));
        EXPECT_EQ(rows, c.rows) << (c.text ? c.text : "(null)");
    }
    // Without items nothing is written, so the result array may be null.
    EXPECT_EQ(choice_filter(items, 0, "x", nullptr), 0);
}
