// The window with the completion timer and engine set up as at start-up, and the
// keys and looks the completion tests share.
#pragma once

#include "documents_fixture.h"

#include "completionEditor.h"
#include "platform/workers.h"

#include <Qsci/qsciscintillabase.h>

#include <chrono>
#include <functional>

namespace completion {

class Window : public docs::Window
{
protected:
    using Sci = QsciScintillaBase;

    void SetUp() override
    {
        docs::Window::SetUp();
        settings.enableparser = "ON";
        settings.parsertrigger = 1;
        timer = iup::Timer();
        iup::SetAttributes(timer, "TIME=10,RUN=NO");
        iup::SetCallback(timer, "ACTION_CB", completionTimer_ACTION_CB);
        setCompletionTimer(timer);
        callTipStack.clear();
        callTipContext().clear();
    }
    void TearDown() override
    {
        // Whatever is still computing ends before the window and the trees go.
        showListThread().reset();
        callTipThread().reset();
        releaseCompletionWorker();
        platform::joinWorkers();
        setCompletionTimer(nullptr);
        iup::Destroy(timer);
        docs::Window::TearDown();
    }

    static void type(iup::Ihandle* s, const std::string& keys)
    {
        QTest::keyClicks(iup::widgetOf(s), QString::fromStdString(keys));
        iup::Flush();
    }
    // Typed one key at a time, each key's worker collected before the next, as a person
    // types when the list or tip comes up in time.
    void typeSlowly(iup::Ihandle* s, const std::string& keys)
    {
        for (char c : keys) {
            type(s, std::string(1, c));
            ASSERT_TRUE(waitFor([&] { return collected(); }));
        }
    }
    static bool waitFor(const std::function<bool()>& done, int ms = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QTest::qWait(5);
        }
        return true;
    }
    static bool listOpen(iup::Ihandle* s) { return send(s, Sci::SCI_AUTOCACTIVE) != 0; }
    static bool tipOpen(iup::Ihandle* s) { return send(s, Sci::SCI_CALLTIPACTIVE) != 0; }
    // Whether the open list holds the entry (Scintilla selects it only when it does; told to
    // prefer the same letter case, so "File" is told from "FILE").
    static bool listHas(iup::Ihandle* s, const std::string& entry)
    {
        const auto behaviour = send(s, Sci::SCI_AUTOCGETCASEINSENSITIVEBEHAVIOUR);
        send(s, Sci::SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR,
             Sci::SC_CASEINSENSITIVEBEHAVIOUR_RESPECTCASE);
        send(s, Sci::SCI_AUTOCSELECT, 0, reinterpret_cast<std::intptr_t>(entry.c_str()));
        send(s, Sci::SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR, static_cast<std::uintptr_t>(behaviour));
        char text[256] = {};
        send(s, Sci::SCI_AUTOCGETCURRENTTEXT, 0, reinterpret_cast<std::intptr_t>(text));
        return std::string(text).starts_with(entry);
    }
    bool collected() const
    {
        return !showListThread() && !callTipThread() && iup::GetAttribute(timer, "RUN") == "NO";
    }

    iup::Ihandle* timer = nullptr;
};

} // namespace completion
