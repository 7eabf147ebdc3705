// The text window on Qt: a report to read and copy beside the view, which keeps running under it.
#include "platform/qt/qt_internal.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

enum {
    QT_TEXT_COLUMNS = 100, // characters across the window opens with: a finding's line with its source
    QT_TEXT_ROWS = 36,     // lines down
};

// The one text window, made on the first call and kept (hidden when closed) so that it keeps the
// size and place the user gave it; it goes with the main window it belongs to.
static QPointer<QDialog> qt_text_dialog;
static QPointer<QPlainTextEdit> qt_text_view;
static PlatWindow* qt_text_owner = nullptr; // the window it was made for

// The selection, or the whole text when nothing is selected.
static void qt_text_copy() {
    if (!qt_text_view) return;
    const QTextCursor cursor = qt_text_view->textCursor();
    const QString text = cursor.hasSelection() ? cursor.selection().toPlainText() : qt_text_view->toPlainText();
    QGuiApplication::clipboard()->setText(text);
}

static void qt_text_make(PlatWindow* owner) {
    PlatWindow* live = qt_live_window(owner);
    QWidget* parent = live ? live->main.data() : nullptr;
    auto* dialog = new QDialog(parent);
    auto* layout = new QVBoxLayout(dialog);
    auto* view = new QPlainTextEdit(dialog);
    view->setReadOnly(true);
    // Keyboard selection too: Ctrl+A, Shift with the arrows, then Ctrl+C.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::NoWrap); // the report's columns line up as written
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* copy = buttons->addButton(QStringLiteral("Co&py"), QDialogButtonBox::ActionRole);
    copy->setAutoDefault(false);
    // Named here: the style's own "Close" may come without a mnemonic.
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    layout->addWidget(view);
    layout->addWidget(buttons);
    QObject::connect(copy, &QPushButton::clicked, dialog, [] { qt_text_copy(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject); // Close and Escape
    // Closed, it hands the keyboard back to the view: without a window manager nobody else would.
    QObject::connect(dialog, &QDialog::finished, dialog, [owner] {
        PlatWindow* window = qt_live_window(owner);
        if (window && window->gl && window->gl->isVisible()) window->gl->requestActivate();
    });

    const QFontMetrics metrics(view->font());
    QSize size(metrics.horizontalAdvance(QLatin1Char('0')) * QT_TEXT_COLUMNS, metrics.lineSpacing() * QT_TEXT_ROWS);
    size += QSize(layout->contentsMargins().left() + layout->contentsMargins().right() + 24,
                  layout->contentsMargins().top() + layout->contentsMargins().bottom() + layout->spacing() +
                      buttons->sizeHint().height() + 8);
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog->resize(size);

    qt_text_dialog = dialog;
    qt_text_view = view;
    qt_text_owner = owner;
}

void plat_show_text(PlatWindow* owner, const char* title, const char* text) {
    if (!qt_text_dialog || qt_text_owner != owner) {
        // A window of an owner gone or another one: a fresh one for this owner.
        if (qt_text_dialog) qt_text_dialog->deleteLater();
        qt_text_make(owner);
    }
    qt_text_dialog->setWindowTitle(QString::fromUtf8(title ? title : ""));
    qt_text_view->setPlainText(QString::fromUtf8(text ? text : ""));
    qt_text_view->moveCursor(QTextCursor::Start);
    qt_text_view->setFocus(Qt::OtherFocusReason);
    qt_text_dialog->show();
    qt_text_dialog->raise();
    qt_text_dialog->activateWindow();
}
