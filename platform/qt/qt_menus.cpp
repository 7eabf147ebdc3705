// Menus on Qt: a menu bar (with a second bar in its corner for the right-justified entries) and
// popups, addressed by position through a list of entries so that positions stay stable, and by
// command id for check marks. A triggered item posts PLAT_WM_COMMAND; nothing else runs.
#include "platform/qt/qt_internal.h"

#include <QAction>

enum { QT_MENU_MAX_DEPTH = 32 }; // popups inside popups; deeper nesting is not searched

PlatMenu* qt_live_menu(PlatMenu* menu) {
    if (!menu || menu->destroyed) return nullptr;
    return menu;
}

static PlatMenu* qt_new_menu(bool is_bar) {
    qt_menus.push_back(std::make_unique<PlatMenu>());
    PlatMenu* menu = qt_menus.back().get();
    menu->is_bar = is_bar;
    if (is_bar)
        menu->left = new QMenuBar(nullptr);
    else
        menu->menu = new QMenu(nullptr);
    // A menu left with Escape would leave the keyboard with the menu bar, where the viewer's keys
    // never arrive, until the view is clicked.
    if (!is_bar) QObject::connect(menu->menu, &QMenu::aboutToHide, [] { qt_focus_view_after_menu(); });
    return menu;
}

// The widget that shows the entry at `position` (position == entries.size() means appending).
static QWidget* qt_menu_widget(PlatMenu* menu, int position) {
    if (!menu->is_bar) return menu->menu;
    if (position >= menu->right_start && menu->right) return menu->right;
    return menu->left;
}

static void qt_post_command(PlatMenu* owner, uint16_t id) {
    PlatMenu* m = owner;
    for (int depth = 0; m && !m->is_bar && depth < QT_MENU_MAX_DEPTH; depth++) m = m->parent;
    PlatWindow* window = (m && m->is_bar) ? qt_live_window(m->window) : nullptr;
    if (!window) window = qt_first_live_window();
    if (window) plat_post_message(window, PLAT_WM_COMMAND, id, 0);
}

static QAction* qt_command_action(PlatMenu* owner, uint16_t id, const QString& label, QWidget* widget) {
    QAction* action = new QAction(label, widget);
    action->setProperty("sorva_checked", false);
    QObject::connect(action, &QAction::triggered, action, [owner, id, action]() {
        // Qt flips a checkable item on a click; only plat_menu_check decides the mark here.
        if (action->isCheckable()) action->setChecked(action->property("sorva_checked").toBool());
        qt_post_command(owner, id);
    });
    return action;
}

// Puts `action` at `position` of the menu's widget, before the next entry shown there.
static void qt_insert_action(PlatMenu* menu, int position, QAction* action) {
    QWidget* widget = qt_menu_widget(menu, position);
    QAction* before = nullptr;
    for (size_t i = static_cast<size_t>(position) + 1; i < menu->entries.size(); i++) {
        if (qt_menu_widget(menu, static_cast<int>(i)) != widget) break;
        if (menu->entries[i].action) {
            before = menu->entries[i].action;
            break;
        }
    }
    widget->insertAction(before, action);
}

static void qt_remove_entry_action(PlatMenu* menu, int position) {
    PlatMenuEntry& entry = menu->entries[static_cast<size_t>(position)];
    if (!entry.action) return;
    if (entry.popup) {
        // The popup's own action belongs to the popup; it is only taken off this menu.
        qt_menu_widget(menu, position)->removeAction(entry.action);
        if (entry.popup->parent == menu) entry.popup->parent = nullptr;
    } else {
        delete entry.action.data();
    }
    entry.action = nullptr;
}

static void qt_set_entry(PlatMenu* menu, int position, PlatMenu* popup, uint16_t id, const char* label) {
    const QString text = QString::fromLocal8Bit(label ? label : "");
    PlatMenuEntry& entry = menu->entries[static_cast<size_t>(position)];
    QAction* action;
    if (popup) {
        action = popup->menu->menuAction();
        action->setText(text);
        popup->parent = menu;
        entry.popup = popup;
        entry.id = 0;
    } else {
        action = qt_command_action(menu, id, text, qt_menu_widget(menu, position));
        entry.popup = nullptr;
        entry.id = id;
    }
    entry.action = action;
    qt_insert_action(menu, position, action);
}

static void qt_append_entry(PlatMenu* menu, PlatMenu* popup, uint16_t id, const char* label) {
    menu->entries.push_back(PlatMenuEntry{nullptr, nullptr, 0});
    // Without a right-justified part every entry of a bar is on the left; with one, appended
    // entries join it, as they follow a right-justified entry.
    if (menu->is_bar && !menu->right) menu->right_start = static_cast<int>(menu->entries.size());
    qt_set_entry(menu, static_cast<int>(menu->entries.size()) - 1, popup, id, label);
}

