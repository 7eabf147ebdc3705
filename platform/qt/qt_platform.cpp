// The desktop platform on Qt 6: the application, the message queue, the main window with its GL
// surface and context, keys and mouse. Nothing of the viewer runs from a Qt callback except the
// nested paint during a modal dialog; everything else becomes a queued PlatMessage.
#include "platform/qt/qt_internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDialog>
#include <QExposeEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "resources/resources.h"

// The icon belongs to the viewer's resources, which are linked above this library; a weak
// reference keeps the platform usable (without an icon) in a program that has no resources.
extern const uint32_t* resource_icon_pixels(int* width, int* height) __attribute__((weak));

std::vector<std::unique_ptr<PlatWindow>> qt_windows;
std::vector<std::unique_ptr<PlatMenu>> qt_menus;
int qt_modal_depth = 0;

static int qt_argc = 0;                 // QApplication keeps a reference to it for its lifetime
static char** qt_argv = nullptr;
static QApplication* qt_app = nullptr;
static std::string qt_command_line;     // argv[1..] joined by blanks
static std::deque<PlatMessage> qt_queue; // posted messages, oldest first; paints are not in it
static std::vector<PlatGlContext*> qt_contexts; // every context created and not yet deleted
static bool qt_in_nested_paint = false; // guards the paint run from an expose during a dialog
static QWindow* qt_capture = nullptr;   // the GL window holding the mouse grab, or null
// The context we last made current, null after a release. Kept here rather than asked of Qt:
// the viewer's static textures ask at process exit, when Qt's own globals are gone.
static QOpenGLContext* qt_current = nullptr;

struct QtClass {
    std::string name;
    PlatWindowProc proc;
    const PlatMenuTemplate* menu;
    int icon_resource;
};
static std::vector<QtClass> qt_classes;

struct PlatGlContext {
    QOpenGLContext* context; // owned here
    PlatWindow* window;      // the window it was created for
};

// ---- application --------------------------------------------------------------------------

void plat_init(int argc, char** argv) {
    qt_command_line.clear();
    for (int i = 1; i < argc; i++) {
        if (i > 1) qt_command_line += ' ';
        qt_command_line += argv[i];
    }
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) {
        // Qt aborts without a display; say why and leave cleanly instead.
        fprintf(stderr, "ERROR: no display to open the window on (DISPLAY is not set)\n");
        exit(1);
    }
    qt_argc = argc;
    qt_argv = argv;
    qt_app = new QApplication(qt_argc, qt_argv);
    // The class of every window (the second word of X's WM_CLASS) and the desktop entry it
    // belongs to (Wayland's app id), whatever the executable is called.
    QCoreApplication::setApplicationName(QString::fromLatin1(RESOURCE_WINDOW_CLASS));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(RESOURCE_DESKTOP_ENTRY));
    // Our loop is not QApplication::exec(); closing the last window must not end a dialog's loop.
    qt_app->setQuitOnLastWindowClosed(false);
    // The application object lives until the process ends: Qt's own global objects go before
    // any exit handler of ours could run, so tearing it down at exit would use freed memory.
    // Windows and contexts are released when they are destroyed.
}

const char* plat_command_line() { return qt_command_line.c_str(); }

// ---- window records -----------------------------------------------------------------------

PlatWindow* qt_live_window(PlatWindow* window) {
    if (!window || window->destroyed) return nullptr;
    return window;
}

PlatWindow* qt_first_live_window() {
    for (auto& w : qt_windows)
        if (!w->destroyed) return w.get();
    return nullptr;
}

static void qt_post(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam) {
    qt_queue.push_back(PlatMessage{window, message, wparam, lparam});
}

