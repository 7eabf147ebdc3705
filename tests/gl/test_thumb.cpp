// sorva-thumb as a file manager runs it, against the viewer's own frame drawn in this process
// with the same framing: every sample model and player, the picture's size and transparency,
// inputs it cannot read, and outputs that are its input; the bounds it frames by against what GL
// itself reports drawing; several pictures in one run, and the contact sheet.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "models/md3.h"
#include "models/model_catalog.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/archive_writer.h"
#include "tests/support/e2e_support.h"
#include "tests/support/gl_picture.h"
#include "tests/support/real_player.h"
#include "tests/support/temp_dir.h"
#include "textures/texture.h"
#include "thumb/thumb_frame.h"
#include "thumb/thumb_sheet.h"
#include "viewer/gl_state.h"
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
    texture_set_mipmaps(TEXTURE_MIPMAPS_NONE); // the thumbnailer's skins: the images alone
    viewer_startup();
    viewer.cull_on = true;
    viewer.effects_on = true;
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

// ---- the bounds the picture is framed by -------------------------------------------------------

namespace {

// What GL reports drawing of the model on display (render_model, the modelview the identity, no
// face culled) through feedback: every corner of every polygon, in model space after the kind's
// turn. An orthographic box of half-side `extent` around `centre` maps onto the largest viewport,
// so window units are model units over a known scale.
ThumbBounds feedback_bounds(const double centre[3], double extent) {
    ThumbBounds b = {{HUGE_VALF, HUGE_VALF, HUGE_VALF}, {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}, true, {}};
    GLint dims[2] = {2, 2};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    const GLint half = std::max(1, std::min(dims[0], dims[1]) / 2);
    glViewport(-half, -half, 2 * half, 2 * half);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-extent, extent, -extent, extent, -extent, extent);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-centre[0], -centre[1], -centre[2]);
    gl_disable_cull();
    std::vector<GLfloat> buf(1u << 24);
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
    glRenderMode(GL_FEEDBACK);
    render_model();
    const GLint count = glRenderMode(GL_RENDER);
    glLoadIdentity();
    EXPECT_GE(count, 0) << "the feedback buffer overflowed";
    auto vertex = [&](GLint at) {
        const double v[3] = {buf[at] * extent / half + centre[0], buf[at + 1] * extent / half + centre[1],
                             -(2.0 * buf[at + 2] - 1.0) * extent + centre[2]};
        for (int k = 0; k < 3; k++) {
            b.min[k] = std::min(b.min[k], static_cast<float>(v[k]));
            b.max[k] = std::max(b.max[k], static_cast<float>(v[k]));
        }
        b.empty = false;
    };
    for (GLint i = 0; i < count;) {
        const GLint token = static_cast<GLint>(buf[i++]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "the mesh gave feedback token " << token;
            break;
        }
        const GLint n = static_cast<GLint>(buf[i++]);
        for (GLint k = 0; k < n; k++) vertex(i + 3 * k);
        i += 3 * n;
    }
    return b;
}

// Feedback bounds twice: once in a box of a million units to find the model, then in one just
// around it, where the window's float units resolve well below a thousandth of a unit.
ThumbBounds gl_drawn_bounds() {
    const double origin[3] = {0, 0, 0};
    const ThumbBounds rough = feedback_bounds(origin, 1.0e6);
    if (rough.empty) return rough;
    double centre[3], extent = 1.0;
    for (int k = 0; k < 3; k++) {
        centre[k] = (static_cast<double>(rough.min[k]) + rough.max[k]) / 2.0;
        extent = std::max(extent, (static_cast<double>(rough.max[k]) - rough.min[k]) * 0.6 + 1.0);
    }
    return feedback_bounds(centre, extent);
}

struct BoundsCase {
    const char* name;
    std::string input; // a model file or a player folder
    bool player;
    int frame, next_frame; // the pose set after opening; -1 leaves the one it opens with
    float fraction;
};

} // namespace

