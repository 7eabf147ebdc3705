// sorva-thumb as a file manager runs it, against the viewer's own frame drawn in this process
// with the same framing: every sample model and player, the picture's size and transparency,
// inputs it cannot read, and outputs that are its input.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "models/md3.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/archive_writer.h"
#include "tests/support/e2e_support.h"
#include "tests/support/gl_picture.h"
#include "tests/support/temp_dir.h"
#include "thumb/thumb_frame.h"
#include "viewer/render.h"
#include "viewer/startup.h"
#include "viewer/viewer_state.h"

namespace fs = std::filesystem;

namespace {

const std::string samples = SORVA_SAMPLES_DIR;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool read_png(const std::string& path, Picture* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
}

// A scratch folder as the current directory: the thumbnailer and the viewer start where no
// data file lies, as a file manager would start them.
using Scratch = TempWorkDir;

struct ThumbRun {
    int status;
    std::string stderr_text;
};

ThumbRun thumb(const std::vector<std::string>& args) {
    std::string line = e2e_quote(SORVA_THUMB_EXE);
    for (const std::string& a : args) line += " " + e2e_quote(a);
    ThumbRun run;
    run.status = e2e_run("sh -c " + e2e_quote(line + " 2>&1"), &run.stderr_text, 20);
    return run;
}

struct Sample {
    const char* name;
    const char* input; // under the sample folder
    bool player;
};
const Sample sample_models[] = {
    {"mdl", "models/q1/sample.mdl", false},
    {"md2", "models/q2/sample.md2", false},
    {"md3", "lantern.md3", false},
    {"player", "players/sample", true},
};

// The viewer's frame of the sample, framed as the thumbnailer frames it: width x height RGBA
// pixels bottom row first, on the viewer's grey background.
Picture viewer_picture(const Sample& s, int size, ThumbFrame* frame) {
    Picture p;
    if (!headless_gl_init(size, size)) return p;
    viewer.gl_state = GlStateCache{};
    viewer.client_width = viewer.client_height = size;
    fs::copy_file(samples + "/palette.lmp", "palette.lmp");
    viewer_startup();
    viewer.cull_on = true;
    const std::string input = samples + "/" + s.input;
    if (s.player) {
        fs::current_path(input);
        player_open_folder("sample", input.c_str());
    } else {
        fs::current_path(fs::path(input).parent_path());
        open_model_file(input.c_str());
    }
    *frame = thumb_frame_fit(thumb_model_bounds(), size);
    thumb_frame_apply(*frame);
    render_frame();
    p.width = frame->width;
    p.height = frame->height;
    p.rgba = test_gl_read(p.width, p.height).rgba;
    free_model_on_display();
    viewer_shutdown();
    headless_gl_shutdown();
    return p;
}

} // namespace

// One sample a case: each case is its own process, so the viewer drawn here starts fresh.
class ThumbSample : public ::testing::TestWithParam<Sample> {};

