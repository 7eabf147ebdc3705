// The floor of a Qt 6 program's start on this desktop: a QWindow with a QOpenGLContext, cleared
// and swapped once when first exposed, then the program ends. The viewer's start is measured
// against it, exec to first swap, by the same preloaded swap probe.
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <cstdlib>

namespace {

class BareWindow : public QWindow {
public:
    BareWindow() { setSurfaceType(QWindow::OpenGLSurface); }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed() || swapped_) return;
        if (!context_.isValid()) {
            context_.setFormat(requestedFormat());
            if (!context_.create()) std::exit(1);
        }
        if (!context_.makeCurrent(this)) std::exit(1);
        QOpenGLFunctions* gl = context_.functions();
        gl->glClearColor(85 / 256.0f, 85 / 256.0f, 85 / 256.0f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context_.swapBuffers(this);
        swapped_ = true;
        QGuiApplication::quit();
    }

private:
    QOpenGLContext context_;
    bool swapped_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    BareWindow window;
    window.setFormat(format);
    window.resize(400, 481); // the viewer's client area
    window.show();
    return app.exec();
}
