// Shared set-up for the toolkit tests: an open toolkit and a shown dialog.
#pragma once

#include "toolkit/element.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

class ToolkitTest : public ::testing::Test
{
protected:
    void SetUp() override { iup::Open(); }
    void TearDown() override
    {
        iup::setPopupResponder({});
        for (iup::Ihandle* d : dialogs_)
            iup::Destroy(d);
        iup::Flush();
    }
    // A dialog around child, shown and exposed, destroyed after the test.
    iup::Ihandle* showDialog(iup::Ihandle* child, const char* size = "400x300")
    {
        iup::Ihandle* d = iup::Dialog(child);
        iup::SetAttribute(d, "RASTERSIZE", size);
        iup::ShowXY(d, iup::CENTER, iup::CENTER);
        QWidget* w = iup::widgetOf(d);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        dialogs_.push_back(d);
        return d;
    }
    // Runs the main loop with a watchdog: fails instead of hanging.
    bool runMainLoop(int ms = 5000)
    {
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            iup::ExitLoop();
        });
        guard.start(ms);
        iup::MainLoop();
        return !timedOut;
    }

private:
    std::vector<iup::Ihandle*> dialogs_;
};
