// sorva-thumb: pictures of model files and Quake 3 player folders, drawn offscreen by the viewer's
// own frame, for file managers' thumbnails; several in one run, or a contact sheet of every model
// and player in folders and archives.
#include <malloc.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/png_encode.h"
#include "models/anim.h"
#include "models/display.h"
#include "models/md3.h"
#include "models/model_catalog.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "textures/texture.h"
#include "thumb/thumb_frame.h"
#include "thumb/thumb_sheet.h"
#include "viewer/data_files.h"
#include "viewer/render.h"
#include "viewer/startup.h"
#include "viewer/viewer_state.h"

enum {
    DEFAULT_SIZE = 256,       // pixels, the longer side of a thumbnail
    SHEET_DEFAULT_SIZE = 160, // pixels, the square of a picture on a sheet
    MAX_SIZE = 4096,          // pixels on the longer side
    TIME_LIMIT = 10,          // seconds for one picture before the run is given up, whatever it is reading
    PROGRESS_AFTER_MS = 1000, // a run this long shows how far it has come
    PROGRESS_EVERY_MS = 250,  // on a terminal, the line is written again this often
    PROGRESS_LINE_MS = 5000,  // elsewhere, a line this often
};

static const char program[] = "sorva-thumb";
static char time_limit_text[PLAT_PATH_MAX + 64] = "sorva-thumb: gave up: the input took too long to read\n";
static char* log_text = nullptr; // the viewer's log of the picture being drawn, in memory
static size_t log_size = 0;

static void on_time_limit(int) {
    ssize_t ignored = write(2, time_limit_text, strlen(time_limit_text));
    (void)ignored;
    _exit(1);
}

static const char usage_text[] =
    "usage: sorva-thumb [-s SIZE] INPUT OUTPUT.png [INPUT OUTPUT.png ...]\n"
    "       sorva-thumb [-s SIZE] --sheet OUTPUT.png PATH...\n"
    "  INPUT          a model (.mdl, .md2, .md3) or a Quake 3 player folder, also through an archive\n"
    "  -s SIZE        pixels on the longer side of each picture, 1 to 4096 (256; 160 on a sheet)\n"
    "  --sheet OUT    one picture of every model and player in the folders and archives PATH,\n"
    "                 named under each, at most 1024 of them on a sheet of at most 8192 x 8192\n"
    "  --help         this text\n";

// One line, as every failure of the program is told.
static int usage_error(const char* reason, const char* argument) {
    fprintf(stderr, "%s: %s%s; %s --help tells how it is called\n", program, reason, argument ? argument : "", program);
    return 2;
}

// The program ends here: what it wrote is flushed, and the GL context and the models are left
// to the process's end, which takes them faster than any teardown.
[[noreturn]] static void finish(int code) {
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}

static std::string start_folder; // the working folder the run was started in

static std::string absolute(const char* path) {
    if (path[0] == '/') return path;
    return start_folder + "/" + path;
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

// ---- the log of one picture ------------------------------------------------------------------

// Each picture logs into a memory stream of its own, never a file: its "ERROR: " lines are the
// reason given when it cannot be drawn.
static void log_restart() {
    log_close(); // the stream before, whose buffer is then ours to free
    free(log_text);
    log_text = nullptr;
    log_size = 0;
    log_use_stream(open_memstream(&log_text, &log_size));
    log_error_forget();
}

// The first "ERROR: " line the picture logged, without its line end; a stock reason when none.
static std::string logged_error(const char* otherwise) {
    if (log_stream()) fflush(log_stream());
    if (log_text && log_size) {
        const std::string text(log_text, log_size);
        size_t at = text.find("ERROR: ");
        if (at != std::string::npos) {
            size_t end = text.find('\n', at);
            return text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
        }
    }
    return otherwise;
}

// ---- one picture -----------------------------------------------------------------------------

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first, alpha 0 or 255
};

