// The display-mode switch of the fullscreen window: XRandR on an X11 display, and "not
// available" everywhere else (Wayland, or a build without XRandR).
#include "platform/platform.h"

#include <QGuiApplication>

#include <vector>

#ifdef SORVA_HAVE_XRANDR
// Xlib's macros (None, Bool, Status) would clash with Qt's headers, so they come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

struct QtSavedMode {
    bool saved;                   // a switch was made and not yet undone
    RRCrtc crtc;                  // the CRTC that was switched
    RRMode mode;                  // its mode before the switch
    int x, y;                     // its position on the screen, pixels
    Rotation rotation;
    std::vector<RROutput> outputs; // outputs it drove
};
static QtSavedMode qt_saved_mode;

// A private connection: the switch lasts after it closes, and Qt's own connection is untouched.
static Display* qt_open_randr_display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int event_base, error_base, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 2)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

static bool qt_switch_mode(int width, int height) {
    Display* display = qt_open_randr_display();
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    bool switched = false;
    if (resources) {
        // The primary output, or else the first one that is lit.
        RROutput chosen = XRRGetOutputPrimary(display, root);
        XRROutputInfo* output = chosen ? XRRGetOutputInfo(display, resources, chosen) : nullptr;
        if (output && (output->connection != RR_Connected || !output->crtc)) {
            XRRFreeOutputInfo(output);
            output = nullptr;
        }
        for (int i = 0; !output && i < resources->noutput; i++) {
            output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            if (output && (output->connection != RR_Connected || !output->crtc)) {
                XRRFreeOutputInfo(output);
                output = nullptr;
            }
        }
        XRRCrtcInfo* crtc = output ? XRRGetCrtcInfo(display, resources, output->crtc) : nullptr;
        if (crtc) {
            RRMode target = 0;
            for (int i = 0; !target && i < output->nmode; i++)
                for (int j = 0; j < resources->nmode; j++)
                    if (resources->modes[j].id == output->modes[i] &&
                        static_cast<int>(resources->modes[j].width) == width &&
                        static_cast<int>(resources->modes[j].height) == height)
                        target = resources->modes[j].id;
            if (target && target == crtc->mode) {
                switched = true; // already there; nothing to restore later
            } else if (target &&
                       XRRSetCrtcConfig(display, resources, output->crtc, CurrentTime, crtc->x, crtc->y, target,
                                        crtc->rotation, crtc->outputs, crtc->noutput) == RRSetConfigSuccess) {
                qt_saved_mode.saved = true;
                qt_saved_mode.crtc = output->crtc;
                qt_saved_mode.mode = crtc->mode;
                qt_saved_mode.x = crtc->x;
                qt_saved_mode.y = crtc->y;
                qt_saved_mode.rotation = crtc->rotation;
                qt_saved_mode.outputs.assign(crtc->outputs, crtc->outputs + crtc->noutput);
                switched = true;
            }
            XRRFreeCrtcInfo(crtc);
        }
        if (output) XRRFreeOutputInfo(output);
        XRRFreeScreenResources(resources);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return switched;
}

static void qt_restore_mode() {
    if (!qt_saved_mode.saved) return;
    qt_saved_mode.saved = false;
    Display* display = qt_open_randr_display();
    if (!display) return;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources) {
        XRRSetCrtcConfig(display, resources, qt_saved_mode.crtc, CurrentTime, qt_saved_mode.x, qt_saved_mode.y,
                         qt_saved_mode.mode, qt_saved_mode.rotation, qt_saved_mode.outputs.data(),
                         static_cast<int>(qt_saved_mode.outputs.size()));
        XRRFreeScreenResources(resources);
    }
    XSync(display, False);
    XCloseDisplay(display);
}
#endif

bool plat_set_display_mode(int width, int height) {
#ifdef SORVA_HAVE_XRANDR
    if (width <= 0 || height <= 0) return false;
    return qt_switch_mode(width, height);
#else
    (void)width;
    (void)height;
    return false;
#endif
}

void plat_restore_display_mode() {
#ifdef SORVA_HAVE_XRANDR
    qt_restore_mode();
#endif
}