// The box the thumbnailer frames by is found on the processor from the decoded frames: it is the
// box of what GL draws, for every kind, tags and blends included.
TEST(ThumbBounds, TheDrawnVerticesFoundWithoutGlAreWhatGlDraws) {
    Scratch scratch;
    const std::string real = (scratch.path / "real").string();
    fs::create_directory(real);
    ASSERT_TRUE(real_player::write_folder(real));
    const BoundsCase cases[] = {
        {"mdl", samples + "/models/q1/sample.mdl", false, -1, -1, 0.0f},
        {"mdl between frames", samples + "/models/q1/sample.mdl", false, 0, 1, 0.25f},
        {"md2", samples + "/models/q2/sample.md2", false, -1, -1, 0.0f},
        {"md2 between frames", samples + "/models/q2/sample.md2", false, 1, 2, 0.5f},
        {"md3", samples + "/lantern.md3", false, -1, -1, 0.0f},
        {"sample player standing", samples + "/players/sample", true, -1, -1, 0.0f},
        {"real-sized player", real, true, -1, -1, 0.0f},
        {"real-sized player between frames", real, true, 57, 58, 0.5f},
        {"real-sized player at its last frame", real, true, real_player::FRAMES - 1, 0, 0.0f},
    };
    ASSERT_TRUE(headless_gl_init(64, 64));
    viewer.gl_state = GlStateCache{};
    viewer.client_width = viewer.client_height = 64;
    viewer_startup_pictures_files();
    viewer_startup_pictures_gl();
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.player)
            player_open_folder("p", c.input.c_str());
        else
            open_model_file(c.input.c_str());
        ASSERT_TRUE(model_on_display());
        if (c.frame >= 0) display.pose = FramePose{c.frame, c.next_frame, c.fraction};
        const ThumbBounds cpu = thumb_model_bounds();
        const ThumbBounds gl = gl_drawn_bounds();
        ASSERT_FALSE(cpu.empty);
        ASSERT_FALSE(gl.empty);
        float size = 1.0f;
        for (int k = 0; k < 3; k++) size = std::max(size, gl.max[k] - gl.min[k]);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(cpu.min[k], gl.min[k], 1e-4f * size) << "axis " << k;
            EXPECT_NEAR(cpu.max[k], gl.max[k], 1e-4f * size) << "axis " << k;
        }
        free_model_on_display();
    }
    headless_gl_shutdown();
}

// ---- several pictures in one run, and the sheet ------------------------------------------------

namespace {

// The region of a sheet's cell where its picture was centred, compared with the picture alone.
long cell_differences(const Picture& sheet, const SheetLayout& l, int index, const Picture& alone) {
    const int x0 = (index % l.columns) * l.picture_size + (l.picture_size - alone.width) / 2;
    const int y0 = (index / l.columns) * (l.picture_size + l.label_height) + (l.picture_size - alone.height) / 2;
    long wrong = 0;
    for (int y = 0; y < alone.height; y++)
        for (int x = 0; x < alone.width; x++) {
            const uint8_t* a = alone.at(x, y);
            const uint8_t* s = sheet.at(x0 + x, y0 + y);
            const uint8_t expect[3] = {a[3] ? a[0] : uint8_t{85}, a[3] ? a[1] : uint8_t{85}, a[3] ? a[2] : uint8_t{85}};
            wrong += s[0] != expect[0] || s[1] != expect[1] || s[2] != expect[2] || s[3] != 255;
        }
    return wrong;
}

// Pixels of a failed cell's cross (its red, 230, 40, 40) inside a cell's square.
long red_in_cell(const Picture& sheet, const SheetLayout& l, int index) {
    const int x0 = (index % l.columns) * l.picture_size, y0 = (index / l.columns) * (l.picture_size + l.label_height);
    long red = 0;
    for (int y = 0; y < l.picture_size; y++)
        for (int x = 0; x < l.picture_size; x++) {
            const uint8_t* p = sheet.at(x0 + x, y0 + y);
            red += p[0] == 230 && p[1] == 40 && p[2] == 40;
        }
    return red;
}

// Pixels that are not the background in the strip under a cell's square: its name.
long ink_under_cell(const Picture& sheet, const SheetLayout& l, int index) {
    const int x0 = (index % l.columns) * l.picture_size;
    const int y0 = (index / l.columns) * (l.picture_size + l.label_height) + l.picture_size;
    long ink = 0;
    for (int y = 0; y < l.label_height; y++)
        for (int x = 0; x < l.picture_size; x++) ink += sheet.at(x0 + x, y0 + y)[0] != 85;
    return ink;
}

// The lines a run wrote that are not its progress ("sorva-thumb: 3 of 9 pictures"), which a slow
// run writes too.
int reported_lines(const std::string& text) {
    int lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines += !std::regex_match(line, std::regex(R"(sorva-thumb: \d+ of \d+ pictures)"));
    return lines;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    FileData f;
    if (file_read_all(path.c_str(), &f) != FILE_READ_OK) return {};
    std::vector<uint8_t> bytes(f.data, f.data + f.size);
    file_data_free(&f);
    return bytes;
}

} // namespace

