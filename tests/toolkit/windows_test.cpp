// Top-level windows under a window manager: who owns whom, showing again,
// where a window and its frame go, how big a menu is taken to be.
#include "fixture.h"

#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

namespace {

QWindow* ownerOf(iup::Ihandle* dlg)
{
    QWindow* w = iup::widgetOf(dlg)->windowHandle();
    return w ? w->transientParent() : nullptr;
}

QWindow* windowOf(iup::Ihandle* dlg)
{
    return iup::widgetOf(dlg)->windowHandle();
}

class Windows : public ToolkitTest
{
protected:
    iup::Ihandle* dialog(const char* size = "200x100")
    {
        iup::Ihandle* d = iup::Dialog(iup::Label("x"));
        iup::SetAttribute(d, "RASTERSIZE", size);
        made_.push_back(d);
        return d;
    }
    void TearDown() override
    {
        for (iup::Ihandle* d : made_)
            if (iup::IsAlive(d)) iup::Destroy(d);
        ToolkitTest::TearDown();
    }

private:
    std::vector<iup::Ihandle*> made_;
};

TEST_F(Windows, DialogsAreOwnedByTheMainWindowAndBoxesByTheModalDialog)
{
    iup::Ihandle* main = showDialog(iup::Label("main"), "600x400");
    iup::Ihandle* plain = dialog(); // no parent named
    iup::Ihandle* named = dialog();
    iup::SetHandle("WindowsTestMain", main);
    iup::SetAttribute(named, "PARENTDIALOG", "WindowsTestMain");
    iup::Show(plain);
    iup::Show(named);
    EXPECT_EQ(ownerOf(plain), windowOf(main));
    EXPECT_EQ(ownerOf(named), windowOf(main));
    EXPECT_EQ(iup::widgetOf(plain)->windowType(), Qt::Dialog) << "only a dialog names its owner";
    EXPECT_EQ(ownerOf(main), nullptr);
    EXPECT_EQ(iup::widgetOf(main)->windowType(), Qt::Window);

    // A box that names no parent belongs to the dialog that has the focus.
    QWidget* boxOwner = nullptr;
    auto captureBox = [&](QWidget** into) {
        QTimer::singleShot(0, [into] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *into = box->parentWidget();
                box->reject();
            }
        });
    };
    iup::setPopupResponder([&](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.real = true;
        captureBox(&boxOwner);
        return a;
    });
    QApplication::setActiveWindow(iup::widgetOf(plain));
    ASSERT_TRUE(QTest::qWaitForWindowActive(iup::widgetOf(plain)));
    iup::Message("Note", "from the focused dialog");
    EXPECT_EQ(boxOwner, iup::widgetOf(plain));

    // Inside a modal dialog its boxes and the windows it opens are its own,
    // also those that name the main window, so none is blocked behind it.
    iup::Ihandle* modal = dialog();
    iup::Ihandle* opened = dialog();
    iup::SetAttribute(opened, "PARENTDIALOG", "WindowsTestMain");
    QWidget* boxParent = nullptr;
    QWindow* openedOwner = nullptr;
    iup::setPopupResponder([&](const iup::PopupRequest& req) {
        iup::PopupAnswer a;
        if (req.kind == iup::PopupKind::Dialog) {
            a.run = [&](iup::Ihandle*) {
                iup::Show(opened);
                openedOwner = ownerOf(opened);
                iup::Hide(opened);
                iup::MessageError(main, "boom");
                return iup::CLOSE;
            };
        } else {
            a.real = true;
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    boxParent = box->parentWidget();
                    box->reject();
                }
            });
        }
        return a;
    });
    iup::Popup(modal, iup::CENTER, iup::CENTER);
    EXPECT_EQ(openedOwner, windowOf(modal));
    EXPECT_EQ(boxParent, iup::widgetOf(modal));
    iup::SetHandle("WindowsTestMain", nullptr);
}

TEST_F(Windows, ShowingAShownDialogAgainGivesItTheFocus)
{
    iup::Ihandle* main = showDialog(iup::Label("main"), "600x400");
    iup::Ihandle* d = dialog();
    iup::Show(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(d)));
    QApplication::setActiveWindow(iup::widgetOf(main));
    ASSERT_TRUE(QTest::qWaitForWindowActive(iup::widgetOf(main)));
    const QRect before = iup::widgetOf(d)->geometry();
    iup::Show(d);
    EXPECT_TRUE(QTest::qWaitForWindowActive(iup::widgetOf(d)));
    EXPECT_EQ(iup::widgetOf(d)->geometry(), before) << "the one window, where it was";
}