// Fills `menu` from the template rows at *index up to the matching end row.
static void qt_fill_menu(PlatMenu* menu, const PlatMenuTemplate* tmpl, int* index, int depth) {
    while (*index < tmpl->count) {
        const PlatMenuTemplateItem& item = tmpl->items[*index];
        (*index)++;
        if (item.kind == PLAT_MENU_END) return;
        if (menu->is_bar && (item.flags & PLAT_MENU_RIGHTJUSTIFY) && !menu->right) {
            menu->right = new QMenuBar(menu->left);
            menu->left->setCornerWidget(menu->right, Qt::TopRightCorner);
            menu->right_start = static_cast<int>(menu->entries.size());
        }
        if (item.kind == PLAT_MENU_POPUP) {
            PlatMenu* popup = qt_new_menu(false);
            if (depth < QT_MENU_MAX_DEPTH) qt_fill_menu(popup, tmpl, index, depth + 1);
            qt_append_entry(menu, popup, 0, item.label);
        } else {
            qt_append_entry(menu, nullptr, item.id, item.label);
        }
    }
}

PlatMenu* plat_menu_load(const PlatMenuTemplate* tmpl) {
    if (!tmpl || (tmpl->count > 0 && !tmpl->items)) return nullptr;
    PlatMenu* bar = qt_new_menu(true);
    int index = 0;
    qt_fill_menu(bar, tmpl, &index, 0);
    if (!bar->right) bar->right_start = static_cast<int>(bar->entries.size());
    return bar;
}

void qt_menu_attach_bar(PlatMenu* bar, PlatWindow* window, QMainWindow* main) {
    bar->window = window;
    main->setMenuBar(bar->left);
}

PlatMenu* plat_menu_bar(PlatWindow* window) {
    if (!qt_live_window(window)) return nullptr;
    return qt_live_menu(window->bar);
}

PlatMenu* plat_menu_create_popup() { return qt_new_menu(false); }

static void qt_destroy_menu(PlatMenu* menu, int depth) {
    if (!qt_live_menu(menu)) return;
    menu->destroyed = true;
    // Where the popup still stands in a menu, an inert item of the same label keeps its place
    // until the entry is modified.
    for (auto& other : qt_menus) {
        if (other->destroyed) continue;
        for (size_t i = 0; i < other->entries.size(); i++) {
            PlatMenuEntry& entry = other->entries[i];
            if (entry.popup != menu) continue;
            const QByteArray label = entry.action ? entry.action->text().toLocal8Bit() : QByteArray();
            qt_remove_entry_action(other.get(), static_cast<int>(i));
            qt_set_entry(other.get(), static_cast<int>(i), nullptr, 0, label.constData());
        }
    }
    for (PlatMenuEntry& entry : menu->entries)
        if (entry.popup && depth < QT_MENU_MAX_DEPTH) qt_destroy_menu(entry.popup, depth + 1);
    if (menu->menu) {
        menu->menu->hide();
        menu->menu->deleteLater();
    }
    if (menu->left) {
        if (menu->window) {
            if (menu->window->bar == menu) menu->window->bar = nullptr;
            menu->window = nullptr;
        }
        menu->left->hide();
        menu->left->deleteLater();
    }
}

void plat_menu_destroy(PlatMenu* menu) { qt_destroy_menu(menu, 0); }

bool plat_menu_modify_by_position(PlatMenu* menu, int position, PlatMenu* popup, uint16_t id, const char* label) {
    if (!qt_live_menu(menu) || position < 0 || position >= static_cast<int>(menu->entries.size())) return false;
    if (popup && (!qt_live_menu(popup) || popup->is_bar || popup == menu)) return false;
    qt_remove_entry_action(menu, position);
    qt_set_entry(menu, position, popup, id, label);
    return true;
}

bool plat_menu_append(PlatMenu* menu, uint16_t id, const char* label) {
    if (!qt_live_menu(menu)) return false;
    qt_append_entry(menu, nullptr, id, label);
    return true;
}

static bool qt_check(PlatMenu* menu, uint16_t id, bool checked, int depth) {
    for (PlatMenuEntry& entry : menu->entries) {
        if (entry.popup) {
            if (depth < QT_MENU_MAX_DEPTH && qt_live_menu(entry.popup) && qt_check(entry.popup, id, checked, depth + 1))
                return true;
        } else if (entry.id == id && entry.action) {
            // An unchecked item goes back to a plain one, so that it looks like every item that
            // was never checked (a checkable item would show an empty box).
            entry.action->setProperty("sorva_checked", checked);
            if (checked) entry.action->setCheckable(true);
            entry.action->setChecked(checked);
            if (!checked) entry.action->setCheckable(false);
            return true;
        }
    }
    return false;
}

bool plat_menu_check(PlatMenu* menu, uint16_t id, bool checked) {
    if (!qt_live_menu(menu)) return false;
    return qt_check(menu, id, checked, 0);
}
