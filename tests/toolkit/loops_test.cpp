#include "fixture.h"
#include "support/tempDir.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <thread>

using namespace iup;

// CLOSE from a menu item chosen inside a real popup menu's own loop ends the
// main loop.
TEST_F(ToolkitTest, CloseFromPopupMenuItemEndsMainLoop)
{
    showDialog(Vbox());
    Ihandle* exit = Item("Exit");
    Ihandle* menu = Menu(Item("Other"), exit);
    int ran = 0;
    SetCallback(exit, "ACTION", [&](Ihandle*) {
        ++ran;
        return CLOSE;
    });
    bool popupReturned = false;
    QTimer::singleShot(0, [&] {
        // Choose the item the way a user does, while the menu runs.
        QTimer::singleShot(50, [&] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(m, nullptr);
            QAction* a = static_cast<QAction*>(objectOf(exit));
            QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
        });
        Popup(menu, MOUSEPOS, MOUSEPOS);
        popupReturned = true;
    });
    EXPECT_TRUE(runMainLoop());
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(popupReturned);
    Destroy(menu);
}

// IGNORE from CLOSE_CB keeps the dialog open; DEFAULT hides it, and hiding
// the last visible dialog ends the main loop.
TEST_F(ToolkitTest, CloseCallbackIgnoreKeepsDialogOpen)
{
    Ihandle* dlg = showDialog(Vbox());
    QWidget* w = widgetOf(dlg);
    int answer = IGNORE;
    int asked = 0;
    SetCallback(dlg, "CLOSE_CB", [&](Ihandle*) {
        ++asked;
        return answer;
    });
    QTimer::singleShot(0, [&] {
        w->close();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(GetAttribute(dlg, "VISIBLE"), "YES");
        answer = DEFAULT;
        w->close();
    });
    EXPECT_TRUE(runMainLoop());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(w->isVisible());
}

// A modal dialog shown with Popup runs its own loop: CLOSE from a button
// inside ends that loop only, and the responder can drive it.
TEST_F(ToolkitTest, PopupDialogLoopEndsOnClose)
{
    Ihandle* ok = Button("OK");
    Ihandle* text = Text();
    Ihandle* modal = Dialog(Vbox(text, ok));
    SetCallback(ok, "ACTION", [](Ihandle*) { return CLOSE; });
    ScopedResponder r([&](const PopupRequest& q) {
        PopupAnswer a;
        EXPECT_EQ(q.kind, PopupKind::Dialog);
        a.run = [&](Ihandle* d) {
            EXPECT_EQ(d, modal);
            EXPECT_EQ(GetAttribute(d, "MODAL"), "YES");
            SetAttribute(text, "VALUE", "typed");
            QTest::mouseClick(widgetOf(ok), Qt::LeftButton);
            return CONTINUE; // the button's CLOSE ends the loop
        };
        return a;
    });
    EXPECT_EQ(Popup(modal, CENTERPARENT, CENTERPARENT), NOERROR);
    EXPECT_FALSE(widgetOf(modal)->isVisible());
    EXPECT_EQ(GetAttribute(text, "VALUE"), "typed");
    EXPECT_EQ(MainLoopLevel(), 0);
    Destroy(modal);
}

// A real message box closed without choosing answers the negative button;
// the responder's "closed" answer is the same.
TEST_F(ToolkitTest, MessageBoxClosedWithoutChoosingIsNegative)
{
    const std::pair<const char*, const char*> cases[] = {
        {"OK", "1"}, {"OKCANCEL", "2"}, {"YESNO", "2"}, {"YESNOCANCEL", "3"}};
    for (auto [buttons, negative] : cases) {
        SCOPED_TRACE(buttons);
        Ihandle* m = MessageDlg();
        SetAttribute(m, "BUTTONS", buttons);
        SetAttribute(m, "DIALOGTYPE", "QUESTION");
        SetAttribute(m, "VALUE", "Save changes?");
        QTimer::singleShot(50, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            box->close();
        });
        Popup(m, CENTER, CENTER);
        EXPECT_EQ(GetAttribute(m, "BUTTONRESPONSE"), negative);

        ScopedResponder r([](const PopupRequest& q) {
            EXPECT_EQ(q.text, "Save changes?");
            return PopupAnswer{}; // button 0: closed
        });
        Popup(m, CENTER, CENTER);
        EXPECT_EQ(GetAttribute(m, "BUTTONRESPONSE"), negative);
        Destroy(m);
    }
}

