// The real main window with its key hooks, and a document to type into.
#pragma once

#include "documents_fixture.h"
#include "toolkit/scintillaCodes.h"

#include <QApplication>
#include <QWidget>

namespace editor {

class Typing : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        iup::SetGlobal("INPUTCALLBACKS", "YES");
        iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
        iup::SetFunction("GLOBALWHEEL_CB", globalWheel_cb);
        iup::SetCallback(mainDialog, "K_ANY", mainDialog_K_ANY);
    }
    void TearDown() override
    {
        iup::SetFunction("GLOBALKEYPRESS_CB", nullptr);
        iup::SetFunction("GLOBALWHEEL_CB", nullptr);
        docs::Window::TearDown();
    }

    // A D file of the test's folder opened and focused, the caret at pos.
    iup::Ihandle* open(const std::string& name, std::string_view text, long pos = 0)
    {
        const std::string path = file(name, text);
        EXPECT_TRUE(openFile(path));
        iup::Ihandle* s = sci(path);
        focus(s);
        send(s, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(pos));
        iup::Flush();
        return s;
    }
    static void focus(iup::Ihandle* s)
    {
        QWidget* w = iup::widgetOf(s);
        w->window()->activateWindow();
        QApplication::setActiveWindow(w->window());
        iup::SetFocus(s);
        iup::Flush();
    }
    // Keys as the user types them: press and release through the application.
    static void type(iup::Ihandle* s, const std::string& keys)
    {
        QTest::keyClicks(iup::widgetOf(s), QString::fromStdString(keys));
        iup::Flush();
    }
    static void key(iup::Ihandle* s, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(iup::widgetOf(s), k, mods);
        iup::Flush();
    }
    static std::string text(iup::Ihandle* s) { return iup::ScintillaGetText(s); }
    static long caret(iup::Ihandle* s) { return send(s, Sci::SCI_GETCURRENTPOS); }
};

// Typing with every kind of completion off: no list may open and take a key.
class NoCompletion : public Typing
{
protected:
    void SetUp() override
    {
        Typing::SetUp();
        settings.enableparser = settings.enablekeywordcomplete = settings.enableincludecomplete =
            "OFF";
        settings.parsertrigger = 0;
    }
};

} // namespace editor
