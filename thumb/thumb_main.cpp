// sorva-thumb [-s SIZE] INPUT OUTPUT.png: a picture of a model file or a Quake 3 player folder,
// drawn offscreen by the viewer's own frame, for file managers' thumbnails.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/png_encode.h"
#include "models/anim.h"
#include "models/display.h"
#include "models/md3.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "thumb/thumb_frame.h"
#include "viewer/render.h"
#include "viewer/startup.h"
#include "viewer/viewer_state.h"

enum {
    DEFAULT_SIZE = 256,
    MAX_SIZE = 4096,   // pixels on the longer side
    TIME_LIMIT = 10,   // seconds before a run is given up, whatever it is reading
};

static const char program[] = "sorva-thumb";
static char* log_text = nullptr; // the viewer's log of this run, in memory
static size_t log_size = 0;

static void on_time_limit(int) {
    static const char text[] = "sorva-thumb: gave up: the input took too long to read\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(1);
}

static int usage() {
    fprintf(stderr, "usage: %s [-s SIZE] INPUT OUTPUT.png\n", program);
    return 2;
}

static std::string absolute(const char* path) {
    if (path[0] == '/') return path;
    std::vector<char> cwd(4096);
    if (!getcwd(cwd.data(), cwd.size())) return path;
    return std::string(cwd.data()) + "/" + path;
}

static std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string name_of(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The first "ERROR: " line the viewer logged from `from` on, without its line end; a stock
// reason when there is none.
static std::string logged_error(size_t from, const char* otherwise) {
    if (log_stream()) fflush(log_stream());
    if (log_text && from < log_size) {
        const std::string text(log_text + from, log_size - from);
        size_t at = text.find("ERROR: ");
        if (at != std::string::npos) {
            size_t end = text.find('\n', at);
            return text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
        }
    }
    return otherwise;
}

static size_t log_position() {
    if (log_stream()) fflush(log_stream());
    return log_size;
}

// The pose a thumbnail shows: every model as it opens, at its first frame, which for a player is
// where its parts stand until animations are read.
// A player with an animation.cfg already stands: its loader put the legs at LEGS_IDLE and the
// torso at TORSO_STAND, and the frame hands those on. Anything else shows its first frame.
static void choose_standing_pose() {
    if (anim_player_active()) return;
    display_pose_reset(&display.pose);
}

static void finish() {
    free_model_on_display();
    viewer_shutdown(); // closes the log, which frees nothing of log_text
    free(log_text);
    log_text = nullptr;
    headless_gl_shutdown();
}

// Whether writing OUTPUT would replace what the picture is drawn from: the model file (for one
// inside an archive, the archive), or a player's part or a file its folder is read by, whatever
// links and spellings lead there.
static bool is_input(const std::string& output, const std::string& input, bool is_player) {
    if (file_same_on_disk(output.c_str(), input.c_str())) return true;
    if (!is_player) return false;
    static const char* const player_files[] = {"lower.md3",          "upper.md3",          "head.md3",
                                               "animation.cfg",      "lower_default.skin", "upper_default.skin",
                                               "head_default.skin"};
    for (const char* name : player_files)
        if (file_same_on_disk(output.c_str(), (input + "/" + name).c_str())) return true;
    return false;
}

static int fail(const std::string& input, const std::string& reason) {
    fprintf(stderr, "%s: %s: %s\n", program, input.c_str(), reason.c_str());
    finish();
    return 1;
}

int main(int argc, char** argv) {
    int size = DEFAULT_SIZE;
    int opt;
    while ((opt = getopt(argc, argv, "s:")) != -1) {
        if (opt != 's') return usage();
        char* end = nullptr;
        long value = strtol(optarg, &end, 10);
        if (!end || *end != '\0' || value < 1 || value > MAX_SIZE) {
            fprintf(stderr, "%s: SIZE must be a number of pixels from 1 to %d\n", program, MAX_SIZE);
            return 2;
        }
        size = static_cast<int>(value);
    }
    if (argc - optind != 2) return usage();
    const char* input_arg = argv[optind];
    const std::string input = absolute(input_arg);
    const std::string output = absolute(argv[optind + 1]);

    signal(SIGALRM, on_time_limit);
    alarm(TIME_LIMIT);
    plat_init(argc, argv);

    // A model file, or a folder holding a player's legs.
    const bool is_model = file_can_open(input.c_str());
    const bool is_player = !is_model && file_can_open((input + "/lower.md3").c_str());
    if (!is_model && !is_player) {
        fprintf(stderr, "%s: %s: cannot read it as a model file or a player folder\n", program, input_arg);
        return 1;
    }
    if (is_input(output, input, is_player)) {
        fprintf(stderr, "%s: %s: OUTPUT is the INPUT; it is left as it is\n", program, argv[optind + 1]);
        return 1;
    }

    log_use_stream(open_memstream(&log_text, &log_size));
    if (!headless_gl_init(size, size)) return fail(input_arg, "no offscreen OpenGL context");
    viewer.gl_state = GlStateCache{};
    viewer.client_width = size;
    viewer.client_height = size;
    viewer_startup(); // the palette and the font from where the viewer finds them
    viewer.cull_on = true;

    // As the open dialogs leave it: the current directory is the model's folder, where the
    // readers look for the files it names.
    const std::string folder = is_player ? input : folder_of(input);
    // A folder inside an archive cannot be entered; the readers find its files by path then.
    if (chdir(folder.c_str()) != 0 && !file_is_folder(folder.c_str())) return fail(input_arg, "cannot enter its folder");
    const size_t before = log_position();
    if (is_player) {
        const std::string name = name_of(input);
        player_open_folder(name.c_str(), input.c_str());
    } else {
        open_model_file(input.c_str());
    }
    if (display.model_kind == MODEL_NONE || (display.model_kind == MODEL_MD3 && !display.md3_root))
        return fail(input_arg, logged_error(before, "not a model the viewer reads"));

    // What went wrong is read from the log above; the picture shows the model alone.
    log_error_forget();
    choose_standing_pose();
    const ThumbBounds bounds = thumb_model_bounds();
    // A reader may keep a model it logged an error about; what it logged is the better reason.
    if (bounds.empty) return fail(input_arg, logged_error(before, "the model has nothing to draw"));
    const ThumbFrame frame = thumb_frame_fit(bounds, size);
    thumb_frame_apply(frame);
    render_frame();
    const std::vector<uint8_t> picture = thumb_read_picture(frame);

    PngBuffer png = {};
    if (!png_encode_rgba(picture.data(), frame.width, frame.height, frame.width * 4, true, &png))
        return fail(input_arg, "the picture could not be encoded");
    const bool written = file_write_all(output.c_str(), png.data, png.size);
    mem_free(png.data);
    if (!written) return fail(argv[optind + 1], "cannot write the picture");
    finish();
    return 0;
}