TEST_F(ToolkitTest, ResponderAnswersBoxesAndFileDialogs)
{
    std::vector<PopupRequest> shown;
    ScopedResponder r([&](const PopupRequest& q) {
        shown.push_back(q);
        PopupAnswer a;
        a.button = 1;
        a.files = {"/tmp/a/x.d", "/tmp/a/y.d"};
        a.filterUsed = 2;
        return a;
    });
    EXPECT_EQ(MessageAlarm(nullptr, "Quit", "Really?", "YESNO"), 1);
    Message("Note", "plain");
    Ihandle* f = FileDlg();
    SetAttribute(f, "DIALOGTYPE", "OPEN");
    SetAttribute(f, "MULTIPLEFILES", "YES");
    SetAttribute(f, "EXTFILTER", "D|*.d|All|*.*|");
    Popup(f, CURRENT, CURRENT);
    EXPECT_EQ(GetAttribute(f, "VALUE"), "/tmp/a|x.d|y.d|");
    EXPECT_EQ(GetInt(f, "STATUS"), 0);
    EXPECT_EQ(GetInt(f, "FILTERUSED"), 2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].buttons, "YESNO");
    EXPECT_EQ(shown[1].title, "Note");
    EXPECT_TRUE(shown[2].multipleFiles);
    Destroy(f);
}

// A box asked for by a worker is shown on the GUI thread, later.
TEST_F(ToolkitTest, MessageFromWorkerIsPostedToGuiThread)
{
    std::atomic<bool> onGui{false};
    std::string text;
    ScopedResponder r([&](const PopupRequest& q) {
        onGui = IsGuiThread();
        text = q.text;
        return PopupAnswer{};
    });
    std::thread t([] { MessageError(nullptr, "from a worker"); });
    t.join();
    EXPECT_EQ(text, "");
    Flush();
    EXPECT_TRUE(onGui);
    EXPECT_EQ(text, "from a worker");
}

// Posts from several threads arrive in each thread's order; a post to an
// element destroyed before delivery is dropped.
TEST_F(ToolkitTest, PostedMessagesKeepOrderAndDropDestroyedTargets)
{
    constexpr int threads = 4, perThread = 400;
    Ihandle* a = Label();
    Ihandle* b = Label();
    std::vector<std::vector<int>> got(2 * threads);
    auto record = [&](int base) {
        return [&, base](Ihandle*, const char* s, int i, double d, void* p) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(d, 0.5);
            got[base + std::atoi(s)].push_back(i);
            return DEFAULT;
        };
    };
    SetCallback(a, "POSTMESSAGE_CB", record(0));
    SetCallback(b, "POSTMESSAGE_CB", record(threads));
    Ref ra = refOf(a), rb = refOf(b);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([=] {
            std::string id = std::to_string(t);
            for (int i = 0; i < perThread; ++i) {
                PostMessage(i % 2 ? rb : ra, id.c_str(), i, 0.5, nullptr);
            }
        });
    }
    for (auto& w : workers)
        w.join();
    Flush();
    for (int k = 0; k < 2 * threads; ++k) {
        ASSERT_EQ(got[k].size(), perThread / 2u) << k;
        EXPECT_TRUE(std::is_sorted(got[k].begin(), got[k].end())) << k;
    }

    int late = 0;
    Ihandle* gone = Label();
    SetCallback(gone, "POSTMESSAGE_CB", [&](Ihandle*, const char*, int, double, void*) {
        ++late;
        return DEFAULT;
    });
    Ref rg = refOf(gone);
    std::thread([&] {
        for (int i = 0; i < 50; ++i)
            PostMessage(rg, "x", i, 0, nullptr);
    }).join();
    Destroy(gone);
    // a new element may reuse the address; the old reference never reaches it
    Ihandle* fresh = Label();
    SetCallback(fresh, "POSTMESSAGE_CB", [&](Ihandle*, const char*, int, double, void*) {
        ++late;
        return DEFAULT;
    });
    Flush();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(resolve(rg), nullptr);
    Destroy(a);
    Destroy(b);
    Destroy(fresh);
}

TEST_F(ToolkitTest, TimerClampsAndFires)
{
    Ihandle* t = Timer();
    SetAttribute(t, "TIME", "0");
    EXPECT_EQ(static_cast<QTimer*>(objectOf(t))->interval(), 10);
    int fired = 0;
    SetCallback(t, "ACTION_CB", [&](Ihandle* self) {
        if (++fired == 3) SetAttribute(self, "RUN", "NO");
        return DEFAULT;
    });
    SetAttribute(t, "RUN", "YES");
    EXPECT_EQ(GetAttribute(t, "RUN"), "YES");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired >= 3; }, 2000));
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(GetAttribute(t, "RUN"), "NO");
    Destroy(t);
}