TEST(Thumb, HelpPrintsTheUsageAndSucceeds) {
    const ThumbRun run = thumb({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stderr_text.rfind("usage: sorva-thumb", 0), 0u) << run.stderr_text; // stdout and stderr together
    EXPECT_NE(run.stderr_text.find("--sheet"), std::string::npos);
}

// Many pairs in one process give, byte for byte, the files one process per picture gives: each
// picture starts from what a fresh run would give it. One INPUT that cannot be read, and one
// OUTPUT that cannot be written, each get their line; the others are still written.
TEST(Thumb, SeveralPairsInOneRunAreThePicturesOfOneRunEach) {
    Scratch scratch;
    std::vector<std::string> batch;
    for (const Sample& s : sample_models) {
        const std::string alone = std::string("alone_") + s.name + ".png";
        ASSERT_EQ(thumb({"-s", "80", samples + "/" + s.input, alone}).status, 0);
        batch.push_back(samples + "/" + s.input);
        batch.push_back(std::string("batch_") + s.name + ".png");
    }
    const std::vector<std::string> good = batch;
    batch.insert(batch.begin() + 2, {"missing.md2", "missing.png"});
    batch.insert(batch.begin() + 6, {samples + "/lantern.md3", "no_such_folder/x.png"});
    std::vector<std::string> args = {"-s", "80"};
    args.insert(args.end(), batch.begin(), batch.end());
    const ThumbRun run = thumb(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(reported_lines(run.stderr_text), 2) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("sorva-thumb: missing.md2: "), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("no_such_folder/x.png: cannot write the picture"), std::string::npos)
        << run.stderr_text;
    EXPECT_FALSE(fs::exists("missing.png"));
    for (const Sample& s : sample_models) {
        SCOPED_TRACE(s.name);
        const std::vector<uint8_t> alone = file_bytes(std::string("alone_") + s.name + ".png");
        ASSERT_FALSE(alone.empty());
        EXPECT_TRUE(file_bytes(std::string("batch_") + s.name + ".png") == alone);
    }
    // Pairs that do not pair up are a usage error, and nothing is drawn.
    const ThumbRun odd = thumb({good[0], good[1], good[2]});
    EXPECT_EQ(odd.status, 2);
}

// The sheet of the sample folder: every model and player the catalogue lists, in catalogue
// order, each cell the very picture drawn alone, each named; an input that cannot be read is a
// crossed cell and a line, and the sheet is written all the same.
TEST(ThumbSheet, EveryModelOfTheFoldersIsItsOwnPictureNamedInTheGrid) {
    Scratch scratch;
    fs::copy(samples, "folder", fs::copy_options::recursive);
    // A model that cannot be read among them.
    FILE* f = fopen("folder/broken.md2", "wb");
    ASSERT_NE(f, nullptr);
    fputs("IDP2 not a model", f);
    fclose(f);
    ModelCatalog catalog = {};
    ASSERT_TRUE(model_catalog_of_path("folder", &catalog));
    std::vector<std::string> items(catalog.items, catalog.items + catalog.count);
    model_catalog_free(&catalog);
    ASSERT_GE(items.size(), 5u);

    const int size = 64;
    const ThumbRun run = thumb({"-s", std::to_string(size), "--sheet", "sheet.png", "folder"});
    EXPECT_EQ(run.status, 1) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("sorva-thumb: "), 0u) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("broken.md2: "), std::string::npos) << run.stderr_text;
    EXPECT_EQ(reported_lines(run.stderr_text), 1) << run.stderr_text;
    Picture sheet;
    ASSERT_TRUE(read_png("sheet.png", &sheet));

    SheetFont font;
    ASSERT_TRUE(sheet_font_load((samples + "/Q3Font.jpg").c_str(), &font));
    const SheetLayout layout = sheet_layout(static_cast<int>(items.size()), size, font);
    ASSERT_EQ(layout.count, static_cast<int>(items.size()));
    EXPECT_EQ(sheet.width, layout.width);
    EXPECT_EQ(sheet.height, layout.height);
    for (size_t i = 0; i < items.size(); i++) {
        const std::string& item = items[i];
        SCOPED_TRACE(item);
        EXPECT_GT(ink_under_cell(sheet, layout, static_cast<int>(i)), 20) << "no name under the picture";
        if (item == "broken.md2") {
            EXPECT_GT(red_in_cell(sheet, layout, static_cast<int>(i)), size);
            continue;
        }
        std::string input = "folder/" + item;
        if (input.back() == '/') input.pop_back();
        ASSERT_EQ(thumb({"-s", std::to_string(size), input, "alone.png"}).status, 0);
        Picture alone;
        ASSERT_TRUE(read_png("alone.png", &alone));
        EXPECT_EQ(cell_differences(sheet, layout, static_cast<int>(i), alone), 0);
        EXPECT_EQ(red_in_cell(sheet, layout, static_cast<int>(i)), 0);
    }
}