static int32_t qt_pack_point(int x, int y) {
    return static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// Client size of the GL area in device pixels: the container's laid-out size, not the
// placeholder size the GL window reports before the layout has settled.
static void qt_client_size(PlatWindow* window, int* width, int* height) {
    const qreal ratio = window->container->devicePixelRatioF();
    *width = qRound(window->container->width() * ratio);
    *height = qRound(window->container->height() * ratio);
}

// A point of the GL window's own (logical) coordinates in device pixels, the unit of the client
// size: on a screen scaled 2x a logical pixel is two device pixels wide.
static int32_t qt_device_point(PlatWindow* window, QPointF logical) {
    const qreal ratio = window->container->devicePixelRatioF();
    return qt_pack_point(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
}

static void qt_report_size(PlatWindow* window, bool send_now) {
    int width, height;
    qt_client_size(window, &width, &height);
    if (!send_now && width == window->last_width && height == window->last_height) return;
    window->last_width = width;
    window->last_height = height;
    const int32_t lparam = qt_pack_point(width, height);
    if (send_now)
        window->proc(window, PLAT_WM_SIZE, 0, lparam);
    else
        qt_post(window, PLAT_WM_SIZE, 0, lparam);
}

static void qt_nested_paint(PlatWindow* window); // below, once the GL window is known

// ---- keys ---------------------------------------------------------------------------------

// Virtual-key code of a key event: letters 'A'..'Z' whatever Shift or Caps Lock say, digits
// '0'..'9' (the keypad's as 0x60..0x69), the named keys, everything else PLAT_VK_OTHER.
static uint32_t qt_virtual_key(const QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + static_cast<uint32_t>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const uint32_t digit = static_cast<uint32_t>(key - Qt::Key_0);
        return (event->modifiers() & Qt::KeypadModifier) ? 0x60 + digit : '0' + digit;
    }
    switch (key) {
    case Qt::Key_Escape: return PLAT_VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return PLAT_VK_RETURN;
    case Qt::Key_Backspace: return PLAT_VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return PLAT_VK_TAB;
    case Qt::Key_Space: return PLAT_VK_SPACE;
    case Qt::Key_Left: return PLAT_VK_LEFT;
    case Qt::Key_Up: return PLAT_VK_UP;
    case Qt::Key_Right: return PLAT_VK_RIGHT;
    case Qt::Key_Down: return PLAT_VK_DOWN;
    case Qt::Key_F12: return PLAT_VK_F12;
    case Qt::Key_Shift: return PLAT_VK_SHIFT;
    case Qt::Key_Control: return PLAT_VK_CONTROL;
    default: return PLAT_VK_OTHER;
    }
}

// Sits on the main window, its central container and the GL window, so a key reaches the
// viewer whichever of them has the focus. Keys held with Alt are left to Qt: they are the menu
// bar's mnemonics, as system keys never reach the window procedure on a classic desktop.
class QtKeyFilter : public QObject {
public:
    explicit QtKeyFilter(PlatWindow* window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::AltModifier) || key->key() == Qt::Key_Alt || key->key() == Qt::Key_AltGr)
            return false;
        if (!qt_live_window(window_)) return false;
        if (type == QEvent::ShortcutOverride) {
            // Claim plain keys so that no shortcut or menu reacts to them.
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress) {
            qt_post(window_, PLAT_WM_KEYDOWN, qt_virtual_key(key), 0);
        } else if (!key->isAutoRepeat()) {
            // Auto-repeat comes as repeated presses only, as the viewer expects.
            qt_post(window_, PLAT_WM_KEYUP, qt_virtual_key(key), 0);
        }
        return true;
    }

private:
    PlatWindow* window_;
};

// ---- dropped files ------------------------------------------------------------------------

static std::string qt_dropped;

const char* plat_dropped_path() { return qt_dropped.c_str(); }

// The first local file of a drag, "" when it carries none.
static QString qt_drag_path(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return QString();
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return QString();
}

// Drag and drop on the view or the window's frame: a local path is taken and handed on.
static bool qt_drag_event(PlatWindow* window, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        QDropEvent* drag = static_cast<QDropEvent*>(event);
        if (qt_drag_path(drag->mimeData()).isEmpty()) return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        QDropEvent* drop = static_cast<QDropEvent*>(event);
        const QString path = qt_drag_path(drop->mimeData());
        if (path.isEmpty() || !qt_live_window(window)) return false;
        qt_dropped = path.toStdString();
        drop->acceptProposedAction();
        qt_post(window, PLAT_WM_DROPFILES, 0, 0);
        return true;
    }
    default: return false;
    }
}

// ---- the GL surface -----------------------------------------------------------------------

class QtGlWindow : public QWindow {
public:
    explicit QtGlWindow(PlatWindow* window) : window_(window) { setSurfaceType(QWindow::OpenGLSurface); }

protected:
    bool event(QEvent* event) override { return qt_drag_event(window_, event) || QWindow::event(event); }

    void exposeEvent(QExposeEvent*) override {
        if (!isExposed() || !qt_live_window(window_)) return;
        if (qt_modal_depth > 0)
            qt_nested_paint(window_);
        else
            plat_invalidate(window_);
    }

