/*
 * Checks that the theme applied to a drop-down list follows the dark mode setting, and that no
 * theme call is made while dark mode is marked unusable. The fixture installs an observer that
 * records the window theme calls, so a test can compare the theme names with the palette the
 * widget ends up with. The settings and darkModeUsable are globals, so the fixture resets them
 * both before and after a test.
 */
#include "darkmode/darkmode.h"

#include "global.h"
#include "toolkit/iup.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Base and Text must fall on opposite sides of 128, so a palette with just one of them switched
// does not count as dark.
bool isDark(const QPalette& p)
{
    return p.color(QPalette::Base).lightness() < 128 && p.color(QPalette::Text).lightness() > 128;
}

class DarkMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        iup::Open();
        resetSettings();
        darkModeUsable = false;
        setWindowThemeObserver([this](iup::Ihandle* ih, std::string_view theme) {
            calls.emplace_back(ih, std::string(theme));
        });
    }
    void TearDown() override
    {
        // The observer captures this, so it has to be removed before the fixture object is
        // destroyed.
        setWindowThemeObserver(nullptr);
        darkModeUsable = false;
        resetSettings();
    }
    std::vector<std::pair<iup::Ihandle*, std::string>> calls;
};

TEST_F(DarkMode, NotUsableMeansNoThemeCallWhateverTheSetting)
{
    iup::Ihandle* list = iup::List();
    iup::SetAttribute(list, "DROPDOWN", "YES");
    iup::Map(iup::Dialog(list));
    for (const char* value : {"ON", "OFF"}) {
        settings.DarkMode = value;
        applyComboTheme(list);
    }
    EXPECT_TRUE(calls.empty());
    iup::Destroy(iup::GetDialog(list));
}

TEST_F(DarkMode, SetUpAtStartAndFollowingTheCurrentSetting)
{
    settings.DarkMode = "ON";
    darkModeUsable = setupDarkMode();
    ASSERT_TRUE(darkModeUsable);
    EXPECT_TRUE(isDark(QApplication::palette()));

    iup::Ihandle* list = iup::List();
    iup::SetAttribute(list, "DROPDOWN", "YES");
    iup::Ihandle* dlg = iup::Dialog(list);
    iup::Map(dlg);
    applyComboTheme(list);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(list, std::string("DarkMode_CFD")));
    EXPECT_TRUE(isDark(iup::widgetOf(list)->palette()));

    // turned off later (preferences): the next apply gives the light theme
    settings.DarkMode = "OFF";
    applyComboTheme(list);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].second, "CFD");
    EXPECT_FALSE(isDark(iup::widgetOf(list)->palette()));
    iup::Destroy(dlg);
}

} // namespace