// A sheet of an archive reads its models through the archive; a PATH that is neither folder,
// archive nor model is a crossed cell of its own; the sheet is never written over an input.
TEST(ThumbSheet, ArchivesAndUnreadablePathsHaveTheirCells) {
    Scratch scratch;
    std::vector<archive_writer::ZipMember> members;
    for (const char* name : {"models/q2/sample.md2", "models/q2/skin.pcx", "lantern.md3", "lantern.skin",
                             "lantern_base.tga", "lantern_glass.jpg"})
        members.push_back(archive_writer::stored(name, file_bytes(samples + "/" + name)));
    ASSERT_TRUE(archive_writer::write("pak0.pk3", archive_writer::zip(members)));
    const ThumbRun run = thumb({"-s", "48", "--sheet", "sheet.png", "pak0.pk3", "nothing_here"});
    EXPECT_EQ(run.status, 1) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("nothing_here: "), std::string::npos) << run.stderr_text;
    Picture sheet;
    ASSERT_TRUE(read_png("sheet.png", &sheet));
    SheetFont font;
    ASSERT_TRUE(sheet_font_load((samples + "/Q3Font.jpg").c_str(), &font));
    const SheetLayout layout = sheet_layout(3, 48, font); // lantern.md3, models/q2/sample.md2, nothing_here
    EXPECT_EQ(sheet.width, layout.width);
    EXPECT_EQ(sheet.height, layout.height);
    EXPECT_EQ(red_in_cell(sheet, layout, 0), 0);
    EXPECT_EQ(red_in_cell(sheet, layout, 1), 0);
    EXPECT_GT(red_in_cell(sheet, layout, 2), 48);

    const std::vector<uint8_t> pk3 = file_bytes("pak0.pk3");
    EXPECT_EQ(thumb({"--sheet", "pak0.pk3", "pak0.pk3"}).status, 1);
    EXPECT_TRUE(file_bytes("pak0.pk3") == pk3);
}

// The grid stays inside its named limits, and says how many it could not hold.
TEST(ThumbSheet, TheLayoutKeepsToItsLimits) {
    SheetFont font;
    ASSERT_TRUE(sheet_font_load((samples + "/Q3Font.jpg").c_str(), &font));
    struct Case {
        int wanted, size, count;
    };
    const Case cases[] = {
        {1, 160, 1},
        {7, 160, 7},
        {SHEET_MAX_PICTURES, 64, SHEET_MAX_PICTURES},
        {SHEET_MAX_PICTURES + 5, 64, SHEET_MAX_PICTURES},
        {100, 4096, 2},
        {0, 160, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wanted) + " at " + std::to_string(c.size));
        const SheetLayout l = sheet_layout(c.wanted, c.size, font);
        EXPECT_EQ(l.count, c.count);
        if (!c.count) continue;
        EXPECT_LE(l.width, SHEET_MAX_SIDE);
        EXPECT_LE(l.height, SHEET_MAX_SIDE);
        EXPECT_GE(l.columns * l.rows, l.count);
        EXPECT_LT((l.rows - 1) * l.columns, l.count) << "a row of the grid is empty";
    }
    std::string first, second;
    sheet_label_lines("models/players/sarge/", &first, &second);
    EXPECT_EQ(first, "sarge/");
    EXPECT_EQ(second, "models/players/");
    sheet_label_lines("ogre.mdl", &first, &second);
    EXPECT_EQ(first, "ogre.mdl");
    EXPECT_EQ(second, "");
}
