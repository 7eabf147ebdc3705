// The viewer's loaders against hostile files, one case per attack shape and per allocation that
// can fail: the "ERROR: " line they write, nothing drawn afterwards, at most one GL texture per
// Texture, and what was loaded before kept. LeakSanitizer (the asan preset) checks that nothing
// is leaked on any of these paths.
#include <fcntl.h>
#include <sys/stat.h>


#include "host/host.h"
#include "models/md3_model.h"
#include "tests/support/gl_work_dir.h"
#include "textures/texture.h"

namespace {

struct ModelShape {
    const char* name;
    const char* file;     // its extension picks the reader
    Bytes (*build)();
    const char* reason;   // part of the "ERROR: model <path> ..." line
};

bool texture_has_image(const Texture& tex) {
    texture_bind(&tex);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width > 0;
}

// The Texture records of the viewer that can hold a GL texture.
int texture_records() { return 2 + MD3_SLOT_COUNT; }

} // namespace

class LoaderFaults : public GlWorkDir {};

// One file per attack shape that peer loaders have been caught by. Each is refused with its line,
// leaves nothing to draw and nothing to step through.
TEST_F(LoaderFaults, AttackShapesAreRefusedWithTheirLineAndNothingDrawn) {
    const ModelShape shapes[] = {
        {"MD2 skins past the file", "skins.md2", [] { Bytes b = md2_fixture(); put_s32(b, 20, 1 << 24); return b; },
         "skins"},
        {"MD2 zero vertices", "zero.md2", [] { Bytes b = md2_fixture(); put_s32(b, 24, 0); return b; }, "out of range"},
        {"MD2 frame smaller than its vertices", "frame.md2", [] { Bytes b = md2_fixture(); put_s32(b, 16, 8); return b; },
         "frame_size"},
        {"MDL skin size product overflows", "skin.mdl",
         [] { Bytes b = mdl_fixture(); put_s32(b, 52, 1 << 16); put_s32(b, 56, 1 << 16); return b; }, "do not fit"},
        {"MDL frame group with more frames than the file", "group.mdl",
         [] { Bytes b = mdl_fixture(); put_s32(b, MDL_FX_FRAME, 1); put_s32(b, MDL_FX_FRAME + 4, 1 << 30); return b; },
         "frames"},
        {"MDL zero vertices", "zero.mdl", [] { Bytes b = mdl_fixture(); put_s32(b, 60, 0); return b; }, "out of range"},
        {"MD3 surface offset past the file", "surface.md3",
         [] { Bytes b = md3_fixture(); put_s32(b, 100, 1 << 30); return b; }, "outside the file"},
        {"MD3 surface vertices past the file", "verts.md3",
         [] { Bytes b = md3_fixture(); put_s32(b, MD3_FX_SURFACE + 100, 1 << 20); return b; }, "outside the file"},
        {"MD3 zero vertices under triangles", "zero.md3",
         [] { Bytes b = md3_fixture(); put_s32(b, MD3_FX_SURFACE + 80, 0); return b; }, "no vertices"},
    };
    for (const ModelShape& s : shapes) {
        SCOPED_TRACE(s.name);
        const std::string file = write(s.file, s.build());
        take_log();
        open_model(file);
        const std::vector<std::string> log = take_log();
        const std::string error = test_line_starting(log, "ERROR: model " + file + " ");
        EXPECT_NE(error.find(s.reason), std::string::npos) << "line: " << error;
        EXPECT_EQ(test_model_primitives(), 0);
        EXPECT_EQ(display.frame_count, 0);
        EXPECT_EQ(display.md3_root, nullptr);
        EXPECT_LE(test_live_textures(), texture_records());
    }
}

TEST_F(LoaderFaults, SkinNameWithoutItsTerminatorIsLoggedAsItsSixtyFourCharacters) {
    Bytes b = md2_fixture();
    for (int i = 0; i < 64; i++) b[MD2_FX_SKIN + i] = 'a';
    for (int i = 0; i < 16; i++) b[MD2_FX_FRAME + 24 + i] = 'f';
    write("skin.pcx", pcx_fixture());
    open_model(write("named.md2", b));
    const std::vector<std::string> log = take_log();
    EXPECT_TRUE(test_has_line(log, "skins.name: " + std::string(64, 'a')));
    EXPECT_EQ(test_line_starting(log, "ERROR"), "");
    EXPECT_GT(test_model_primitives(), 0);
}

