// Open Skin reads a file by its own extension, whatever its letter case: the loaders' log lines
// say which reader took it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/ui.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_work_dir.h"
#include "tools/fixture_images.h"
#include "viewer/viewer_state.h"

namespace {

class OpenSkin : public GlWorkDir {};

bool has_line(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

} // namespace

TEST_F(OpenSkin, TheExtensionPicksTheReaderWhateverItsCase) {
    std::vector<uint8_t> rgba(4 * 4 * 4, 200);
    const std::vector<uint8_t> tga = fixture_encode_tga(rgba.data(), 4, 4, 32, false, false);
    const std::string upper = write("SKIN.TGA", tga);
    const std::string mixed = write("Red.Tga", tga);
    std::filesystem::create_directories(path("x.bmp.d"));
    const std::string folder = write("x.bmp.d/plain.tga", tga); // a dot in a folder name picks nothing
    for (const std::string& path : {upper, mixed, folder}) {
        SCOPED_TRACE(path);
        headless_script_file(path.c_str());
        open_skin_dialog();
        const std::vector<std::string> log = take_log();
        EXPECT_TRUE(has_line(log, "loading tga texture " + path + " ....")) << (log.empty() ? "" : log.back());
        EXPECT_NE(display.main_texture.gl_name_plus_one, 0u);
    }
}
