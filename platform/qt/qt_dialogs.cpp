// The modal dialogs on Qt: file open and save, colour chooser, folder browser, the template dialog
// (the About box) and the error box. Each runs its own event loop; while it does, exposes of the GL
// window render nested frames (see qt_platform.cpp).
#include "platform/qt/qt_internal.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Dialog units are fractions of the dialog font, as on the desktop the templates were drawn
// for: a quarter of the average letter width across, an eighth of the line height down. With
// those, texts fit the rectangles they were laid out in whatever the font.
struct QtDialogUnits {
    double x, y; // pixels per horizontal and per vertical unit
};

static QtDialogUnits qt_dialog_units(const QFont& font) {
    const QFontMetricsF metrics(font);
    QtDialogUnits units{metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0 / 4.0,
                        metrics.height() / 8.0};
    // An odd font must not collapse or blow up the box: stay near the classic 1.5 x 1.6.
    if (!(units.x >= 1.0 && units.x <= 4.0)) units.x = 1.5;
    if (!(units.y >= 1.0 && units.y <= 4.0)) units.y = 1.6;
    return units;
}

static int qt_dialog_px(int units, double scale) { return static_cast<int>(units * scale + 0.5); }

static QWidget* qt_owner(PlatWindow* owner) {
    PlatWindow* window = qt_live_window(owner);
    return window ? window->main.data() : nullptr;
}

// Copies `text` into a PLAT_PATH_MAX buffer. False, and the buffer untouched, when it does not
// fit: a cut path would name another file.
static bool qt_copy_path(char* out, const QByteArray& text) {
    if (!out) return true;
    if (text.size() >= PLAT_PATH_MAX) return false;
    memcpy(out, text.constData(), static_cast<size_t>(text.size()));
    out[text.size()] = '\0';
    return true;
}

static QByteArray qt_path_bytes(const char* buffer) {
    if (!buffer) return QByteArray();
    return QByteArray(buffer, static_cast<int>(strnlen(buffer, PLAT_PATH_MAX - 1)));
}

// The desktop's own dialogs (through its portal or platform theme) unless SORVA_QT_DIALOGS is
// set: then Qt's, the same on every desktop and one a test can type into. Where the desktop offers
// none, Qt falls back to its own by itself.
static bool qt_own_dialogs() {
    const char* value = getenv("SORVA_QT_DIALOGS");
    return value && value[0] && strcmp(value, "0") != 0;
}

// The filters as Qt writes them: the description, then the blank-separated patterns in the last
// parentheses.
static QStringList qt_name_filters(const PlatOpenFileName* ofn) {
    QStringList filters;
    for (int i = 0; ofn->filters && i < ofn->filter_count; i++) {
        const PlatFileFilter& f = ofn->filters[i];
        QString patterns = QString::fromLocal8Bit(f.patterns ? f.patterns : "*");
        patterns.replace(';', ' ');
        filters << QString::fromLocal8Bit(f.description ? f.description : "") + " (" + patterns + ")";
    }
    return filters;
}

// ---- paths through archives ----------------------------------------------------------------

static bool qt_archive_name(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(".pk3") || lower.endsWith(".pak") || lower.endsWith(".zip");
}

// A regular file named as an archive: the folder browser takes it too (its chooser lists the
// players inside).
static bool qt_archive_file(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && qt_archive_name(info.fileName());
}

// True when a folder component of `path` is a regular file named *.pk3, *.pak or *.zip (any
// case): the rest of the path lies inside that archive, where the desktop's file system cannot
// see. The viewer's file layer reads such paths; the dialogs only have to let them through.
static bool qt_path_through_archive(const QString& path) {
    const QStringList parts = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path)).split('/');
    QString prefix;
    for (int i = 0; i + 1 < parts.size(); i++) {
        prefix += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
        if (!qt_archive_name(parts[i])) continue;
        if (QFileInfo(prefix.isEmpty() ? QStringLiteral("/") : prefix).isFile()) return true;
    }
    return false;
}

// Qt's own dialog refuses a typed name that does not exist on disk; a path through an archive
// is accepted as typed. (A desktop's own dialog makes its own rules.)
class QtArchiveAwareDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        const QStringList typed = selectedFiles();
        if (!typed.isEmpty() && (qt_path_through_archive(typed.first()) || qt_archive_file(typed.first()))) {
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }
};