// A model whose surfaces all describe the same bytes must not make a megabyte file hold a hundred.
TEST_F(LoaderFaults, Md3SurfacesSharingTheirBytesAreRefused) {
    const std::string file = write("aliased.md3", md3_aliased_surfaces(60, 1u << 20));
    take_log();
    open_model(file);
    const std::vector<std::string> log = take_log();
    EXPECT_NE(test_line_starting(log, "ERROR: model " + file + " "), "");
    EXPECT_EQ(display.md3_root, nullptr);
    EXPECT_EQ(test_model_primitives(), 0);
}

// A bad skin, after a good model: the model stays and is drawn.
TEST_F(LoaderFaults, BadImagesLeaveTheModelOnDisplay) {
    write("skin.pcx", pcx_fixture());
    open_model(write("good.md2", md2_fixture()));
    const int drawn = test_model_primitives();
    ASSERT_GT(drawn, 0);
    Bytes bad_pcx = pcx_fixture();
    bad_pcx.resize(300); // no palette
    load_pcx_texture(&display.main_texture, write("bad.pcx", bad_pcx).c_str());
    load_tga_texture(&display.main_texture, write("bad.tga", Bytes(5, 0xFF)).c_str());
    load_bmp_texture(&display.main_texture, write("bad.bmp", Bytes{'B', 'M'}).c_str());
    load_jpg_texture(&display.main_texture, write("bad.jpg", Bytes{0xFF, 0xD8, 0xFF}).c_str());
    const std::vector<std::string> log = take_log();
    EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + path("bad.pcx")));
    EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + path("bad.tga")));
    EXPECT_EQ(test_model_primitives(), drawn);
    EXPECT_EQ(display.frame_count, 1);
    EXPECT_LE(test_live_textures(), texture_records());
}

// Textures of the largest sizes the headers can state: refused before anything of that size is
// allocated, with the reader's own line.
TEST_F(LoaderFaults, TexturesTooLargeForMemoryAreRefused) {
    Bytes pcx = pcx_fixture();
    put_u16(pcx, 8, 65535);
    put_u16(pcx, 10, 65535);
    Bytes tga = tga_fixture();
    put_u16(tga, 12, 65535);
    put_u16(tga, 14, 65535);
    const std::string pcx_file = write("huge.pcx", pcx), tga_file = write("huge.tga", tga);
    const std::string jpg_file = write("huge.jpg", jpg_scan_bomb(65500, 65500, 0));
    take_log();
    EXPECT_FALSE(load_pcx_texture(&display.main_texture, pcx_file.c_str()));
    EXPECT_FALSE(load_tga_texture(&display.main_texture, tga_file.c_str()));
    EXPECT_FALSE(load_jpg_texture(&display.main_texture, jpg_file.c_str()));
    // No image and no fallback: the JPEG's size is kept.
    EXPECT_EQ(display.main_texture.width, 65500);
    EXPECT_FALSE(texture_has_image(display.main_texture));
    const std::vector<std::string> log = take_log();
    EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + pcx_file));
    EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + tga_file));
    EXPECT_LE(test_live_textures(), texture_records());
}

// Files larger than any image or model the viewer would hold, made sparse so they cost nothing.
TEST_F(LoaderFaults, FilesAboveTheAllocationLimitAreNotRead) {
    for (const char* name : {"big.pcx", "big.md2"}) {
        const int fd = open(path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 300ll << 20), 0);
        close(fd);
    }
    take_log();
    EXPECT_FALSE(load_pcx_texture(&display.main_texture, path("big.pcx").c_str()));
    open_model(path("big.md2"));
    const std::vector<std::string> log = take_log();
    EXPECT_TRUE(test_has_line(log, "ERROR: Couldn't load texture " + path("big.pcx")));
    EXPECT_NE(test_line_starting(log, "ERROR: model " + path("big.md2") + " "), "");
    EXPECT_EQ(test_model_primitives(), 0);
}