// What INPUT is: a model file, or a folder holding a player's legs; neither when false.
static bool input_kind(const std::string& input, bool* is_player) {
    *is_player = false;
    if (file_can_open(input.c_str())) return true;
    *is_player = file_can_open((input + "/lower.md3").c_str());
    return *is_player;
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

// Every picture starts from what a fresh run would give it: nothing on display, the start-up
// main texture, the working folder the run began in, and nothing in the log.
static void picture_reset() {
    free_model_on_display();
    if (chdir(start_folder.c_str()) != 0) {
        // The folder went away during the run; the next input's folder is entered all the same.
    }
    log_restart();
    snprintf(display.skin_path, sizeof display.skin_path, "%s", "none");
    viewer_startup_skin();
}

// The pose a thumbnail shows: every model as it opens, at its first frame. A player with an
// animation.cfg already stands: its loader put the legs at LEGS_IDLE and the torso at
// TORSO_STAND, and the frame hands those on.
static void choose_standing_pose() {
    if (anim_player_active()) return;
    display_pose_reset(&display.pose);
}

// ---- the GL context ------------------------------------------------------------------------------

// The offscreen context is made on a thread of its own while the first picture's files are read,
// decoded and framed: the driver's start is most of a short run's time. Until it is current here
// the textures' uploads are held back.
static std::thread gl_maker;
static bool gl_made = false;  // the context exists and was let go by gl_maker; read after the join
static bool gl_ready = false; // it is current on this thread, the GL start-up done

static void drawing_start(int32_t size) {
    log_restart();
    viewer.gl_state = GlStateCache{};
    viewer.client_width = size;
    viewer.client_height = size;
    // The skins as they are, without the smaller levels: building those, on the processor or
    // by the driver's own shaders, costs more than the picture does.
    texture_set_mipmaps(TEXTURE_MIPMAPS_NONE);
    viewer_startup_pictures_files(); // the palette from where the viewer finds it
    viewer.cull_on = true;
    viewer.effects_on = true; // surfaces drawn by their shaders, as the viewer starts
    texture_defer_uploads();
    gl_maker = std::thread([size] { gl_made = headless_gl_init(size, size) && headless_gl_bind(false); });
}

// The context current here, with the viewer's GL start-up and every upload held back done; false
// when there is none to be had.
static bool drawing_ready() {
    if (gl_maker.joinable()) {
        gl_maker.join();
        gl_ready = gl_made && headless_gl_bind(true);
        if (gl_ready) viewer_startup_pictures_gl();
        texture_flush_uploads();
    }
    return gl_ready;
}

// ---- one picture, continued ----------------------------------------------------------------------

// Draws INPUT with `size` pixels on its longer side into `out`; false with the reason.
static bool draw_picture_now(const std::string& input, bool is_player, int32_t size, Picture* out,
                             std::string* reason) {
    picture_reset();
    // As the open dialogs leave it: the current directory is the model's folder, where the
    // readers look for the files it names. A folder inside an archive cannot be entered; the
    // readers find its files by path then.
    const std::string folder = is_player ? input : folder_of(input);
    if (chdir(folder.c_str()) != 0 && !file_is_folder(folder.c_str())) {
        *reason = "cannot enter its folder";
        return false;
    }
    if (is_player)
        player_open_folder(name_of(input).c_str(), input.c_str());
    else
        open_model_file(input.c_str());
    if (!model_on_display()) {
        *reason = logged_error("not a model the viewer reads");
        return false;
    }
    // What went wrong is read from the log above; the picture shows the model alone.
    log_error_forget();
    choose_standing_pose();
    const ThumbBounds bounds = thumb_model_bounds();
    // A reader may keep a model it logged an error about; what it logged is the better reason.
    if (bounds.empty) {
        *reason = logged_error("the model has nothing to draw");
        return false;
    }
    const ThumbFrame frame = thumb_frame_fit(bounds, size);
    if (!drawing_ready()) {
        *reason = "no offscreen OpenGL context";
        return false;
    }
    thumb_frame_apply(frame);
    render_frame();
    out->width = frame.width;
    out->height = frame.height;
    out->rgba = thumb_read_picture(frame);
    return true;
}

// One picture under the time limit, which ends with it whether it was drawn or not: what comes
// next (the sheet's own encoding, say) is not cut short by a picture that failed.
static bool draw_picture(const std::string& input, bool is_player, int32_t size, Picture* out, std::string* reason) {
    snprintf(time_limit_text, sizeof time_limit_text, "%s: %s: gave up: it took too long to read\n", program,
             input.c_str());
    alarm(TIME_LIMIT);
    const bool drawn = draw_picture_now(input, is_player, size, out, reason);
    alarm(0);
    return drawn;
}

// The PNG of a picture written to OUTPUT through a temporary beside it; false with the reason.
static bool write_png(const std::string& output, const uint8_t* rgba, int32_t width, int32_t height,
                      std::string* reason) {
    PngBuffer png = {};
    if (!png_encode_rgba(rgba, width, height, width * 4, true, &png, PNG_EFFORT_FAST)) {
        *reason = "the picture could not be encoded";
        return false;
    }
    const bool written = file_write_all(output.c_str(), png.data, png.size);
    mem_free(png.data);
    if (!written) *reason = "cannot write the picture";
    return written;
}

// ---- progress --------------------------------------------------------------------------------

static int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Progress {
    int64_t start_ms, shown_ms; // when the run began, and when the line was last written
    bool terminal;              // stderr is one: the line is written over itself
    bool shown;                 // something is on the line
};

static Progress progress_start() { return Progress{now_ms(), 0, isatty(2) != 0, false}; }

static void progress_show(Progress* p, int32_t done, int32_t total) {
    const int64_t now = now_ms();
    if (now - p->start_ms < PROGRESS_AFTER_MS || now - p->shown_ms < (p->terminal ? PROGRESS_EVERY_MS : PROGRESS_LINE_MS))
        return;
    p->shown_ms = now;
    if (p->terminal) {
        fprintf(stderr, "\r%s: %d of %d pictures", program, done, total);
        p->shown = true;
    } else {
        fprintf(stderr, "%s: %d of %d pictures\n", program, done, total);
    }
}

// The terminal's line cleared before another line is written.
static void progress_clear(Progress* p) {
    if (!p->shown) return;
    fprintf(stderr, "\r\033[K");
    p->shown = false;
}

static void report(Progress* p, const std::string& what, const std::string& reason) {
    progress_clear(p);
    fprintf(stderr, "%s: %s: %s\n", program, what.c_str(), reason.c_str());
}

// ---- the run ---------------------------------------------------------------------------------

// INPUT OUTPUT pairs, each drawn and written; 1 when any failed.
static int run_pairs(const std::vector<std::string>& args, int32_t size) {
    struct Pair {
        std::string input, output; // absolute
        std::string input_arg, output_arg; // as given, for the lines that name them
        bool is_player;
    };
    std::vector<Pair> pairs;
    int code = 0;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        Pair p = {absolute(args[i].c_str()), absolute(args[i + 1].c_str()), args[i], args[i + 1], false};
        if (!input_kind(p.input, &p.is_player)) {
            fprintf(stderr, "%s: %s: cannot read it as a model file or a player folder\n", program, args[i].c_str());
            code = 1;
        } else if (is_input(p.output, p.input, p.is_player)) {
            fprintf(stderr, "%s: %s: OUTPUT is the INPUT; it is left as it is\n", program, args[i + 1].c_str());
            code = 1;
        } else {
            pairs.push_back(p);
        }
    }
    if (pairs.empty()) return code;
    drawing_start(size);
    Progress progress = progress_start();
    for (size_t i = 0; i < pairs.size(); i++) {
        progress_show(&progress, static_cast<int32_t>(i), static_cast<int32_t>(pairs.size()));
        Picture picture;
        std::string reason;
        if (!draw_picture(pairs[i].input, pairs[i].is_player, size, &picture, &reason)) {
            report(&progress, pairs[i].input_arg, reason);
            code = 1;
        } else if (!write_png(pairs[i].output, picture.rgba.data(), picture.width, picture.height, &reason)) {
            report(&progress, pairs[i].output_arg, reason);
            code = 1;
        }
    }
    progress_clear(&progress);
    return code;
}

