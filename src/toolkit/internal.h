// Shared inside the toolkit layer only.
#pragma once

#include "toolkit/element.h"

#include <QEventLoop>

namespace iup::detail {

void registerBoxes();
void registerControls();
void registerMenus();
void registerDialogs();
void registerDialogWindow();
void registerTree();
void registerBuiltins();

// The application-wide event filter that turns input into callbacks.
void installInputFilter();
void removeInputFilter();
void setGlobalInput(bool on);
void synthesizeMouse(std::string_view value);
// ACTION already ran for the pending edit of a text (from its key press).
void markTextAction(Ihandle* text);

// Loops: each toolkit loop is pushed while it runs; ExitLoop ends the top.
void pushLoop(QEventLoop* loop);
void popLoop(QEventLoop* loop);
bool anyLoop();

// Called by dialogs when one is hidden: ends the main loop when no dialog
// stays visible.
void dialogHidden(Ihandle* dlg);

// The responder, or null when none is installed.
const PopupResponder* responder();

// The editor's accessible text (scintillaAccessible.cpp): installed once the
// first editor exists, so it is asked before the control's own; the changes
// and caret moves are reported only while an assistive tool listens.
void installEditorAccessibility();
void editorTextInserted(QWidget* editor, long position, std::string_view text);
void editorTextRemoved(QWidget* editor, long position, long length);
void editorCaretMoved(QWidget* editor);

// The text colour of an inactive control: halfway from its text colour to its
// background, so that a colour set for the text still leaves it grey.
inline QColor inactiveText(const QColor& fg, const QColor& bg)
{
    return QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2,
                  (fg.blue() + bg.blue()) / 2);
}

// Common attribute helpers used by the kinds.
void applyColors(Ihandle* ih);
void applyFont(Ihandle* ih);
void applyActive(Ihandle* ih);
// The window that owns `self` (stays under it and keeps it above): the innermost
// modal dialog while one runs, unless `named` is that dialog or one of its own;
// else `named`; else, for a box (`self` null), the dialog of ours that has the
// focus; else the main window (the largest shown dialog that no window owns).
// Null when none fits.
QWidget* ownerWindow(QWidget* self, QWidget* named);
QWidget* parentWindowFor(Ihandle* ih); // the owner of ih's PARENTDIALOG, see ownerWindow
// The top-left corner of w's frame; `frame` is what the window manager adds
// around w's own size (known or guessed).
QPoint popupPosition(QWidget* w, QWidget* parent, int x, int y, QMargins frame = {});
// SIZE or RASTERSIZE set on a dialog: applied now once it has been shown;
// before that its first show applies it.
void dialogSizeChanged(Ihandle* dlg);

} // namespace iup::detail