TEST_F(LoaderFaults, ZeroSizedTexturesLoadNoImage) {
    EXPECT_FALSE(load_tga_texture(&display.main_texture, write("flat.tga", tga_fixture(4, 0)).c_str()));
    EXPECT_FALSE(texture_has_image(display.main_texture));
    EXPECT_FALSE(load_bmp_texture(&display.main_texture, write("flat.bmp", bmp_fixture(4, 0)).c_str()));
    EXPECT_FALSE(texture_has_image(display.main_texture));
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "ERROR: Couldn't load texture " + path("flat.tga"));
    Bytes mdl = mdl_fixture();
    put_s32(mdl, 56, 0); // a 4 x 0 skin
    open_model(write("flat.mdl", mdl));
    EXPECT_FALSE(texture_has_image(display.main_texture));
    EXPECT_GT(test_model_primitives(), 0);
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "");
}

// Inputs that once made a reader loop for long: the padded PCX loads, the JPEG with thousands of
// scans is refused and leaves the checkerboard.
TEST_F(LoaderFaults, InputsThatOnceHungAReaderLoadOrAreRefused) {
    Bytes pcx = pcx_fixture(1, 1);
    put_u16(pcx, 10, 65535);
    put_u16(pcx, 66, 65535);
    const std::string pcx_file = write("padded.pcx", pcx);
    const std::string jpg_file = write("scans.jpg", jpg_scan_bomb(512, 512, 20000));
    EXPECT_TRUE(load_pcx_texture(&display.main_texture, pcx_file.c_str()));
    EXPECT_FALSE(load_jpg_texture(&display.main_texture, jpg_file.c_str()));
    EXPECT_EQ(display.main_texture.width, 2); // the checkerboard
}

// ---- an allocation failing at every step of every loader ---------------------------------------

// Runs `attempt` with allocation n failing, for n = 1, 2, ... until a run sees no failure
// (`done` true); gives up after 300.
// Images hold no block once their reader returns, so for them every attempt must give back all
// it took (`balanced`).
template <typename Attempt>
void for_each_failing_allocation(Attempt attempt, bool balanced = false) {
    for (uint64_t n = 1; n <= 300; n++) {
        const uint64_t blocks = mem_live_blocks();
        mem_fail_nth(n);
        const bool done = attempt(n);
        mem_fail_nth(0);
        if (balanced) {
            EXPECT_EQ(mem_live_blocks(), blocks) << "allocation " << n;
        }
        if (done) return;
    }
    ADD_FAILURE() << "the loader never ran without a failed allocation";
}

TEST_F(LoaderFaults, Md2LoadFailsCleanlyWhateverAllocationFails) {
    write("skin.pcx", pcx_fixture());
    const std::string file = write("walk.md2", md2_fixture());
    int refused = 0;
    for_each_failing_allocation([&](uint64_t n) {
        SCOPED_TRACE(n);
        take_log();
        const uint64_t blocks = mem_live_blocks();
        open_model(file);
        const std::vector<std::string> log = take_log();
        const bool drawn = test_model_primitives() > 0;
        free_model();
        EXPECT_EQ(mem_live_blocks(), blocks);
        const std::string model_error = test_line_starting(log, "ERROR: model " + file + " ");
        const std::string skin_error = test_line_starting(log, "ERROR: Couldn't load texture skin.pcx");
        if (!model_error.empty()) {
            refused++;
            EXPECT_FALSE(drawn);
        } else {
            EXPECT_TRUE(drawn); // the skin may have failed, the model is there
        }
        return drawn && skin_error.empty();
    });
    EXPECT_GT(refused, 0);
}

TEST_F(LoaderFaults, MdlSkinWithoutMemoryIsReportedAndTheModelStays) {
    const std::string file = write("walk.mdl", mdl_fixture());
    bool skin_row = false;
    for_each_failing_allocation([&](uint64_t n) {
        SCOPED_TRACE(n);
        take_log();
        const uint64_t blocks = mem_live_blocks();
        open_model(file);
        const std::vector<std::string> log = take_log();
        const bool drawn = test_model_primitives() > 0;
        free_model();
        EXPECT_EQ(mem_live_blocks(), blocks);
        if (test_has_line(log, "ERROR: skin[0].data is a NULL pointer")) {
            skin_row = true;
            EXPECT_TRUE(test_has_line(log, "ERROR: skin_data is a NULL pointer"));
            EXPECT_TRUE(drawn);
        } else if (!test_line_starting(log, "ERROR: model " + file + " ").empty()) {
            EXPECT_FALSE(drawn);
        }
        return drawn && test_line_starting(log, "ERROR").empty();
    });
    EXPECT_TRUE(skin_row);
}