struct SheetItem {
    std::string path;  // what is drawn, absolute
    std::string named; // the same through PATH as given, for the line that names it
    std::string label; // the name under it
    bool is_player;
    bool readable; // false: PATH itself could not be read; the cell is marked failed
};

// The items of one PATH: a folder's or an archive's models and players (a player folder given
// itself comes first), or the model file PATH is.
static void sheet_items_of(const std::string& arg, std::vector<SheetItem>* items) {
    const std::string path = absolute(arg.c_str());
    bool is_player = false;
    if (!file_is_folder(path.c_str()) && !file_is_archive(path.c_str())) {
        const bool readable = input_kind(path, &is_player);
        items->push_back(SheetItem{path, arg, name_of(path), is_player, readable});
        return;
    }
    if (file_can_open((path + "/lower.md3").c_str()))
        items->push_back(SheetItem{path, arg, name_of(path) + "/", true, true});
    ModelCatalog catalog = {};
    if (!model_catalog_of_path(path.c_str(), &catalog)) {
        items->push_back(SheetItem{path, arg, name_of(path), false, false});
        return;
    }
    for (int32_t i = 0; i < catalog.count; i++) {
        const std::string item = catalog.items[i];
        const bool player = !item.empty() && item.back() == '/';
        const std::string below = player ? item.substr(0, item.size() - 1) : item;
        items->push_back(SheetItem{path + "/" + below, arg + "/" + below, item, player, true});
    }
    model_catalog_free(&catalog);
}

