// Shared pieces of the dialog tests: the fixture, a base dialog with its
// buttons in view, key presses and answering a modal dialog.
#pragma once

#include "dialogs/baseDlg.h"

#include "global.h"
#include "toolkit/iup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dialogtest {

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        iup::Open();
        resetSettings();
    }
};

// A base dialog whose button handles the tests can see.
class TestDialog : public CBaseDialog
{
public:
    explicit TestDialog(const std::string& letters, iup::Ihandle* content = nullptr)
        : CBaseDialog(-1, -1, "test")
    {
        iup::Ihandle* row = createDlgButtons("40x12", letters);
        iup::Append(_dlg, content ? iup::Vbox({content, row}) : row);
    }
    iup::Ihandle* apply() { return btnAPPLY; }
    iup::Ihandle* ok() { return btnOK; }
    iup::Ihandle* cancel() { return btnCANCEL; }
    iup::Ihandle* hiddenOK() { return btnHiddenOK; }
    iup::Ihandle* hiddenCancel() { return btnHiddenCANCEL; }
};

inline void press(iup::Ihandle* target, int key, const QString& text)
{
    QWidget* w = iup::widgetOf(target);
    ASSERT_NE(w, nullptr);
    w->setFocus();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

// Answers the next modal dialog by running `act` inside its loop.
inline iup::ScopedResponder inside(std::function<void(iup::Ihandle*)> act)
{
    return iup::ScopedResponder([act](const iup::PopupRequest& r) {
        iup::PopupAnswer a;
        if (r.kind == iup::PopupKind::Dialog)
            a.run = [act](iup::Ihandle* dlg) {
                act(dlg);
                return iup::DEFAULT;
            };
        return a;
    });
}

} // namespace dialogtest
