// The global ViewerState, and the viewer's start-up and shutdown around the message loop.
#include "viewer/startup.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/mem.h"
#include "models/display.h"
#include "models/model_open.h"
#include "models/palette.h"
#include "platform/platform.h"
#include "textures/texture.h"
#include "viewer/data_files.h"
#include "viewer/gl_state.h"
#include "viewer/overlay.h"
#include "viewer/probe.h"
#include "viewer/projection.h"
#include "viewer/viewer_state.h"

ViewerState viewer = {};

static const char build_name[] = "Sorva Build 123";
static const char log_name[] = "sorva_debug.txt";
static const char palette_name[] = "palette.lmp";


static void set_text(char* dst, size_t size, const char* text) { snprintf(dst, size, "%s", text); }

// glGetString gives null without a usable context; the log line then shows an empty value.
static const char* gl_text(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A client area without extent (a height of 0 has no finite ratio) is treated as square; the
// window is shown before start-up, so this only arises when it is minimised at that moment.
static double startup_aspect() {
    if (viewer.client_width <= 0 || viewer.client_height <= 0) return 1.0;
    return static_cast<double>(viewer.client_width) / static_cast<double>(viewer.client_height);
}

// Takes up to 768 bytes; a shorter file leaves the rest of the palette black. It is kept for the
// MDL models whose game has no palette of its own.
static void load_palette() {
    char found[PLAT_PATH_MAX * 4];
    FileData file;
    const char* path = data_file_path(palette_name, found, sizeof found);
    const bool opened = file_read_all(path, &file) == FILE_READ_OK;
    if (!opened) log_error("Couldn't open palette.lmp");
    mem_free(display.palette);
    display.palette = static_cast<uint8_t*>(mem_calloc(PALETTE_BYTES, 1));
    if (opened && display.palette) {
        // The length is not checked: what is missing stays zero, what is more is not used.
        const uint64_t wanted = PALETTE_BYTES;
        std::memcpy(display.palette, file.data, static_cast<size_t>(file.size < wanted ? file.size : wanted));
    }
    // data_file_path gives the name itself for the working folder's file.
    const int32_t source = !opened ? PALETTE_NONE : path == palette_name ? PALETTE_WORKING_FOLDER : PALETTE_INSTALLED;
    palette_keep_startup(file.data, file.size, source);
    file_data_free(&file);
}

// The current directory takes the log when it can be opened there safely (not a link, a pipe or a
// device left under its name); otherwise the user's state folder does, opened the same way;
// without either the log goes to standard error. A log the caller opened already (a stream of its
// own) is kept.
static void open_log() {
    if (log_stream()) return;
    if (log_open(log_name)) return;
    char folder[PLAT_PATH_MAX * 4];
    char path[PLAT_PATH_MAX * 4 + sizeof log_name + 1];
    if (data_state_folder(folder, sizeof folder)) {
        snprintf(path, sizeof path, "%s/%s", folder, log_name);
        if (log_open(path)) return;
    }
    debug_printf("ERROR: Couldn't create %s: the log goes to standard error\n", log_name);
    log_use_stream(stderr);
}

void view_set_depth_range(double near_plane, double far_plane) {
    viewer.near_plane = near_plane;
    viewer.far_plane = far_plane;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(VIEW_FIELD_OF_VIEW, viewer.view_aspect > 0.0 ? viewer.view_aspect : 1.0, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
}

// The paths, the projection of the start-up size, the colours and the GL defaults.
static void startup_view() {
    // The host may have set the paths already; an empty one still means no file.
    if (!display.model_path[0]) set_text(display.model_path, sizeof display.model_path, "none");
    if (!display.skin_path[0]) set_text(display.skin_path, sizeof display.skin_path, "none");
    texture_set_context_query(plat_gl_has_current);

    // The aspect ratio is set once: later resizes change only the viewport, so the picture keeps
    // the start-up aspect ratio.
    glViewport(0, 0, viewer.client_width, viewer.client_height);
    viewer.view_aspect = startup_aspect();
    view_set_depth_range(VIEW_NEAR_PLANE, VIEW_FAR_PLANE);
    glLoadIdentity();

    viewer.background_color = {85, 85, 85};
    viewer.wire_color = {256, 256, 256};

    gl_enable_texture();
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl_enable_depth_test();
    glDepthFunc(GL_LEQUAL);
    gl_enable_cull();
    glCullFace(GL_FRONT); // the models' front faces are the ones culled
    gl_disable_blend();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE); // additive whenever blending is on
}

void viewer_startup_skin() {
    // skin_path reads "none" at start-up, so this normally fails and leaves the reader's
    // fallback checkerboard in the main texture for models that bring no skin of their own.
    load_jpg_texture(&display.main_texture, display.skin_path);
}

bool viewer_startup() {
    startup_view();

    open_log();
    log_printf("%s\n", build_name);

    probe_cpu();
    log_printf("...detecting CPU, found %s (%s) CPUs %s\n", viewer.cpu_type_text, viewer.cpu_mhz_text,
               viewer.cpu_count_text);

    log_printf("GL_VENDOR: %s\n", gl_text(GL_VENDOR));
    log_printf("GL_RENDERER: %s\n", gl_text(GL_RENDERER));
    log_printf("GL_VERSION: %s\n", gl_text(GL_VERSION));
    log_printf("GL_EXTENSIONS: %s\n", gl_text(GL_EXTENSIONS));

    overlay_init();
    load_palette();
    viewer_startup_skin();
    return true;
}

void viewer_startup_pictures_files() { load_palette(); }

void viewer_startup_pictures_gl() { startup_view(); }

void viewer_shutdown() {
    mem_free(display.palette);
    display.palette = nullptr;

    free_model_kind();

    // A run that ends before the clock moved has no rate: report 0 rather than inf or nan.
    double fps = viewer.fTime > 0.0f ? static_cast<double>(viewer.nrtotalframes) / viewer.fTime : 0.0;
    log_printf("\nnrtotalframes %d fTime %.1f\n", viewer.nrtotalframes, static_cast<double>(viewer.fTime));
    log_printf("mFPS %.1f\n", fps);
    log_close();
}