    void resizeEvent(QResizeEvent*) override {
        if (qt_live_window(window_) && window_->shown && !window_->minimized) qt_report_size(window_, false);
    }

    void mousePressEvent(QMouseEvent* event) override { button(event, true); }
    void mouseReleaseEvent(QMouseEvent* event) override { button(event, false); }
    // A double click arrives as a second press before this; the viewer wants press/release pairs only.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!qt_live_window(window_)) return;
        qt_post(window_, PLAT_WM_MOUSEMOVE, 0, qt_device_point(window_, event->position()));
        event->accept();
    }

private:
    void button(QMouseEvent* event, bool down) {
        if (!qt_live_window(window_)) return;
        uint32_t message;
        switch (event->button()) {
        case Qt::LeftButton: message = down ? PLAT_WM_LBUTTONDOWN : PLAT_WM_LBUTTONUP; break;
        case Qt::RightButton: message = down ? PLAT_WM_RBUTTONDOWN : PLAT_WM_RBUTTONUP; break;
        case Qt::MiddleButton: message = down ? PLAT_WM_MBUTTONDOWN : PLAT_WM_MBUTTONUP; break;
        default: return;
        }
        qt_post(window_, message, 0, qt_device_point(window_, event->position()));
        event->accept();
    }

    PlatWindow* window_;
};

// A paint asked for by the system while a modal dialog runs its own loop: the viewer renders a
// frame from inside the dialog, as it would on its own window.
static void qt_nested_paint(PlatWindow* window) {
    if (qt_in_nested_paint || !qt_live_window(window)) return;
    qt_in_nested_paint = true;
    // Our context stays current through a dialog, but Qt is free to change that.
    if (window->bound_context && window->gl && QOpenGLContext::currentContext() != window->bound_context &&
        window->bound_context->makeCurrent(window->gl))
        qt_current = window->bound_context;
    window->paint_pending = true;
    window->proc(window, PLAT_WM_PAINT, 0, 0);
    qt_in_nested_paint = false;
}

// ---- the main window ----------------------------------------------------------------------

class QtMainWindow : public QMainWindow {
public:
    explicit QtMainWindow(PlatWindow* window) : window_(window) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { qt_drag_event(window_, event); }
    void dragMoveEvent(QDragMoveEvent* event) override { qt_drag_event(window_, event); }
    void dropEvent(QDropEvent* event) override { qt_drag_event(window_, event); }

    void closeEvent(QCloseEvent* event) override {
        // The close box asks; the window procedure decides (its default destroys the window).
        if (qt_live_window(window_)) {
            event->ignore();
            qt_post(window_, PLAT_WM_CLOSE, 0, 0);
        } else {
            event->accept();
        }
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && qt_live_window(window_) && window_->shown) {
            // A minimised window has a client area of 0 x 0, and gets its size back when restored.
            if (isMinimized() && !window_->minimized) {
                window_->minimized = true;
                window_->last_width = 0;
                window_->last_height = 0;
                qt_post(window_, PLAT_WM_SIZE, 0, 0);
            } else if (!isMinimized() && window_->minimized) {
                window_->minimized = false;
                qt_report_size(window_, false);
            }
        }
        QMainWindow::changeEvent(event);
    }

private:
    PlatWindow* window_;
};

// ---- window class and window --------------------------------------------------------------

bool plat_register_class(const PlatWindowClass* window_class) {
    if (!qt_app || !window_class || !window_class->class_name || !window_class->class_name[0] ||
        !window_class->window_proc)
        return false;
    for (const QtClass& c : qt_classes)
        if (c.name == window_class->class_name) return false;
    qt_classes.push_back(QtClass{window_class->class_name, window_class->window_proc, window_class->menu,
                                 window_class->icon_resource});
    return true;
}