TEST_F(LoaderFaults, Md3LoadAndSkinFileFailCleanlyWhateverAllocationFails) {
    const std::string file = write("walk.md3", md3_fixture());
    write("a.tga", tga_fixture());
    const std::string skin = write("walk.skin", Bytes{'m', 'e', 's', 'h', ',', 'a', '.', 't', 'g', 'a', '\n'});
    for_each_failing_allocation([&](uint64_t n) {
        SCOPED_TRACE(n);
        take_log();
        open_model(file);
        skin_file_load(skin.c_str(), nullptr);
        const std::vector<std::string> log = take_log();
        const bool drawn = test_model_primitives() > 0;
        if (!test_line_starting(log, "ERROR: model " + file + " ").empty()) {
            EXPECT_EQ(display.md3_root, nullptr);
            EXPECT_FALSE(drawn);
        }
        return drawn && test_line_starting(log, "ERROR").empty() && md3_surface_slots[1].loaded;
    });
}

TEST_F(LoaderFaults, ImageReadersFailCleanlyWhateverAllocationFails) {
    const std::string pcx = write("walk.pcx", pcx_fixture()), tga = write("walk.tga", tga_fixture()),
                      bmp = write("walk.bmp", bmp_fixture());
    for (const std::string& file : {pcx, tga}) {
        for_each_failing_allocation([&](uint64_t n) {
            SCOPED_TRACE(file + " allocation " + std::to_string(n));
            take_log();
            const bool loaded = file == pcx ? load_pcx_texture(&display.main_texture, file.c_str())
                                            : load_tga_texture(&display.main_texture, file.c_str());
            const std::vector<std::string> log = take_log();
            EXPECT_EQ(loaded, !test_has_line(log, "ERROR: Couldn't load texture " + file));
            EXPECT_EQ(loaded, texture_has_image(display.main_texture));
            return loaded;
        }, true);
    }
    for_each_failing_allocation([&](uint64_t) {
        const bool loaded = load_bmp_texture(&display.main_texture, bmp.c_str());
        EXPECT_EQ(loaded, texture_has_image(display.main_texture));
        return loaded;
    }, true);
    EXPECT_LE(test_live_textures(), texture_records());
}

// The JPEG reader's rows: the library cannot be initialised (no image), the file cannot be read
// (the checkerboard), the pixel buffer cannot be allocated (no image, the file's size kept).
TEST_F(LoaderFaults, JpegReaderRowsForEachFailedAllocation) {
    const std::string file = std::string(SORVA_SAMPLES_DIR) + "/skin_test.jpg";
    ASSERT_TRUE(load_jpg_texture(&display.main_texture, file.c_str()));
    const int32_t width = display.main_texture.width, height = display.main_texture.height;
    bool no_pixel_buffer = false, fallback = false, no_library = false;
    for_each_failing_allocation([&](uint64_t n) {
        SCOPED_TRACE(n);
        display.main_texture.width = display.main_texture.height = -7;
        const bool loaded = load_jpg_texture(&display.main_texture, file.c_str());
        const bool image = texture_has_image(display.main_texture);
        const int32_t w = display.main_texture.width;
        if (loaded) {
            EXPECT_TRUE(image);
            EXPECT_EQ(w, width);
            EXPECT_EQ(display.main_texture.height, height);
        } else if (w == 2) {
            fallback = true;
            EXPECT_TRUE(image);
        } else if (w == width) {
            no_pixel_buffer = true;
            EXPECT_FALSE(image);
        } else {
            no_library = true;
            EXPECT_EQ(w, -7);
            EXPECT_FALSE(image);
        }
        return loaded;
    }, true);
    EXPECT_TRUE(no_library);
    EXPECT_TRUE(fallback);
    EXPECT_TRUE(no_pixel_buffer);
}