// One contact sheet of every model and player of the PATHs; 1 when any could not be drawn, the
// sheet did not hold them all, or it could not be written.
static int run_sheet(const std::string& output_arg, const std::vector<std::string>& paths, int32_t size) {
    const std::string output = absolute(output_arg.c_str());
    int code = 0;
    alarm(TIME_LIMIT); // listing the PATHs
    std::vector<SheetItem> items;
    for (const std::string& p : paths) {
        const std::string path = absolute(p.c_str());
        if (file_same_on_disk(output.c_str(), path.c_str())) {
            fprintf(stderr, "%s: %s: OUTPUT is the INPUT; it is left as it is\n", program, output_arg.c_str());
            return 1;
        }
        sheet_items_of(p, &items);
    }
    for (const SheetItem& item : items)
        if (item.readable && is_input(output, item.path, item.is_player)) {
            fprintf(stderr, "%s: %s: OUTPUT is the INPUT; it is left as it is\n", program, output_arg.c_str());
            return 1;
        }
    alarm(0);
    if (items.empty()) {
        fprintf(stderr, "%s: %s: no models or players in it\n", program, paths.size() == 1 ? paths[0].c_str() : "PATH");
        return 1;
    }

    // The names' font, found before any model's folder is entered.
    char found[PLAT_PATH_MAX * 4];
    SheetFont font;
    if (!sheet_font_load(data_file_path("Q3Font.jpg", found, sizeof found), &font)) {
        fprintf(stderr, "%s: Q3Font.jpg: cannot read the font; the pictures are not named\n", program);
        code = 1;
    }
    const SheetLayout layout = sheet_layout(static_cast<int32_t>(items.size()), size, font);
    if (layout.count < static_cast<int32_t>(items.size())) {
        fprintf(stderr, "%s: %zu models and players; a sheet holds %d of them at %d pixels, the rest are left out\n",
                program, items.size(), layout.count, size);
        code = 1;
    }
    if (layout.count == 0) return 1;
    drawing_start(size);
    Sheet sheet;
    sheet_start(&sheet, layout);
    Progress progress = progress_start();
    for (int32_t i = 0; i < layout.count; i++) {
        progress_show(&progress, i, layout.count);
        const SheetItem& item = items[static_cast<size_t>(i)];
        Picture picture;
        std::string reason = "cannot read it as a model file, a player folder, a folder or an archive";
        const bool drawn = item.readable && draw_picture(item.path, item.is_player, size, &picture, &reason);
        if (drawn) {
            sheet_put_picture(&sheet, i, picture.rgba.data(), picture.width, picture.height);
        } else {
            report(&progress, item.named, reason);
            sheet_put_failed(&sheet, i);
            code = 1;
        }
        sheet_put_label(&sheet, i, item.label, !drawn, font);
    }
    progress_clear(&progress);
    std::string reason;
    if (!write_png(output, sheet.rgba.data(), layout.width, layout.height, &reason)) {
        report(&progress, output_arg, reason);
        return 1;
    }
    return code;
}

static bool parse_size(const char* text, int32_t* size) {
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (!end || end == text || *end != '\0' || value < 1 || value > MAX_SIZE) {
        fprintf(stderr, "%s: SIZE must be a number of pixels from 1 to %d\n", program, MAX_SIZE);
        return false;
    }
    *size = static_cast<int32_t>(value);
    return true;
}

int main(int argc, char** argv) {
    int32_t size = 0; // 0: not given
    const char* sheet = nullptr;
    std::vector<std::string> args;
    bool only_paths = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (only_paths || a[0] != '-' || a[1] == '\0') {
            args.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            only_paths = true;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            fputs(usage_text, stdout);
            return 0;
        } else if (std::strncmp(a, "-s", 2) == 0) {
            const char* value = a[2] ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value) return usage_error("missing SIZE after ", a);
            if (!parse_size(value, &size)) return 2;
        } else if (std::strcmp(a, "--sheet") == 0) {
            if (i + 1 >= argc) return usage_error("missing OUTPUT after ", a);
            sheet = argv[++i];
        } else {
            return usage_error("unknown option ", a);
        }
    }
    if (sheet ? args.empty() : args.size() < 2 || args.size() % 2 != 0)
        return usage_error(sheet ? "no PATH to make the sheet of" : "INPUT and OUTPUT come in pairs", nullptr);

    // The skins' buffers are the size of the largest images: freed, they are kept for the next
    // one rather than given back to the system and faulted in afresh.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    std::vector<char> cwd(PLAT_PATH_MAX);
    start_folder = getcwd(cwd.data(), cwd.size()) ? cwd.data() : ".";
    signal(SIGALRM, on_time_limit);
    plat_init(argc, argv);
    if (sheet) finish(run_sheet(sheet, args, size ? size : SHEET_DEFAULT_SIZE));
    finish(run_pairs(args, size ? size : DEFAULT_SIZE));
}
