// The real main window with its two document containers, a temporary folder
// and scripted answers for every box and file dialog; for the document tests.
#pragma once

#include "IDE.h"
#include "actionManager.h"
#include "global.h"
#include "layout.h"
#include "layouts/tabDocument.h"
#include "main.h"
#include "project.h"
#include "scintilla.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <QTest>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace docs {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const fs::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Records what was shown. Message boxes take the queued buttons (then
// `button`), file dialogs the queued names with their filter (then cancel),
// menus are dismissed unless `menuItem` picks an item by its title.
struct Answers
{
    struct File
    {
        std::string path;
        int filter = 3;
    };
    std::vector<iup::PopupRequest> shown;
    std::deque<int> buttons;
    int button = 1;
    std::deque<File> files;
    std::string menuItem;
    // The titles of each menu shown, "-" for a separator.
    std::vector<std::vector<std::string>> menus;
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        if (r.kind == iup::PopupKind::Message) {
            a.button = button;
            if (!buttons.empty()) a.button = buttons.front(), buttons.pop_front();
        } else if (r.kind == iup::PopupKind::File && !files.empty()) {
            a.files = {files.front().path};
            a.filterUsed = files.front().filter;
            files.pop_front();
        } else if (r.kind == iup::PopupKind::Menu) {
            menus.emplace_back();
            for (int i = 0; i < iup::GetChildCount(r.element); ++i) {
                iup::Ihandle* item = iup::GetChild(r.element, i);
                const bool separator = iup::GetClassName(item) == "separator";
                menus.back().push_back(separator ? "-" : iup::GetAttribute(item, "TITLE"));
                if (!menuItem.empty() && !separator && iup::GetAttribute(item, "TITLE") == menuItem)
                    a.item = item;
            }
        }
        return a;
    }};
    int count(iup::PopupKind kind) const
    {
        int n = 0;
        for (auto& r : shown)
            n += r.kind == kind;
        return n;
    }
};

class Window : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        iup::Open();
        iup::ScintillaOpen();
        initGlobalDefaults();
    }

    void SetUp() override
    {
        settings = Settings();
        documentViewStates.clear();
        documentSplitVerticalSavedValue = documentSplitHorizontalSavedValue = 500;
        build();
    }
    void TearDown() override
    {
        {
            Answers quiet; // nothing asks while the window goes
            quiet.button = 2;
            layout::destroyLayout();
            iup::Destroy(mainDialog);
            mainDialog = nullptr;
            iup::Flush();
        }
        projectTable.clear();
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_directory()) fs::permissions(e, fs::perms::owner_all, fs::perm_options::add);
    }

    void build()
    {
        mainDialog = iup::Dialog();
        iup::SetHandle("KESTRUNE_MAIN_DIALOG", mainDialog);
        layout::createLayout();
        iup::SetAttribute(mainDialog, "RASTERSIZE", "1000x700");
        iup::Show(mainDialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(mainDialog)));
        iup::Flush();
    }

    // A file in the test's folder with the given bytes; its full path.
    std::string file(const std::string& name, std::string_view bytes = "module m;\n")
    {
        fs::path p = root / name;
        fs::create_directories(p.parent_path());
        writeBytes(p, bytes);
        return p.string();
    }

    static CScintilla* doc(const std::string& path)
    {
        auto it = openDocuments.find(documentKey(path));
        return it == openDocuments.end() ? nullptr : it->second.get();
    }
    static iup::Ihandle* sci(const std::string& path) { return doc(path)->getIupScintilla(); }
    static std::intptr_t send(iup::Ihandle* ih, unsigned msg, std::uintptr_t w = 0,
                              std::intptr_t l = 0)
    {
        return iup::ScintillaSendMessage(ih, msg, w, l);
    }
    // Inserts at the start as an edit of the user would (the save point is left).
    static void edit(const std::string& path, const std::string& text)
    {
        iup::SetAttributeId(sci(path), "INSERT", 0, text);
        iup::Flush();
    }
    static std::vector<std::string> titles(iup::Ihandle* tabs)
    {
        std::vector<std::string> out;
        for (int i = 0; i < iup::GetChildCount(tabs); ++i)
            out.push_back(iup::GetAttributeId(tabs, "TABTITLE", i));
        return out;
    }

    TempDir tmp;
    fs::path root = tmp.path;
};

} // namespace docs
