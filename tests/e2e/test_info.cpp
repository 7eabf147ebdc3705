// `sorva --info` as a user runs it: the real program on the sample folder with no display at all
// (it opens no window, so it needs none), its text and JSON, and its exit codes.
#include "tests/support/e2e_support.h"
#include "tests/support/json_value.h"

#include <string>

namespace {

// The command line without a display: a toolkit started by mistake would fail here.
int info(const std::string& args, std::string* out) {
    return e2e_run("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + e2e_quote(SORVA_EXE) + " --info " + args, out,
                   60);
}

const std::string samples = SORVA_SAMPLES_DIR;

TEST(Info, TheSamplesAreReportedWithoutAnyDisplay) {
    std::string out;
    EXPECT_EQ(info(e2e_quote(samples + "/players/sample"), &out), 0) << out;
    EXPECT_EQ(out.rfind(samples + "/players/sample: Quake 3 player\n  0 errors, 0 warnings\n", 0), 0u) << out;
    EXPECT_NE(out.find("  parts: lower.md3 (40 frames), upper.md3 (30 frames), head.md3 (1 frame)\n"), std::string::npos);
    EXPECT_NE(out.find("    LEGS_WALK                 30      20       20      20  8..27         -\n"), std::string::npos)
        << out;
    EXPECT_EQ(info("--strict " + e2e_quote(samples + "/players/sample"), &out), 0) << out;
    // The lantern's cap names a shader that finds nothing: a warning, which --strict fails.
    EXPECT_EQ(info(e2e_quote(samples + "/lantern.md3"), &out), 0) << out;
    EXPECT_EQ(info("--strict " + e2e_quote(samples + "/lantern.md3"), &out), 1) << out;

    EXPECT_EQ(info("--json " + e2e_quote(samples), &out), 0);
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(JsonReader::parse(out, &doc, &error)) << error;
    const JsonValue& folder = doc["reports"].items[0];
    EXPECT_EQ(folder["kind"].text, "folder");
    EXPECT_EQ(folder["items"].items.size(), 4u); // lantern.md3, sample.mdl, sample.md2, the player

    EXPECT_EQ(info(e2e_quote(samples + "/no such model.md3"), &out), 3);
    EXPECT_EQ(info("", &out), 2);
}

} // namespace