TEST_P(ThumbSample, MatchesTheViewersFrameOnATransparentBackground) {
    const int size = 96;
    {
        const Sample& s = GetParam();
        Scratch scratch;
        const std::string out = (scratch.path / "thumb.png").string();
        const ThumbRun run = thumb({"-s", std::to_string(size), samples + "/" + s.input, out});
        ASSERT_EQ(run.status, 0) << run.stderr_text;
        EXPECT_EQ(run.stderr_text, "");
        Picture png;
        ASSERT_TRUE(read_png(out, &png));
        EXPECT_EQ(std::max(png.width, png.height), size);

        ThumbFrame frame;
        const Picture view = viewer_picture(s, size, &frame);
        ASSERT_EQ(png.width, view.width);
        ASSERT_EQ(png.height, view.height);

        // Opaque where the viewer drew the model, in its colours; transparent where it shows
        // its background. The model fills the picture from edge to edge on its longer side.
        long opaque = 0, wrong_colour = 0, wrong_background = 0, not_binary = 0;
        int min_x = png.width, max_x = -1, min_y = png.height, max_y = -1;
        for (int y = 0; y < png.height; y++)
            for (int x = 0; x < png.width; x++) {
                const uint8_t* t = png.at(x, y);
                const uint8_t* v = view.at(x, view.height - 1 - y);
                if (t[3] == 255) {
                    opaque++;
                    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
                    wrong_colour += t[0] != v[0] || t[1] != v[1] || t[2] != v[2];
                } else if (t[3] == 0) {
                    const bool grey = std::abs(v[0] - 85) <= 1 && std::abs(v[1] - 85) <= 1 && std::abs(v[2] - 85) <= 1;
                    wrong_background += !grey;
                    wrong_colour += t[0] || t[1] || t[2];
                } else {
                    not_binary++;
                }
            }
        EXPECT_EQ(wrong_colour, 0);
        EXPECT_EQ(wrong_background, 0);
        EXPECT_EQ(not_binary, 0);
        const long area = static_cast<long>(png.width) * png.height;
        EXPECT_GT(opaque, area / 5);
        EXPECT_EQ(png.at(0, 0)[3], 0);
        EXPECT_EQ(png.at(png.width - 1, png.height - 1)[3], 0);
        const int span = png.width >= png.height ? max_x - min_x + 1 : max_y - min_y + 1;
        EXPECT_GE(span, size * 85 / 100) << "the model is not fitted to the picture";
        EXPECT_LE(std::abs((min_x + max_x) - (png.width - 1)), 4) << "not centred across";
        EXPECT_LE(std::abs((min_y + max_y) - (png.height - 1)), 4) << "not centred down";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, ThumbSample, ::testing::ValuesIn(sample_models),
                         [](const ::testing::TestParamInfo<Sample>& p) { return std::string(p.param.name); });

TEST(Thumb, SizeIsTheLongerSide) {
    struct Case {
        std::vector<std::string> size_args;
        int longer;
    };
    const Case cases[] = {{{}, 256}, {{"-s", "1"}, 1}, {{"-s", "33"}, 33}, {{"-s", "512"}, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longer);
        Scratch scratch;
        std::vector<std::string> args = c.size_args;
        args.push_back(samples + "/players/sample");
        args.push_back("p.png");
        const ThumbRun run = thumb(args);
        ASSERT_EQ(run.status, 0) << run.stderr_text;
        Picture png;
        ASSERT_TRUE(read_png((scratch.path / "p.png").string(), &png));
        EXPECT_EQ(std::max(png.width, png.height), c.longer);
        EXPECT_GE(std::min(png.width, png.height), 1);
    }
}

TEST(Thumb, InputsItCannotReadEndAtOnceWithOneLineAndNoPicture) {
    Scratch scratch;
    fs::create_directory("empty_folder");
    std::vector<uint8_t> garbage(4000);
    for (size_t i = 0; i < garbage.size(); i++) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    auto write = [](const char* name, const std::string& head, const std::vector<uint8_t>& tail) {
        FILE* f = fopen(name, "wb");
        fwrite(head.data(), 1, head.size(), f);
        if (!tail.empty()) fwrite(tail.data(), 1, tail.size(), f);
        fclose(f);
    };
    write("empty.md2", "", {});
    write("noise.mdl", "IDPO", garbage);
    write("noise.md3", "IDP3", garbage);
    write("short.md2", "IDP2\x08\0\0", {});
    write("notes.txt", "hello", {});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"missing", {"missing.md2", "out.png"}, 1},
        {"folder without a player", {"empty_folder", "out.png"}, 1},
        {"empty file", {"empty.md2", "out.png"}, 1},
        {"noise after the MDL magic", {"noise.mdl", "out.png"}, 1},
        {"noise after the MD3 magic", {"noise.md3", "out.png"}, 1},
        {"cut-off MD2 header", {"short.md2", "out.png"}, 1},
        {"not a model", {"notes.txt", "out.png"}, 1},
        {"output nowhere", {samples + "/lantern.md3", "no_such_folder/out.png"}, 1},
        {"size zero", {"-s", "0", samples + "/lantern.md3", "out.png"}, 2},
        {"size not a number", {"-s", "big", samples + "/lantern.md3", "out.png"}, 2},
        {"no output named", {samples + "/lantern.md3"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThumbRun run = thumb(c.args);
        EXPECT_EQ(run.status, c.status) << run.stderr_text;
        // It ends by itself: the runner's limit (status 124) is far beyond the program's own.
        EXPECT_NE(run.status, 124) << "still running at the runner's limit";
        EXPECT_FALSE(fs::exists("out.png"));
        EXPECT_FALSE(fs::exists("no_such_folder"));
        ASSERT_FALSE(run.stderr_text.empty());
        EXPECT_EQ(run.stderr_text.find('\n'), run.stderr_text.size() - 1) << run.stderr_text;
        if (c.status == 1) {
            EXPECT_EQ(run.stderr_text.rfind("sorva-thumb: ", 0), 0u) << run.stderr_text;
        }
    }
    // Nothing but the inputs is left behind (no log, no half-written picture).
    int entries = 0;
    for (const auto& e : fs::directory_iterator(scratch.path)) entries += e.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 6);
}