static QIcon qt_window_icon(int icon_resource) {
    if (icon_resource != RESOURCE_WINDOW_ICON || !resource_icon_pixels) return QIcon();
    int width = 0, height = 0;
    const uint32_t* pixels = resource_icon_pixels(&width, &height);
    if (!pixels || width <= 0 || height <= 0) return QIcon();
    const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

PlatWindow* plat_create_window(const char* class_name, const char* title, uint32_t style, int x, int y,
                               int width, int height) {
    if (!qt_app || !class_name) return nullptr;
    const QtClass* window_class = nullptr;
    for (const QtClass& c : qt_classes)
        if (c.name == class_name) window_class = &c;
    if (!window_class) return nullptr;

    qt_windows.push_back(std::make_unique<PlatWindow>());
    PlatWindow* window = qt_windows.back().get();
    window->proc = window_class->proc;

    QtMainWindow* main = new QtMainWindow(window);
    window->main = main;
    main->setWindowTitle(QString::fromLocal8Bit(title ? title : ""));
    const QIcon icon = qt_window_icon(window_class->icon_resource);
    if (!icon.isNull()) main->setWindowIcon(icon);
    if (style & PLAT_STYLE_POPUP) main->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    if (window_class->menu) {
        window->bar = plat_menu_load(window_class->menu);
        if (window->bar) qt_menu_attach_bar(window->bar, window, main);
    }

    QtGlWindow* gl = new QtGlWindow(window);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(1, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(-1); // leave the driver's own swap behaviour alone
    gl->setFormat(format);
    window->gl = gl;
    window->container = QWidget::createWindowContainer(gl, main);
    window->container->setFocusPolicy(Qt::StrongFocus);
    window->container->setMinimumSize(1, 1);
    main->setCentralWidget(window->container);

    QtKeyFilter* filter = new QtKeyFilter(window);
    filter->setParent(main);
    main->installEventFilter(filter);
    window->container->installEventFilter(filter);
    gl->installEventFilter(filter);

    // Outer size; the frame, if a window manager adds one, is taken off once it is known.
    main->resize(width, height);
    if (style & PLAT_STYLE_POPUP || (x != PLAT_USE_DEFAULT && y != PLAT_USE_DEFAULT))
        main->move(x == PLAT_USE_DEFAULT ? 0 : x, y == PLAT_USE_DEFAULT ? 0 : y);
    main->setProperty("sorva_outer_width", width);
    main->setProperty("sorva_outer_height", height);

    // The native GL window exists before PLAT_WM_CREATE, so that the procedure can choose the
    // pixel format and create and bind its context there.
    main->winId();
    gl->create();

    window->proc(window, PLAT_WM_CREATE, 0, 0);
    if (window->destroyed) return nullptr;
    return window;
}

void plat_show_window(PlatWindow* window) {
    if (!qt_live_window(window)) return;
    QMainWindow* main = window->main;
    main->show();
    main->raise();
    main->activateWindow();
    // Let the window be mapped and laid out, so that the size below is the real client area.
    for (int i = 0; i < 200 && !window->gl->isExposed(); i++) {
        qt_app->processEvents(QEventLoop::AllEvents, 5);
        if (!qt_live_window(window)) return;
    }
    const QSize frame = main->frameGeometry().size() - main->geometry().size();
    const int outer_width = main->property("sorva_outer_width").toInt();
    const int outer_height = main->property("sorva_outer_height").toInt();
    if ((frame.width() > 0 || frame.height() > 0) && outer_width > frame.width() && outer_height > frame.height()) {
        main->resize(outer_width - frame.width(), outer_height - frame.height());
        qt_app->processEvents(QEventLoop::AllEvents, 20);
        if (!qt_live_window(window)) return;
    }
    window->gl->requestActivate();
    window->shown = true;
    // Now that the native window has its size, the context bound at creation is bound for real:
    // the driver sizes the window's colour buffers at the first bind, and keeps them until a
    // swap, so a bind at the placeholder's size would draw the first frame into a corner.
    if (window->bind_pending) {
        window->bind_pending = false;
        if (!window->bound_context || !window->bound_context->makeCurrent(window->gl)) {
            if (qt_current == window->bound_context) qt_current = nullptr;
            window->bound_context = nullptr;
        }
    }
    qt_report_size(window, true);
}

void plat_update_window(PlatWindow* window) {
    if (!qt_live_window(window) || !window->paint_pending) return;
    window->proc(window, PLAT_WM_PAINT, 0, 0);
}

void plat_destroy_window(PlatWindow* window) {
    if (!qt_live_window(window)) return;
    if (qt_capture && qt_capture == window->gl) plat_release_capture();
    window->proc(window, PLAT_WM_DESTROY, 0, 0);
    window->destroyed = true;
    window->paint_pending = false;
    for (auto it = qt_queue.begin(); it != qt_queue.end();) {
        if (it->window == window)
            it = qt_queue.erase(it);
        else
            ++it;
    }
    for (PlatGlContext* c : qt_contexts) {
        if (c->window != window || qt_current != c->context) continue;
        c->context->doneCurrent();
        qt_current = nullptr;
    }
    if (window->bar) {
        window->bar->window = nullptr;
        window->bar->destroyed = true; // a window's menu bar goes with it
    }
    if (window->main) {
        window->main->hide();
        // From our own dispatch nothing of Qt is on the stack and the window can go now; inside
        // a dialog's loop Qt may still be using it.
        if (qt_modal_depth > 0)
            window->main->deleteLater();
        else
            delete window->main.data();
    }
    window->gl = nullptr;
    window->container = nullptr;
    window->bound_context = nullptr;
}

void plat_invalidate(PlatWindow* window) {
    if (qt_live_window(window)) window->paint_pending = true;
}

void plat_validate(PlatWindow* window) {
    if (qt_live_window(window)) window->paint_pending = false;
}

// ---- GL -----------------------------------------------------------------------------------

int plat_display_bits_per_pixel(PlatWindow* window) {
    QScreen* screen = nullptr;
    if (qt_live_window(window) && window->main) screen = window->main->screen();
    if (!screen && qt_app) screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

int plat_set_pixel_format(PlatWindow* window, int color_bits, int depth_bits) {
    (void)color_bits; // the screen's depth; the surface is RGBA with 8 bits a component
    if (!qt_live_window(window) || !window->gl) return 0;
    if (!window->gl->handle()) window->gl->create();
    if (!window->gl->handle()) return 0;
    // The format was fixed when the native window was made (RGBA, double-buffered, 16 bits of
    // depth asked for); a request for more depth than the surface got cannot be met.
    const int depth = window->gl->format().depthBufferSize();
    if (depth > 0 && depth_bits > depth) return 0;
    return 1;
}

PlatGlContext* plat_gl_create_context(PlatWindow* window) {
    if (!qt_live_window(window) || !window->gl) return nullptr;
    if (!window->gl->handle()) window->gl->create();
    auto* context = new QOpenGLContext();
    context->setFormat(window->gl->requestedFormat());
    if (!context->create()) {
        delete context;
        return nullptr;
    }
    auto* result = new PlatGlContext{context, window};
    qt_contexts.push_back(result);
    return result;
}

bool plat_gl_make_current(PlatWindow* window, PlatGlContext* context) {
    if (!context) {
        if (qt_current) qt_current->doneCurrent();
        qt_current = nullptr;
        if (qt_live_window(window)) {
            window->bound_context = nullptr;
            window->bind_pending = false;
        }
        return true;
    }
    if (!qt_live_window(window) || !window->gl) return false;
    bool known = false;
    for (PlatGlContext* c : qt_contexts)
        if (c == context) known = true;
    if (!known) return false;
    if (!window->shown) {
        // Bound when plat_show_window has given the window its size; nothing draws before that.
        qt_current = context->context;
        window->bound_context = context->context;
        window->bind_pending = true;
        return true;
    }
    if (!context->context->makeCurrent(window->gl)) {
        qt_current = nullptr;
        return false;
    }
    qt_current = context->context;
    window->bound_context = context->context;
    return true;
}

void plat_gl_delete_context(PlatGlContext* context) {
    for (size_t i = 0; i < qt_contexts.size(); i++) {
        if (qt_contexts[i] != context) continue;
        if (qt_current == context->context) {
            context->context->doneCurrent();
            qt_current = nullptr;
        }
        for (auto& w : qt_windows)
            if (w->bound_context == context->context) w->bound_context = nullptr;
        delete context->context;
        delete context;
        qt_contexts.erase(qt_contexts.begin() + static_cast<long>(i));
        return;
    }
}

bool plat_gl_has_current() { return qt_current != nullptr; }

void plat_swap_buffers(PlatWindow* window) {
    if (!qt_live_window(window) || !window->gl || !window->bound_context) return;
    // Swapping a surface that is not on screen is undefined; the frame is simply not shown.
    if (!window->gl->isExposed()) return;
    window->bound_context->swapBuffers(window->gl);
}

// ---- message queue ------------------------------------------------------------------------

bool plat_peek_message(PlatMessage* message, bool remove) {
    if (qt_app) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!qt_queue.empty()) {
        *message = qt_queue.front();
        if (remove) qt_queue.pop_front();
        return true;
    }
    // A paint comes when nothing else is queued, and stays due until the window is validated.
    for (auto& w : qt_windows) {
        if (!w->destroyed && w->paint_pending) {
            *message = PlatMessage{w.get(), PLAT_WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

void plat_dispatch_message(const PlatMessage* message) {
    if (!message || message->message == PLAT_WM_QUIT) return;
    PlatWindow* window = qt_live_window(message->window);
    if (!window) return;
    window->proc(window, message->message, message->wparam, message->lparam);
}

void plat_post_message(PlatWindow* window, uint32_t message, uint32_t wparam, int32_t lparam) {
    if (!qt_live_window(window)) return;
    if (message == PLAT_WM_PAINT) {
        window->paint_pending = true;
        return;
    }
    qt_post(window, message, wparam, lparam);
}

// The top-level window unmapped (or iconified by the window manager) and the GL window without
// an exposed area both mean nobody sees a frame.
bool plat_window_visible(PlatWindow* window) {
    if (!qt_live_window(window) || !window->shown || window->minimized || !window->main || !window->gl) return false;
    if (!window->main->isVisible() || window->main->isMinimized()) return false;
    const QWindow* top = window->main->windowHandle();
    return top && top->isExposed() && window->gl->isExposed();
}

void plat_wait_message() {
    if (!qt_app || !qt_queue.empty()) return;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void plat_wait_message_for(int32_t milliseconds) {
    if (!qt_app || !qt_queue.empty() || milliseconds <= 0) return;
    // A timer of our own is the event that ends the wait when the desktop brings none.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(milliseconds);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void plat_post_quit(int32_t exit_code) { qt_post(nullptr, PLAT_WM_QUIT, static_cast<uint32_t>(exit_code), 0); }

int32_t plat_default_window_proc(PlatWindow* window, uint32_t message, uint32_t, int32_t) {
    if (message == PLAT_WM_CLOSE) plat_destroy_window(window);
    return 0;
}

// ---- mouse --------------------------------------------------------------------------------

void plat_cursor_client_pos(PlatWindow* window, int* x, int* y) {
    *x = 0;
    *y = 0;
    if (!qt_live_window(window) || !window->gl) return;
    // In device pixels, as the client size is, so that a drag turns as far on a scaled screen.
    const QPointF p = window->gl->mapFromGlobal(QPointF(QCursor::pos(window->gl->screen())));
    const qreal ratio = window->container->devicePixelRatioF();
    *x = qRound(p.x() * ratio);
    *y = qRound(p.y() * ratio);
}

void plat_set_capture(PlatWindow* window) {
    if (!qt_live_window(window) || !window->gl) return;
    if (qt_capture && qt_capture != window->gl) qt_capture->setMouseGrabEnabled(false);
    qt_capture = window->gl;
    // Moves and the release keep arriving while the cursor is outside the window.
    window->gl->setMouseGrabEnabled(true);
}

void plat_release_capture() {
    if (!qt_capture) return;
    qt_capture->setMouseGrabEnabled(false);
    qt_capture = nullptr;
}

int qt_run_modal(QDialog* dialog) {
    // The window that had the keyboard gets it back afterwards, as the owner of a closed dialog
    // does on a classic desktop; without a window manager nobody else would hand it back.
    QPointer<QWindow> focus = QGuiApplication::focusWindow();
    qt_modal_depth++;
    const int result = dialog->exec();
    qt_modal_depth--;
    if (focus && focus->isVisible()) {
        focus->requestActivate();
    } else {
        // Opened from a menu, whose popup had the keyboard and is gone now: back to the view.
        PlatWindow* window = qt_first_live_window();
        if (window && window->gl && window->gl->isVisible()) window->gl->requestActivate();
    }
    return result;
}

void qt_focus_view_after_menu() {
    // Queued: the popup is still up while it announces its hiding, and the menu bar takes the
    // keyboard when it closes.
    QTimer::singleShot(0, [] {
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || qt_modal_depth > 0) return;
        PlatWindow* window = qt_first_live_window();
        if (!window || !window->container || !window->gl || !window->gl->isVisible()) return;
        // A menu closed by a click into another program leaves that program the keyboard.
        if (!window->main || !window->main->isActiveWindow()) return;
        window->container->setFocus(Qt::OtherFocusReason);
        window->gl->requestActivate();
    });
}