// A window placed by its parent's edges lies whole on the parent's screen,
// its frame included: placed at the top, its title bar is not above the screen.
TEST_F(Windows, ADialogAndItsFrameLieOnTheParentsScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    iup::Ihandle* main = showDialog(iup::Label("main"), "600x400");
    iup::widgetOf(main)->move(screen.right() - 400, screen.top());
    iup::Flush();
    iup::SetHandle("WindowsTestMain", main);
    for (const char* size : {"300x200", "5000x5000"}) {
        iup::Ihandle* d = dialog(size);
        iup::SetAttribute(d, "PARENTDIALOG", "WindowsTestMain");
        iup::ShowXY(d, iup::RIGHTPARENT, iup::TOPPARENT);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(d)));
        const QRect frame = iup::widgetOf(d)->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << size << ": " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.right(), screen.right()) << size;
        iup::Hide(d);
    }
    iup::SetHandle("WindowsTestMain", nullptr);
}

// Not shown yet, a menu has the default window size of 640x480: opened low on
// the screen it must still open next to the pointer, at its own size.
TEST_F(Windows, APopupMenuLowOnTheScreenOpensAtItsOwnSize)
{
    showDialog(iup::Label("main"));
    iup::Ihandle* menu = iup::Menu({iup::Item("One"), iup::Item("Two")});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int y = screen.bottom() - 40;
    QRect shown;
    iup::setPopupResponder([&](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.real = true;
        QTimer::singleShot(0, [&] {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = m->geometry();
                m->close();
            }
        });
        return a;
    });
    iup::Popup(menu, screen.left() + 100, y);
    iup::Destroy(menu);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.height(), 200);
    EXPECT_GE(shown.top(), y - shown.height()) << "opened " << y - shown.top() << " px above";
    EXPECT_LE(shown.bottom(), screen.bottom());
}

} // namespace

namespace {

// The darkest grey level drawn on the widget.
int darkest(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int low = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            low = std::min(low, qGray(img.pixel(x, y)));
    return low;
}

// Inactive items and flat buttons are drawn grey, also with a text colour set
// on the dialog, the button or the whole program.
TEST_F(Windows, InactiveMenuItemsAndFlatButtonsAreGrey)
{
    iup::SetGlobal("DLGFGCOLOR", "0 0 0");
    iup::SetGlobal("DLGBGCOLOR", "255 255 255");
    iup::Ihandle* own = iup::FlatButton("Mark All");
    iup::SetAttribute(own, "FGCOLOR", "0 0 0");
    iup::Ihandle* inherited = iup::FlatButton("Find All");
    iup::Ihandle* box = iup::Vbox({own, inherited});
    iup::Ihandle* dlg = showDialog(box);
    iup::SetAttributes(dlg, "FGCOLOR=0 0 0,BGCOLOR=255 255 255");
    for (iup::Ihandle* b : {own, inherited}) {
        EXPECT_LT(darkest(iup::widgetOf(b)), 60) << iup::GetAttribute(b, "TITLE");
        iup::SetAttribute(b, "ACTIVE", "NO");
        EXPECT_GT(darkest(iup::widgetOf(b)), 90) << iup::GetAttribute(b, "TITLE");
    }

    iup::Ihandle* off = iup::Item("Off");
    iup::Ihandle* menu = iup::Menu({iup::Item("On"), off});
    iup::SetAttribute(off, "ACTIVE", "NO");
    auto* m = qobject_cast<QMenu*>(iup::objectOf(menu));
    ASSERT_NE(m, nullptr);
    const QPalette p = m->palette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_GT(qGray(p.color(QPalette::Disabled, QPalette::WindowText).rgb()), 90);
    EXPECT_GT(qGray(p.color(QPalette::Disabled, QPalette::ButtonText).rgb()), 90);
    iup::Destroy(menu);
    iup::SetGlobal("DLGFGCOLOR", nullptr);
    iup::SetGlobal("DLGBGCOLOR", nullptr);
}

} // namespace
