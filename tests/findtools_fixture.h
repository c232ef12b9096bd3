// The real main window with the find-in-files dialog, projects written into
// the test's folder, and the helpers that press what a user presses.
#pragma once

#include "documents_fixture.h"

#include "dialogs/findFilesDlg.h"
#include "layouts/customMenu.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/toolbar.h"
#include "menu.h"
#include "tools.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

namespace findtools {

namespace fs = std::filesystem;

// The output of a command run by the shell of the test (grep, perl).
inline std::string shell(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

inline void click(iup::Ihandle* button)
{
    auto* b = qobject_cast<QAbstractButton*>(iup::widgetOf(button));
    ASSERT_NE(b, nullptr);
    b->click();
    iup::Flush();
}

inline void trigger(iup::Ihandle* item)
{
    auto* a = qobject_cast<QAction*>(iup::objectOf(item));
    ASSERT_NE(a, nullptr);
    a->trigger();
    iup::Flush();
}

// The item of that title in a menu or its submenus; null when none.
inline iup::Ihandle* findItem(iup::Ihandle* menu, const std::string& title)
{
    for (int i = 0; i < iup::GetChildCount(menu); ++i) {
        iup::Ihandle* c = iup::GetChild(menu, i);
        if (iup::GetClassName(c) == "item" && iup::GetAttribute(c, "TITLE") == title) return c;
        if (iup::GetClassName(c) == "submenu")
            if (iup::Ihandle* found = findItem(iup::GetChild(c, 0), title)) return found;
    }
    return nullptr;
}

// The item of that title anywhere in the main menu.
inline iup::Ihandle* menuItem(const std::string& title)
{
    for (const auto& top : menubarItems)
        if (iup::Ihandle* found = findItem(top.menu, title)) return found;
    return nullptr;
}

// Waits (with the events running) until the file exists.
inline bool waitForFile(const fs::path& p, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        std::error_code ec;
        if (fs::exists(p, ec)) return true;
        iup::Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A key pressed in the element, which has the focus in the active window.
inline void pressKey(iup::Ihandle* ih, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QWidget* w = iup::widgetOf(ih);
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w->window());
    w->setFocus();
    QTest::keyClick(w, key, mods);
    iup::Flush();
}

// The first text field under an element; null when none.
inline iup::Ihandle* firstText(iup::Ihandle* ih)
{
    if (iup::GetClassName(ih) == "text") return ih;
    for (int i = 0; i < iup::GetChildCount(ih); ++i)
        if (iup::Ihandle* t = firstText(iup::GetChild(ih, i))) return t;
    return nullptr;
}

// Answers every modal: a dialog gets the next queued text typed into its
// first text field and closes (none queued: it closes untouched), a message
// box the next queued button (then `button`), a file dialog the next queued
// file (none: cancel).
struct Typing
{
    std::deque<std::string> texts;
    std::deque<int> buttons;
    int button = 1;
    std::deque<std::string> files;
    std::vector<iup::PopupRequest> shown;
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        if (r.kind == iup::PopupKind::Dialog && !texts.empty()) {
            a.run = [t = texts.front()](iup::Ihandle* dlg) {
                iup::SetAttribute(firstText(dlg), "VALUE", t);
                return iup::CLOSE;
            };
            texts.pop_front();
        } else if (r.kind == iup::PopupKind::Message) {
            a.button = button;
            if (!buttons.empty()) a.button = buttons.front(), buttons.pop_front();
        } else if (r.kind == iup::PopupKind::File && !files.empty()) {
            a.files = {files.front()};
            files.pop_front();
        }
        return a;
    }};
    int count(iup::PopupKind kind) const
    {
        int n = 0;
        for (const auto& r : shown)
            n += r.kind == kind;
        return n;
    }
};

// The titles of a menu's items from the first one titled "#" on.
inline std::vector<std::string> numberedItems(iup::Ihandle* menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < iup::GetChildCount(menu); ++i) {
        const std::string t = iup::GetAttribute(iup::GetChild(menu, i), "TITLE");
        if (t.starts_with("#") || !out.empty()) out.push_back(t);
    }
    return out;
}

inline int fire(iup::Ihandle* button)
{
    const char* name = iup::GetClassName(button) == "flatbutton" ? "FLAT_ACTION" : "ACTION";
    return iup::GetCallback(button, name).call<int(iup::Ihandle*)>(button);
}

class Window : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        settings.preparselevel = 0; // the projects' files are not parsed here
        findInFilesDialog = std::make_unique<CFindInFilesDialog>(
            -1, -1, caption("sc_findreplacefiles"), "", false, "KESTRUNE_MAIN_DIALOG");
    }
    void TearDown() override
    {
        findInFilesDialog.reset();
        releaseAllPlugins();
        docs::Window::TearDown();
    }

    // A project folder holding D.kestrune with the given source and include
    // lines (relative to the folder, or absolute), opened and selected.
    std::string project(const std::string& name, const std::vector<std::string>& sources,
                        const std::vector<std::string>& includes = {})
    {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        std::string text = "[Project]\nProjectName=" + name + "\nType=1\nTargetName=" + name +
                           "\n[IncludeDirs]\n[LibDirs]\n[Sources]\n";
        for (const auto& s : sources)
            text += "name=" + s + "\n";
        text += "[Includes]\n";
        for (const auto& s : includes)
            text += "name=" + s + "\n";
        text += "[Others]\n[Misc]\n[Focus]\n";
        docs::writeBytes(dir / "D.kestrune", text);
        EXPECT_TRUE(projectTree->openProject(dir.string()));
        iup::Flush();
        return dir.string();
    }

    static std::string searchPane()
    {
        return iup::ScintillaGetText(mainMessagePanel->getSearchPanelHandle());
    }
};

} // namespace findtools
