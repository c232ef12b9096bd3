// Dark mode: a dark palette and style for the whole application, chosen at
// start-up, and the per-control theme that lists and combo boxes take.
//
// Threads: GUI thread only. The observer below is process-wide, owned by the
// GUI thread (tests install it).
#pragma once

#include <functional>
#include <string_view>

namespace iup {
class Ihandle;
}

// Gives the application the dark style. Start-up calls it once, before the
// main window is shown, when `DarkMode` is "ON", and stores the result in
// `darkModeUsable`. False (and nothing changed) without a running application.
bool setupDarkMode();

// The theme names of the combo theme: dark and light.
inline constexpr const char* darkComboTheme = "DarkMode_CFD";
inline constexpr const char* lightComboTheme = "CFD";

// Gives one list or combo box the dark ("DarkMode_CFD") or light (any other
// name) palette, its drop-down list included. Callers make it only while
// `darkModeUsable` is true.
void setWindowTheme(iup::Ihandle* control, std::string_view theme);

// What components call: when `darkModeUsable` is true, each control gets the
// dark theme while `DarkMode` is "ON" now, else the light one; when it is
// false, nothing at all happens.
void applyComboTheme(iup::Ihandle* control);

// Seen by every setWindowTheme call (tests count the calls of components).
// Returns the previous observer; an empty one removes it.
using WindowThemeObserver = std::function<void(iup::Ihandle*, std::string_view)>;
WindowThemeObserver setWindowThemeObserver(WindowThemeObserver observer);
