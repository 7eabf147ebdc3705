// A thousand open-and-free cycles of every sample model and image: the blocks the loaders hold must
// not grow (and LeakSanitizer finds nothing at exit under the asan preset), images must not grow
// the heap at all, and the GL texture names alive never exceed one per Texture record.
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer allocator's own count
#endif

#include "host/ui.h"
#include "models/md3_model.h"
#include "tests/support/gl_work_dir.h"
#include "textures/texture.h"

namespace {

const std::string samples = SORVA_SAMPLES_DIR;
constexpr int CYCLES = 1000;

// Bytes the program holds on the heap, when the allocator can tell; 0 otherwise.
uint64_t heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

class LoadFreeCycles : public GlWorkDir {
protected:
    // Runs `cycle` CYCLES times in `folder`. The loaders' blocks after the last cycle must be those
    // after the tenth. With `whole_heap`, so must the heap be, within `slack` bytes of allocator
    // and driver noise (the headless menus keep a record of every popup, so menus churn it).
    void run(const std::string& folder, const std::function<void()>& cycle, int textures = 2 + MD3_SLOT_COUNT,
             bool whole_heap = false, uint64_t slack = 256 * 1024) {
        std::filesystem::current_path(folder);
        uint64_t settled = 0, blocks = 0;
        for (int i = 1; i <= CYCLES; i++) {
            cycle();
            if (i == 10) {
                settled = heap_bytes();
                blocks = mem_live_blocks();
            }
            if (i % 100 == 0) {
                // The log would grow with every cycle: start it again so only the heap is measured.
                log_close();
                ASSERT_TRUE(log_open((dir / "sorva_debug.txt").c_str()));
                ASSERT_LE(test_live_textures(), textures) << "cycle " << i;
            }
        }
        EXPECT_EQ(mem_live_blocks(), blocks);
        if (whole_heap && settled) {
            EXPECT_LE(heap_bytes(), settled + slack);
        }
    }
};

} // namespace

TEST_F(LoadFreeCycles, Md2Sample) {
    run(samples + "/models/q2", [] {
        std::snprintf(display.model_path, sizeof display.model_path, "%s", "sample.md2");
        md2_load(display.model_path);
        md2_free();
    });
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "");
}

TEST_F(LoadFreeCycles, MdlSample) {
    run(samples + "/models/q1", [] {
        std::snprintf(display.model_path, sizeof display.model_path, "%s", "sample.mdl");
        mdl_load(display.model_path);
        mdl_free();
    });
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "");
}

TEST_F(LoadFreeCycles, Md3SampleWithItsSkinFile) {
    run(samples, [] {
        std::snprintf(display.model_path, sizeof display.model_path, "%s", "lantern.md3");
        md3_open_single(display.model_path);
        skin_file_load("lantern.skin", nullptr);
        md3_free_all();
    });
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "");
}

TEST_F(LoadFreeCycles, PlayerSample) {
    const std::string player = samples + "/players/sample";
    run(samples, [&] {
        headless_script_folder(player.c_str());
        open_player_dialog();
        display.model_kind = MODEL_MD3;
        md3_free_all();
        display.model_kind = MODEL_NONE;
    });
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "");
}

TEST_F(LoadFreeCycles, EverySampleImage) {
    std::vector<std::filesystem::path> images;
    for (const auto& e : std::filesystem::recursive_directory_iterator(samples)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".pcx" || ext == ".tga" || ext == ".bmp" || ext == ".jpg"))
            images.push_back(e.path());
    }
    ASSERT_GE(images.size(), 4u);
    for (const std::filesystem::path& image : images) {
        SCOPED_TRACE(image.string());
        const std::string file = image.string();
        const std::string ext = image.extension().string();
        run(samples, [&] {
            if (ext == ".pcx") load_pcx_texture(&display.main_texture, file.c_str());
            if (ext == ".tga") load_tga_texture(&display.main_texture, file.c_str());
            if (ext == ".bmp") load_bmp_texture(&display.main_texture, file.c_str());
            if (ext == ".jpg") load_jpg_texture(&display.main_texture, file.c_str());
        }, 1, true); // the main texture alone
    }
    EXPECT_EQ(test_line_starting(take_log(), "ERROR"), "");
}