// ---- file open ----------------------------------------------------------------------------

bool plat_open_file_dialog(PlatOpenFileName* ofn) {
    if (!ofn || !ofn->file) return false;
    QtArchiveAwareDialog dialog(qt_owner(ofn->owner), QString::fromLocal8Bit(ofn->title ? ofn->title : "Open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, qt_own_dialogs());
    // The description already names its patterns; Qt reads the ones it filters by from the
    // blank-separated list in the last parentheses, which it then keeps out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((ofn->flags & PLAT_OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);

    const QStringList filters = qt_name_filters(ofn);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = ofn->filter_index >= 1 && ofn->filter_index <= filters.size() ? ofn->filter_index : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    dialog.setDirectory(ofn->initial_dir ? QString::fromLocal8Bit(ofn->initial_dir) : QDir::currentPath());
    const QByteArray initial = qt_path_bytes(ofn->file);
    if (!initial.isEmpty()) dialog.selectFile(QFile::decodeName(initial));

    if (qt_run_modal(&dialog) != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    const QFileInfo info(chosen.first());
    const bool in_archive = qt_path_through_archive(chosen.first());
    if ((ofn->flags & PLAT_OFN_FILEMUSTEXIST) && !info.isFile() && !in_archive) return false;
    if ((ofn->flags & PLAT_OFN_PATHMUSTEXIST) && !info.absoluteDir().exists() && !in_archive) return false;

    const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(info.absoluteFilePath()));
    const QByteArray name = QFile::encodeName(info.fileName());
    if (path.size() >= PLAT_PATH_MAX || name.size() >= PLAT_PATH_MAX) return false;
    qt_copy_path(ofn->file, path);
    qt_copy_path(ofn->file_title, name);
    // The chosen file's folder becomes the current directory, as relative names rely on it.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const int changed = chdir(folder.constData());
    (void)changed; // the folder was just listed; should entering it fail, the old one stays current
    return true;
}

// ---- file save ----------------------------------------------------------------------------

bool plat_save_file_dialog(PlatOpenFileName* ofn) {
    if (!ofn || !ofn->file) return false;
    QFileDialog dialog(qt_owner(ofn->owner), QString::fromLocal8Bit(ofn->title ? ofn->title : "Save As"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, qt_own_dialogs());
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(ofn->flags & PLAT_OFN_OVERWRITEPROMPT));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = qt_name_filters(ofn);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    // "*.png" gives a name typed without an extension ".png".
    if (ofn->filters && ofn->filter_count > 0 && ofn->filters[0].patterns) {
        QString first = QString::fromLocal8Bit(ofn->filters[0].patterns).section(';', 0, 0);
        if (first.startsWith("*.") && first.size() > 2 && first.indexOf(QChar('*'), 1) < 0)
            dialog.setDefaultSuffix(first.mid(2));
    }
    dialog.setDirectory(ofn->initial_dir ? QString::fromLocal8Bit(ofn->initial_dir) : QDir::currentPath());
    const QByteArray proposed = qt_path_bytes(ofn->file);
    if (!proposed.isEmpty()) dialog.selectFile(QFile::decodeName(proposed));

    if (qt_run_modal(&dialog) != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    const QFileInfo info(chosen.first());
    if (info.isDir()) return false;
    if ((ofn->flags & PLAT_OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) return false;
    const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(info.absoluteFilePath()));
    const QByteArray name = QFile::encodeName(info.fileName());
    if (path.size() >= PLAT_PATH_MAX || name.size() >= PLAT_PATH_MAX) return false;
    qt_copy_path(ofn->file, path);
    qt_copy_path(ofn->file_title, name);
    return true;
}

// ---- colour chooser -----------------------------------------------------------------------

static QColor qt_color_from_ref(uint32_t ref) {
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF));
}

static uint32_t qt_ref_from_color(const QColor& color) {
    return static_cast<uint32_t>(color.red() & 0xFF) | static_cast<uint32_t>(color.green() & 0xFF) << 8 |
           static_cast<uint32_t>(color.blue() & 0xFF) << 16;
}

bool plat_choose_color(PlatWindow* owner, uint32_t* rgb, uint32_t custom[16]) {
    if (!rgb) return false;
    const int count = QColorDialog::customCount();
    for (int i = 0; custom && i < 16 && i < count; i++) QColorDialog::setCustomColor(i, qt_color_from_ref(custom[i]));
    QColorDialog dialog(qt_color_from_ref(*rgb), qt_owner(owner));
    dialog.setOption(QColorDialog::DontUseNativeDialog, qt_own_dialogs());
    const bool confirmed = qt_run_modal(&dialog) == QDialog::Accepted;
    if (confirmed) *rgb = qt_ref_from_color(dialog.selectedColor());
    // What the user put among the custom colours is kept, confirmed or not.
    for (int i = 0; custom && i < 16 && i < count; i++) custom[i] = qt_ref_from_color(QColorDialog::customColor(i));
    return confirmed;
}

// ---- folder browser -----------------------------------------------------------------------

bool plat_browse_folder(PlatWindow* owner, const char* title, char* display_name, char* path, const char* initial_dir) {
    if (!path) return false;
    QtArchiveAwareDialog dialog(qt_owner(owner), QString::fromLocal8Bit(title ? title : ""));
    dialog.setOption(QFileDialog::DontUseNativeDialog, qt_own_dialogs());
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(initial_dir ? QString::fromLocal8Bit(initial_dir) : QDir::currentPath());
    if (qt_run_modal(&dialog) != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    const QFileInfo info(chosen.first());
    // A folder inside an archive, or an archive itself (whose chooser lists its players).
    if (!info.isDir() && !qt_archive_file(chosen.first()) && !qt_path_through_archive(chosen.first())) return false;
    const QString absolute = info.absoluteFilePath();
    QString name = QDir(absolute).dirName();
    if (name.isEmpty()) name = absolute;
    const QByteArray path_bytes = QFile::encodeName(QDir::toNativeSeparators(absolute));
    const QByteArray name_bytes = name.toLocal8Bit();
    if (path_bytes.size() >= PLAT_PATH_MAX || name_bytes.size() >= PLAT_PATH_MAX) return false;
    qt_copy_path(path, path_bytes);
    qt_copy_path(display_name, name_bytes);
    return true;
}

// ---- template dialog ----------------------------------------------------------------------

struct PlatDialog {
    class QtTemplateDialog* dialog;
    PlatDialogProc proc;
    bool ended;      // plat_end_dialog was called
    int32_t result;  // the value given there
};

// Escape and the close box ask the procedure (as PLAT_IDCANCEL) instead of closing: the dialog
// ends only through plat_end_dialog.
class QtTemplateDialog : public QDialog {
public:
    QtTemplateDialog(QWidget* parent, PlatDialog* record) : QDialog(parent), record_(record) {}

    void reject() override { record_->proc(record_, PLAT_WM_COMMAND, PLAT_IDCANCEL, 0); }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (record_->ended) {
            event->accept();
            return;
        }
        event->ignore();
        record_->proc(record_, PLAT_WM_COMMAND, PLAT_IDCANCEL, 0);
    }

private:
    PlatDialog* record_;
};

int32_t plat_dialog_box(PlatWindow* owner, const PlatDialogTemplate* tmpl, PlatDialogProc proc) {
    if (!tmpl || !proc) return -1;
    PlatDialog record{nullptr, proc, false, 0};
    QtTemplateDialog dialog(qt_owner(owner), &record);
    record.dialog = &dialog;
    dialog.setWindowTitle(QString::fromLocal8Bit(tmpl->caption ? tmpl->caption : ""));
    // The templates were drawn for an 8-point dialog font.
    QFont font = dialog.font();
    font.setPointSizeF(8.0);
    dialog.setFont(font);
    const QtDialogUnits units = qt_dialog_units(font);
    dialog.setFixedSize(qt_dialog_px(tmpl->width, units.x), qt_dialog_px(tmpl->height, units.y));

    QPushButton* first_button = nullptr;
    for (int i = 0; tmpl->controls && i < tmpl->control_count; i++) {
        const PlatDialogControl& c = tmpl->controls[i];
        const QRect rect(qt_dialog_px(c.x, units.x), qt_dialog_px(c.y, units.y), qt_dialog_px(c.width, units.x),
                         qt_dialog_px(c.height, units.y));
        QRect geometry = rect;
        const QString text = QString::fromLocal8Bit(c.text ? c.text : "");
        QWidget* widget = nullptr;
        switch (c.kind) {
        case PLAT_CONTROL_BUTTON: {
            auto* button = new QPushButton(text, &dialog);
            const uint16_t id = c.id;
            QObject::connect(button, &QPushButton::clicked, &dialog,
                             [&record, id]() { record.proc(&record, PLAT_WM_COMMAND, id, 0); });
            if (!first_button) {
                first_button = button;
                button->setDefault(true);
            } else {
                button->setAutoDefault(false);
            }
            widget = button;
            break;
        }
        case PLAT_CONTROL_TEXT_LEFT:
        case PLAT_CONTROL_TEXT_RIGHT: {
            auto* label = new QLabel(text, &dialog);
            label->setWordWrap(true);
            label->setAlignment((c.kind == PLAT_CONTROL_TEXT_RIGHT ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            widget = label;
            break;
        }
        case PLAT_CONTROL_BITMAP: {
            auto* label = new QLabel(&dialog);
            const int w = tmpl->bitmap_width, h = tmpl->bitmap_height;
            if (tmpl->bitmap_rgba && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
                const QImage image(reinterpret_cast<const uchar*>(tmpl->bitmap_rgba), w, h, w * 4,
                                   QImage::Format_RGBA8888);
                label->setPixmap(QPixmap::fromImage(image.copy()));
                geometry.setSize(QSize(w, h)); // a bitmap control takes the size of its bitmap
            }
            widget = label;
            break;
        }
        default: continue;
        }
        widget->setGeometry(geometry);
    }
    if (first_button) first_button->setFocus();

    proc(&record, PLAT_WM_INITDIALOG, 0, 0);
    if (!record.ended) qt_run_modal(&dialog);
    return record.result;
}

void plat_end_dialog(PlatDialog* dialog, int32_t result) {
    if (!dialog || dialog->ended) return;
    dialog->ended = true;
    dialog->result = result;
    dialog->dialog->done(static_cast<int>(result));
}

// ---- error box ----------------------------------------------------------------------------

void plat_message_box_error(const char* text, const char* caption) {
    QMessageBox box(QMessageBox::Critical, QString::fromLocal8Bit(caption ? caption : ""),
                    QString::fromLocal8Bit(text ? text : ""), QMessageBox::Ok);
    qt_run_modal(&box);
}

// ---- list chooser -------------------------------------------------------------------------

// A filter field over a list. The list is filled once; typing hides the rows that do not hold
// the text, so thousands of rows stay quick to narrow.
bool plat_choose_item(PlatWindow* owner, const char* title, const char* const* items, int count, int* chosen) {
    if (!items || count <= 0 || !chosen) return false;
    QDialog dialog(qt_owner(owner));
    dialog.setWindowTitle(QString::fromLocal8Bit(title ? title : ""));
    dialog.resize(420, 480);
    QVBoxLayout* layout = new QVBoxLayout(&dialog);
    QLineEdit* filter = new QLineEdit(&dialog);
    filter->setPlaceholderText(QStringLiteral("Filter"));
    filter->setClearButtonEnabled(true);
    QListWidget* list = new QListWidget(&dialog);
    list->setUniformItemSizes(true);
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; i++) texts.push_back(QString::fromLocal8Bit(items[i] ? items[i] : ""));
    list->addItems(texts);
    list->setCurrentRow(0);
    QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(filter);
    layout->addWidget(list);
    layout->addWidget(buttons);
    QObject::connect(filter, &QLineEdit::textChanged, list, [list](const QString& text) {
        QListWidgetItem* first = nullptr;
        for (int i = 0; i < list->count(); i++) {
            QListWidgetItem* item = list->item(i);
            const bool shown = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive);
            item->setHidden(!shown);
            if (shown && !first) first = item;
        }
        if (first) list->setCurrentItem(first);
    });
    QObject::connect(filter, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    filter->setFocus();
    if (qt_run_modal(&dialog) != QDialog::Accepted) return false;
    QListWidgetItem* item = list->currentItem();
    if (!item || item->isHidden()) return false;
    *chosen = list->row(item);
    return true;
}
