// Records and module state shared by the files of the Qt platform (windows, menus, dialogs).
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

struct PlatWindow {
    PlatWindowProc proc;               // the class's window procedure
    QPointer<QMainWindow> main;        // the top-level window with the menu bar
    QWindow* gl;                       // the OpenGL surface inside it; owned by its container
    QWidget* container;                // central widget that holds `gl`
    PlatMenu* bar;                     // the menu bar built from the class's template
    QOpenGLContext* bound_context;     // context last made current on this window, or null
    bool bind_pending;                 // bound_context is bound in name only until the window is shown
    bool paint_pending;                // invalid: a PLAT_WM_PAINT is due when the queue is empty
    bool shown;                        // plat_show_window ran; size changes are reported from then on
    bool destroyed;                    // PLAT_WM_DESTROY was sent; the record stays as a tombstone
    bool minimized;                    // last reported size was the 0 x 0 of a minimised window
    int last_width, last_height;       // device pixels of the last PLAT_WM_SIZE sent
};

// One entry of a bar or popup, at a stable position.
struct PlatMenuEntry {
    QPointer<QAction> action; // its action in the QMenu or QMenuBar it sits in
    PlatMenu* popup;          // the popup it opens, null for a plain item
    uint16_t id;              // command id of a plain item
};

struct PlatMenu {
    bool is_bar;                      // a menu bar (two QMenuBars) rather than a popup
    QPointer<QMenu> menu;             // popup: the QMenu
    QPointer<QMenuBar> left;          // bar: the entries before the first right-justified one
    QPointer<QMenuBar> right;         // bar: right-justified entries, the left bar's corner widget
    int right_start;                  // bar: position of the first entry in `right` (entries.size() when none)
    std::vector<PlatMenuEntry> entries;
    PlatMenu* parent;                 // the menu this popup is attached to, null when detached
    PlatWindow* window;               // bar: the window it belongs to, null while detached
    bool destroyed;                   // plat_menu_destroy ran; the record stays as a tombstone
};

// Every window and menu record ever made, so that a stale pointer held by the viewer meets a
// tombstone rather than freed memory.
extern std::vector<std::unique_ptr<PlatWindow>> qt_windows;
extern std::vector<std::unique_ptr<PlatMenu>> qt_menus;

extern int qt_modal_depth; // > 0 while one of our modal dialogs runs its own event loop

PlatWindow* qt_live_window(PlatWindow* window); // the window, or null when null or destroyed
PlatWindow* qt_first_live_window();             // target of commands from a detached menu
PlatMenu* qt_live_menu(PlatMenu* menu);         // the menu, or null when null or destroyed
void qt_menu_attach_bar(PlatMenu* bar, PlatWindow* window, QMainWindow* main);
int qt_run_modal(QDialog* dialog); // exec() with qt_modal_depth raised around it
// Hands the keyboard back to the view once a popup menu has closed, unless another popup or a
// dialog has it by then.
void qt_focus_view_after_menu();
