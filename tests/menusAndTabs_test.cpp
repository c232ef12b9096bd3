// The document tabs' menu, the tool bar's image toggles, the recent files after a drop
// and the recent projects' titles, used as a user would in the real main window.
#include "actionManager.h"
#include "documents_fixture.h"

#include "images/imageData.h"
#include "layouts/projectPanel.h"
#include "layouts/toolbar.h"
#include "support/menuItem.h"
#include "toolkit/element.h"
#include "windowParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

namespace fs = std::filesystem;

using Window = docs::Window;

TEST_F(Window, TabMenuPopsUpOnceWhenItsTabMovesAway)
{
    // The middle tab goes: the next one comes under the mouse in its place.
    for (const char* name : {"a.d", "b.d", "c.d"})
        ASSERT_TRUE(openFile(file(name)));
    // The real menu, its item clicked with the mouse; a second menu is only counted.
    int menus = 0;
    iup::ScopedResponder real([&](const iup::PopupRequest& r) {
        iup::PopupAnswer answer;
        if (r.kind == iup::PopupKind::Menu) answer.real = ++menus == 1;
        return answer;
    });
    QTimer click;
    QObject::connect(&click, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        click.stop();
        for (QAction* action : menu->actions())
            if (action->text() == "Send To Secondary View")
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
    click.start(20);
    QTabBar* bar = iup::widgetOf(mainDocumentTabs)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    const QPoint tab = bar->tabRect(1).center();
    QTest::mousePress(bar, Qt::RightButton, {}, tab);
    QTest::mouseRelease(bar, Qt::RightButton, {}, tab);
    iup::Flush();
    click.stop();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(titles(subDocumentTabs), std::vector<std::string>{"b.d"});
    EXPECT_EQ(titles(mainDocumentTabs), (std::vector<std::string>{"a.d", "c.d"}));
}

TEST_F(Window, ImageTogglesShowTheirStateByTheirImages)
{
    // The shipped icons, as at start-up.
    programDir = KESTRUNE_APP_DIR;
    loadImages();
    mainToolbar->changeIcons();
    struct Case
    {
        iup::Ihandle* toggle;
        std::string* setting;
        const char *off, *on;
    } cases[] = {
        {mainToolbar->getBitButtonHandle(), &settings.Bit64, "icon_32", "icon_64"},
        {mainToolbar->getGuiButtonHandle(), &settings.GUI, "icon_console", "icon_gui"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off);
        auto* box = qobject_cast<QCheckBox*>(iup::widgetOf(c.toggle));
        ASSERT_NE(box, nullptr);
        // No check box beside the image: the toggle is as wide as its image.
        EXPECT_LT(box->sizeHint().width(), box->iconSize().width() + 8) << box->sizeHint().width();
        ASSERT_FALSE(iup::pixmapForName(c.off).isNull());
        ASSERT_FALSE(iup::pixmapForName(c.on).isNull());
        auto shows = [&](const char* image) {
            const QSize size = box->iconSize();
            return box->icon().pixmap(size).toImage() ==
                   iup::pixmapForName(image).scaled(size).toImage();
        };
        const bool wasOn = *c.setting == "ON";
        EXPECT_TRUE(shows(wasOn ? c.on : c.off));
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        iup::Flush();
        EXPECT_EQ(*c.setting, wasOn ? "OFF" : "ON");
        EXPECT_TRUE(shows(wasOn ? c.off : c.on));
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        iup::Flush();
        EXPECT_TRUE(shows(wasOn ? c.on : c.off));
    }
}

TEST_F(Window, FileDroppedOnAnEditorJoinsTheRecentFilesMenu)
{
    const std::string a = file("a.d"), dropped = file("dropped.d");
    ASSERT_TRUE(openFile(a));
    QWidget* editor = iup::widgetOf(sci(a));
    QWidget* target = editor->findChild<QWidget*>("qt_scrollarea_viewport");
    if (!target) target = editor;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    iup::Flush();
    ASSERT_NE(doc(dropped), nullptr);
    ASSERT_FALSE(settings.recentFiles.empty());
    EXPECT_EQ(settings.recentFiles.back(), dropped);
    // The File menu offers it, and choosing it there opens it.
    closeDocument(dropped, -1);
    ASSERT_TRUE(chooseMenuItem(dropped));
    EXPECT_NE(doc(dropped), nullptr);
}

TEST_F(Window, RecentProjectTitleThatNamesNoFolderOpensNothing)
{
    const fs::path prj = root / "prj";
    fs::create_directories(prj);
    docs::writeBytes(prj / "D.kestrune", "[Project]\nProjectName=prj\n");
    // As a settings file written elsewhere may hold them: no " : ", or nothing before it.
    settings.recentProjects = {prj.string(), " : prj"};
    projectTree->updateRecentProjects((root / "other").string(), "other"); // fills the submenu
    for (const std::string& title : {prj.string(), std::string(" : prj")}) {
        SCOPED_TRACE(title);
        docs::Answers answers;
        ASSERT_TRUE(chooseMenuItem(title));
        EXPECT_TRUE(answers.shown.empty())
            << answers.shown.front().title; // not even a folder dialog
        EXPECT_TRUE(projectTable.empty());
        EXPECT_NE(findMenuItem(title), nullptr); // nothing done: the entry stays
    }
}

} // namespace
