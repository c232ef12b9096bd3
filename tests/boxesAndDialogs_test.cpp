// Real message boxes answered from the keyboard, and the size and place of dialogs and
// popups that set no size of their own, in the real main window.
#include "actionManager.h"
#include "documents_fixture.h"

#include "executer.h"
#include "layouts/projectPanel.h"
#include "platform/workers.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Drives the IDE through its own entry points and catches what comes up on the screen while they
// run. The question box runs its modal loop inside closeDocument, so its keys are sent from a
// timer; the name dialog is measured in the responder's run callback; the compiling tip is looked
// for after compile has returned. Sizes are checked against loose upper limits and places against
// screen(), the part of the primary screen that panels and docks leave free.
struct Dialogs : docs::Window
{
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(Dialogs, SaveQuestionAnswersItsMnemonics)
{
    struct Case
    {
        Qt::Key key;
        bool saved, closed;
    } cases[] = {{Qt::Key_Y, true, true}, {Qt::Key_N, false, true}, {Qt::Key_C, false, false}};
    // Every box really opens; the keys go to it as they would from the keyboard.
    iup::ScopedResponder real([](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.real = true;
        return a;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Written afresh each round, since the Yes round leaves "xmodule a;" on disk and the byte
        // check below needs a known start.
        const std::string path = file("a.d", "module a;\n");
        ASSERT_TRUE(openFile(path));
        edit(path, "x");
        std::vector<std::string> texts;
        QTimer poll;
        // Stays -1 until the key is sent, then counts the ticks since.
        int ticksSinceKey = -1;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The first ticks can come before the box is up.
            if (!box) return;
            // One key per box. With 20 ms a tick, the box gets about a second before it is
            // rejected, so a lost key fails the test instead of hanging it.
            if (ticksSinceKey >= 0) {
                // A key the box did not take: it is closed without an answer.
                if (++ticksSinceKey > 50) box->reject();
                return;
            }
            // Set before the key goes out, so a tick that comes while the key is handled can't
            // send a second one.
            ticksSinceKey = 0;
            for (QAbstractButton* b : box->buttons())
                texts.push_back(b->text().toStdString());
            // Alt with the letter presses the button whose text has & before that letter.
            QTest::keyClick(box, c.key, Qt::AltModifier);
        });
        // The timer has to run before closeDocument is called, because the box blocks that call
        // until it is answered.
        poll.start(20);
        const int result = closeDocument(path, -1);
        poll.stop();
        // The order of the buttons depends on the platform's style, so only the set of texts is
        // compared.
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"&Cancel", "&No", "&Yes"}));
        EXPECT_EQ(result, c.closed ? -2 : -1);
        EXPECT_EQ(doc(path) == nullptr, c.closed);
        EXPECT_EQ(docs::readBytes(path), c.saved ? "xmodule a;\n" : "module a;\n");
        // Cancel keeps the document open with its edit, so it is closed here by a scripted answer
        // without a real box.
        if (!c.closed) {
            iup::ScopedResponder no([](const iup::PopupRequest&) {
                iup::PopupAnswer a;
                a.button = 2;
                return a;
            });
            closeDocument(path, -1);
        }
    }
}

TEST_F(Dialogs, NameDialogTakesItsNaturalSizeAndStaysOnTheScreen)
{
    const fs::path dir = root / "p";
    fs::create_directories(dir);
    docs::writeBytes(dir / "D.kestrune", "[Project]\nProjectName=p\n");
    ASSERT_TRUE(projectTree->openProject(dir.string()));
    iup::Ihandle* tree = projectTree->getTreeHandle();
    // Keeps -1 when the tree has no node titled Sources, which stops the test before a wrong node
    // is clicked.
    int sources = -1;
    for (int id = 0; id < iup::GetInt(tree, "COUNT"); ++id)
        if (iup::GetAttributeId(tree, "TITLE", id) == "Sources") sources = id;
    ASSERT_GE(sources, 0);

    // Asked at the mouse, once in the middle and once in the bottom right corner.
    for (QPoint mouse : {screen().center(), screen().bottomRight() - QPoint(3, 3)}) {
        SCOPED_TRACE(mouse.x());
        QCursor::setPos(mouse);
        // A fresh empty rectangle each round: it is filled only if the dialog really comes up.
        QRect shown;
        // One right click leads to two popups: first the menu, answered with its New File item,
        // then the dialog that item opens.
        iup::ScopedResponder answer([&](const iup::PopupRequest& r) {
            iup::PopupAnswer a;
            if (r.kind == iup::PopupKind::Menu) {
                std::function<void(iup::Ihandle*)> find = [&](iup::Ihandle* menu) {
                    for (int i = 0; i < iup::GetChildCount(menu); ++i) {
                        iup::Ihandle* c = iup::GetChild(menu, i);
                        // The item may lie deeper, so the search goes on into the menu that is a
                        // submenu's first child.
                        if (iup::GetClassName(c) == "submenu") find(iup::GetChild(c, 0));
                        if (iup::GetAttribute(c, "TITLE") == "New File") a.item = c;
                    }
                };
                find(r.element);
            } else if (r.kind == iup::PopupKind::Dialog) {
                a.run = [&](iup::Ihandle* dlg) {
                    // Taken while the dialog is up, and with the window frame, which has to fit on
                    // the screen too.
                    shown = iup::widgetOf(dlg)->frameGeometry();
                    return iup::CLOSE;
                };
            }
            return a;
        });
        CProjectTree_RIGHTCLICK_CB(tree, sources);
        ASSERT_FALSE(shown.isEmpty());
        // In the second round the mouse is 3 pixels from the corner, so a dialog opened there
        // stays whole only if it is moved back in.
        EXPECT_LT(shown.height(), 200) << shown.width() << "x" << shown.height();
        EXPECT_LT(shown.width(), 500) << shown.width() << "x" << shown.height();
        EXPECT_TRUE(screen().contains(shown)) << shown.x() << "," << shown.y();
    }
}

TEST_F(Dialogs, CompilingTipIsTheSizeOfItsLabel)
{
    // The compiler is a script that sleeps for two seconds, which keeps the tip up long enough to
    // be found and measured.
    const std::string slow = file("slowc", "#!/bin/sh\nsleep 2\n");
    fs::permissions(slow, fs::perms::owner_all);
    // With the compiler on a worker thread, compile returns while the script still sleeps.
    settings.compileatbackthread = "ON";
    settings.resultwindow = settings.usesfx = "OFF";
    ASSERT_TRUE(openFile(file("a.d", "void main() {}\n")));
    ExecuterAction::compile("", "", slow);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->text() == "Compiling......") tip = w;
    ASSERT_NE(tip, nullptr);
    EXPECT_LT(tip->width(), 300) << tip->width() << "x" << tip->height();
    EXPECT_LT(tip->height(), 80) << tip->width() << "x" << tip->height();
    EXPECT_TRUE(screen().contains(tip->frameGeometry()));
    // The worker is joined and the waiting events are handled here, so nothing of this compile
    // reaches a later test.
    platform::joinWorkers();
    iup::Flush();
}

} // namespace