// `curframe` naming no frame (a model without frames, or a value the stepping never gives) draws
// nothing rather than reading outside the frames.
TEST_F(LoaderFaults, FramesThatDoNotExistDrawNothing) {
    write("skin.pcx", pcx_fixture());
    Bytes md2 = md2_fixture(), mdl = mdl_fixture();
    put_s32(md2, 40, 0);
    put_s32(mdl, 68, 0);
    mdl.resize(MDL_FX_FRAME);
    for (const std::string& file : {write("empty.md2", md2), write("empty.mdl", mdl)}) {
        SCOPED_TRACE(file);
        open_model(file);
        EXPECT_EQ(display.frame_count, 0);
        display.pose.frame = 0;
        EXPECT_EQ(test_model_primitives(), 0);
    }
    for (const std::string& file : {write("one.md2", md2_fixture()), write("one.mdl", mdl_fixture())}) {
        SCOPED_TRACE(file);
        open_model(file);
        for (int32_t frame : {-1, 1, INT32_MAX, INT32_MIN}) {
            display.pose.frame = frame;
            EXPECT_EQ(test_model_primitives(), 0) << frame;
        }
        display.pose.frame = 0;
        EXPECT_GT(test_model_primitives(), 0);
    }
}

// The files in fuzz/regress (what the fuzz targets or a review turned up), each through the
// viewer's own reader. A name holding ".refused." must be turned down with the reader's line and
// leave nothing drawn; one holding ".loads." must load without an error line. Every block is given
// back once the model is freed.
TEST_F(LoaderFaults, RegressionFilesLoadOrAreRefusedWithTheirLine) {
    const std::filesystem::path root = std::filesystem::path(SORVA_SOURCE_DIR) / "fuzz" / "regress";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string file = entry.path().string(), name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        const bool refused = name.find(".refused.") != std::string::npos;
        SCOPED_TRACE(file);
        files++;
        take_log();
        const uint64_t blocks = mem_live_blocks();
        bool image_loaded = true;
        if (ext == ".md2" || ext == ".mdl" || ext == ".md3") {
            open_model(file);
        } else if (ext == ".pcx") {
            image_loaded = load_pcx_texture(&display.main_texture, file.c_str());
        } else if (ext == ".tga") {
            image_loaded = load_tga_texture(&display.main_texture, file.c_str());
        } else if (ext == ".bmp") {
            image_loaded = load_bmp_texture(&display.main_texture, file.c_str());
        } else if (ext == ".jpg") {
            image_loaded = load_jpg_texture(&display.main_texture, file.c_str());
        } else if (ext == ".skin") {
            skin_file_load(file.c_str(), nullptr);
        } else if (ext == ".pk3" || ext == ".pak" || ext == ".zip") {
            host_choose_in_archive(file.c_str()); // listed, then the unscripted chooser cancels
        } else {
            ADD_FAILURE() << "no reader for " << ext;
        }
        const std::vector<std::string> log = take_log();
        const std::string error = test_line_starting(log, "ERROR");
        if (ext == ".md2" || ext == ".mdl" || ext == ".md3") {
            EXPECT_EQ(test_line_starting(log, "ERROR: model " + file + " ").empty(), !refused);
            if (refused) {
                EXPECT_EQ(test_model_primitives(), 0);
            }
            free_model();
        } else if (ext == ".jpg") {
            EXPECT_EQ(image_loaded, !refused); // a refused JPEG shows the checkerboard, silently
        } else if (ext == ".pk3" || ext == ".pak" || ext == ".zip") {
            EXPECT_EQ(!error.empty(), refused); // an archive without models says so
        } else if (ext != ".skin") {
            EXPECT_EQ(image_loaded, !refused);
            if (ext != ".bmp") {
                EXPECT_EQ(test_has_line(log, "ERROR: Couldn't load texture " + file), refused);
            }
        }
        if (!refused) {
            EXPECT_EQ(error, "");
        }
        // A loaded MD3 model leaves its mesh names in the slots until the next model takes them.
        if (ext != ".md3" || refused) {
            EXPECT_EQ(mem_live_blocks(), blocks);
        }
        EXPECT_LE(test_live_textures(), texture_records());
    }
    EXPECT_GT(files, 0);
}