// A player inside a .pk3 gives the picture of the same player unpacked: the archive's folder is
// read through the file layer, not entered.
TEST(Thumb, APlayerInsideAnArchiveLooksAsItDoesUnpacked) {
    Scratch scratch;
    std::vector<archive_writer::ZipMember> members;
    for (const auto& e : fs::directory_iterator(samples + "/players/sample")) {
        FileData f;
        ASSERT_EQ(file_read_all(e.path().c_str(), &f), FILE_READ_OK);
        members.push_back(archive_writer::stored("models/players/sample/" + e.path().filename().string(),
                                                 std::vector<uint8_t>(f.data, f.data + f.size)));
        file_data_free(&f);
    }
    const std::vector<uint8_t> pk3 = archive_writer::zip(members);
    ASSERT_TRUE(file_write_all((scratch.path / "pak0.pk3").c_str(), pk3.data(), pk3.size()));
    const ThumbRun packed = thumb({(scratch.path / "pak0.pk3/models/players/sample").string(), "packed.png"});
    ASSERT_EQ(packed.status, 0) << packed.stderr_text;
    const ThumbRun loose = thumb({samples + "/players/sample", "loose.png"});
    ASSERT_EQ(loose.status, 0) << loose.stderr_text;
    Picture a, b;
    ASSERT_TRUE(read_png((scratch.path / "packed.png").string(), &a));
    ASSERT_TRUE(read_png((scratch.path / "loose.png").string(), &b));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgba == b.rgba);
}

// An OUTPUT that is the INPUT, by whatever path, link or archive, is refused before anything is
// drawn: one line, status 1, and every file as it was.
TEST(Thumb, AnOutputThatIsTheInputIsRefusedAndEveryFileStays) {
    Scratch scratch;
    fs::create_directory("sub");
    fs::copy_file(samples + "/lantern.md3", "m.md3");
    fs::copy(samples + "/players/sample", "player");
    ASSERT_EQ(symlink("m.md3", "link.png"), 0);
    ASSERT_EQ(link("m.md3", "hard.png"), 0);
    FileData md3;
    ASSERT_EQ(file_read_all("m.md3", &md3), FILE_READ_OK);
    const std::vector<uint8_t> pk3 = archive_writer::zip(
        {archive_writer::stored("models/m.md3", std::vector<uint8_t>(md3.data, md3.data + md3.size))});
    file_data_free(&md3);
    ASSERT_TRUE(archive_writer::write("pak0.pk3", pk3));
    ASSERT_EQ(symlink("pak0.pk3", "pak_link.png"), 0);
    // Every file below the folder, with its bytes.
    auto snapshot = [&] {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& e : fs::recursive_directory_iterator(scratch.path)) {
            std::vector<uint8_t> bytes;
            FileData f;
            if (!e.is_symlink() && e.is_regular_file() && file_read_all(e.path().c_str(), &f) == FILE_READ_OK) {
                bytes.assign(f.data, f.data + f.size);
                file_data_free(&f);
            }
            files.push_back({e.path().string() + (e.is_symlink() ? " -> " + fs::read_symlink(e.path()).string() : ""),
                             bytes});
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    struct Case {
        const char* name;
        std::string input, output;
    };
    const Case cases[] = {
        {"the same path", "m.md3", "m.md3"},
        {"another spelling of it", "m.md3", "./sub/../m.md3"},
        {"an absolute spelling", "m.md3", (scratch.path / "m.md3").string()},
        {"a link to it", "m.md3", "link.png"},
        {"a hard link of it", "m.md3", "hard.png"},
        {"the input through a link", "link.png", "m.md3"},
        {"the archive it lies in", "pak0.pk3/models/m.md3", "pak0.pk3"},
        {"a link to the archive it lies in", "pak0.pk3/models/m.md3", "pak_link.png"},
        {"a player's legs", "player", "player/lower.md3"},
        {"a player's head", "player", "player/head.md3"},
        {"a player's skin file", "player", "./player/upper_default.skin"},
        {"a player's animations", "player", "player/animation.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThumbRun run = thumb({c.input, c.output});
        EXPECT_EQ(run.status, 1) << run.stderr_text;
        EXPECT_EQ(run.stderr_text, "sorva-thumb: " + c.output + ": OUTPUT is the INPUT; it is left as it is\n");
    }
    EXPECT_TRUE(snapshot() == before);
    // Another file in the same places is written.
    ASSERT_EQ(thumb({"pak0.pk3/models/m.md3", "player/picture.png"}).status, 0);
    EXPECT_TRUE(fs::is_regular_file("player/picture.png"));
}
