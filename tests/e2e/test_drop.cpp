// A model dropped on the real viewer's window opens, as a file manager drops it: the XDND
// protocol spoken by a small drag source of our own (a 1 x 1 window that owns the selection and
// answers the viewer's request for the file's URI).
#include "tests/support/e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int BG = 85; // the background grey after start-up

struct Xdnd {
    Display* display;
    Window source, target;
    Atom aware, enter, position, status, drop, finished, selection, copy, uri_list, targets;
};

void send(const Xdnd& x, Atom type, long l1, long l2, long l3, long l4) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.display = x.display;
    e.xclient.window = x.target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(x.source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(x.display, x.target, False, NoEventMask, &e);
    XFlush(x.display);
}

// The protocol version the target window declares in XdndAware, 0 when it takes no drops.
long target_version(const Xdnd& x) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(x.display, x.target, x.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        version = static_cast<long>(*reinterpret_cast<Atom*>(data));
    if (data) XFree(data);
    return version;
}

// Answers the target's request for the dragged data: the URI list, or the list of targets.
void answer(const Xdnd& x, const XSelectionRequestEvent& request, const std::string& uris) {
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = x.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = request.property ? request.property : request.target;
    if (request.target == x.uri_list) {
        XChangeProperty(x.display, request.requestor, reply.xselection.property, x.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
    } else if (request.target == x.targets) {
        const Atom offered[] = {x.uri_list};
        XChangeProperty(x.display, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 1);
    } else {
        reply.xselection.property = None;
    }
    XSendEvent(x.display, request.requestor, False, NoEventMask, &reply);
    XFlush(x.display);
}

// Drags `path` over the window `target` to root position (rx, ry) and drops it there. True once
// the target said it has finished with the drop.
bool xdnd_drop(unsigned long target, int rx, int ry, const std::string& path) {
    Xdnd x = {};
    x.display = XOpenDisplay(nullptr);
    if (!x.display) return false;
    x.target = target;
    x.source = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 1, 1, 0, 0, 0);
    x.aware = XInternAtom(x.display, "XdndAware", False);
    x.enter = XInternAtom(x.display, "XdndEnter", False);
    x.position = XInternAtom(x.display, "XdndPosition", False);
    x.status = XInternAtom(x.display, "XdndStatus", False);
    x.drop = XInternAtom(x.display, "XdndDrop", False);
    x.finished = XInternAtom(x.display, "XdndFinished", False);
    x.selection = XInternAtom(x.display, "XdndSelection", False);
    x.copy = XInternAtom(x.display, "XdndActionCopy", False);
    x.uri_list = XInternAtom(x.display, "text/uri-list", False);
    x.targets = XInternAtom(x.display, "TARGETS", False);
    const long version = std::min(target_version(x), 5L);
    bool finished = false;
    if (version >= 3) {
        XSetSelectionOwner(x.display, x.selection, x.source, CurrentTime);
        const std::string uris = "file://" + path + "\r\n";
        send(x, x.enter, version << 24, static_cast<long>(x.uri_list), 0, 0);
        send(x, x.position, 0, (static_cast<long>(rx) << 16) | ry, CurrentTime, static_cast<long>(x.copy));
        bool dropped = false;
        const auto start = std::chrono::steady_clock::now();
        while (!finished && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
            // Drop once the target has answered the position, or after a second without answer.
            if (!dropped && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
                send(x, x.drop, 0, CurrentTime, 0, 0);
                dropped = true;
            }
            if (!XPending(x.display)) {
                e2e_sleep_ms(10);
                continue;
            }
            XEvent e;
            XNextEvent(x.display, &e);
            if (e.type == SelectionRequest) {
                answer(x, e.xselectionrequest, uris);
            } else if (e.type == ClientMessage && e.xclient.message_type == x.status && !dropped) {
                send(x, x.drop, 0, CurrentTime, 0, 0);
                dropped = true;
            } else if (e.type == ClientMessage && e.xclient.message_type == x.finished) {
                finished = true;
            }
        }
    }
    XDestroyWindow(x.display, x.source);
    XCloseDisplay(x.display);
    return finished;
}

class Drop : public E2eTest {};

} // namespace

TEST_F(Drop, AModelDroppedOnTheWindowOpens) {
    ASSERT_TRUE(e2e_start(&app));
    const std::string model = app.dir + "/models/q2/sample.md2";
    const int x = app.view.x + app.view.width / 2, y = app.view.y + app.view.height / 2;
    ASSERT_TRUE(xdnd_drop(std::stoul(app.window), x, y, model));
    e2e_sleep_ms(600);
    E2eImage image;
    ASSERT_TRUE(e2e_view_shot(&app, &image, "dropped"));
    const long area = static_cast<long>(image.width) * image.height - e2e_count_color(image, e2e_whole(image), BG, BG, BG, 6);
    EXPECT_GT(area, static_cast<long>(image.width) * image.height / 50) << "nothing on display after the drop";
    ASSERT_TRUE(e2e_focus(&app) && e2e_menu("f", "x") && e2e_wait_exit(&app, 10000));
    const std::vector<std::string> log = e2e_log_lines(&app);
    EXPECT_NE(std::find(log.begin(), log.end(), model + " -----------------------------"), log.end());
}