// The real file dialog: the chosen file comes back in VALUE with STATUS and
// the filter used; a cancel gives STATUS -1.
TEST_F(ToolkitTest, RealFileDialogResults)
{
    const TempDir dir;
    const std::string file = dir.file("main.d").string();
    Ihandle* fd = FileDlg();
    SetAttribute(fd, "DIALOGTYPE", "OPEN");
    SetAttribute(fd, "DIRECTORY", dir.path.string());
    SetAttribute(fd, "EXTFILTER", "D Source|*.d;*.di|All Files|*.*|");
    const QString path = QString::fromStdString(file);
    QTimer::singleShot(100, [path] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nameFilters().size(), 2);
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(path); // as typed by the user
        QMetaObject::invokeMethod(d, "accept");
    });
    QTimer watchdog; // a failed step above must not leave the dialog open
    watchdog.callOnTimeout([] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    watchdog.start(3000);
    Popup(fd, CENTERPARENT, CENTERPARENT);
    EXPECT_EQ(GetAttribute(fd, "STATUS"), "0");
    EXPECT_EQ(GetAttribute(fd, "VALUE"), file);
    EXPECT_EQ(GetInt(fd, "FILTERUSED"), 1);

    QTimer::singleShot(100, [] {
        if (QWidget* d = QApplication::activeModalWidget()) d->close();
    });
    Popup(fd, CENTERPARENT, CENTERPARENT);
    EXPECT_EQ(GetAttribute(fd, "STATUS"), "-1");
    Destroy(fd);
}

TEST_F(ToolkitTest, ShowAndPopupPositions)
{
    Ihandle* parent = showDialog(Vbox(), "600x400");
    SetHandle("test_parent", parent);
    QWidget* pw = widgetOf(parent);
    pw->move(100, 80);
    Ihandle* d = Dialog(Vbox());
    SetAttribute(d, "RASTERSIZE", "200x100");
    SetAttribute(d, "PARENTDIALOG", "test_parent");
    QWidget* w = widgetOf(d);

    ShowXY(d, 30, 40);
    EXPECT_EQ(w->pos(), QPoint(30, 40));
    ShowXY(d, CENTERPARENT, CENTERPARENT);
    EXPECT_EQ(w->frameGeometry().center(), pw->frameGeometry().center());
    QRect screen = w->screen()->availableGeometry();
    ShowXY(d, CENTER, CENTER);
    EXPECT_EQ(w->frameGeometry().center(), screen.center());
    SetGlobal("CURSORPOS", "250x260");
    ShowXY(d, MOUSEPOS, MOUSEPOS);
    EXPECT_EQ(w->pos(), QPoint(250, 260));
    Hide(d);
    EXPECT_FALSE(w->isVisible());
    Destroy(d);
}

// A program-made click on another button while a popup menu is open closes
// the menu and presses the button, as a custom menu bar's hover does.
TEST_F(ToolkitTest, ProgramClickClosesPopupAndPressesButton)
{
    Ihandle* other = FlatButton("Edit");
    SetAttribute(other, "RASTERSIZE", "60x24");
    showDialog(Hbox(FlatButton("File"), other));
    int pressed = 0;
    SetCallback(other, "FLAT_ACTION", [&](Ihandle*) {
        ++pressed;
        return DEFAULT;
    });
    Ihandle* menu = Menu(Item("New"));
    QWidget* bw = widgetOf(other);
    std::string at = std::to_string(bw->mapToGlobal(bw->rect().center()).x()) + "x" +
                     std::to_string(bw->mapToGlobal(bw->rect().center()).y());
    QTimer::singleShot(50, [&] {
        EXPECT_NE(QApplication::activePopupWidget(), nullptr);
        SetGlobal("MOUSEBUTTON", at + " 1 1");
        SetGlobal("MOUSEBUTTON", at + " 1 0");
    });
    QTimer watchdog;
    watchdog.callOnTimeout([] {
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
    });
    watchdog.start(3000);
    Popup(menu, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pressed == 1; }, 1000));
    Destroy(menu);
}

// A worker never touches an element: its calls do nothing and read empty.
TEST_F(ToolkitTest, ElementCallsOffTheGuiThreadDoNothing)
{
    Ihandle* label = Label("gui");
    SetHandle("test_label", label);
    std::string read = "unset";
    Ihandle* found = label;
    Ihandle* made = label;
    std::thread([&] {
        SetAttribute(label, "TITLE", "worker");
        read = GetAttribute(label, "TITLE");
        found = GetHandle("test_label");
        made = Button("no");
    }).join();
    EXPECT_EQ(read, "");
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(GetAttribute(label, "TITLE"), "gui");
    Destroy(label);
}
