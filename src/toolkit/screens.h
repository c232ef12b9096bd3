// What the screens can hold.
//
// Sizes and positions that come from files (a font size, a window size, a
// dialog's or a menu's place) are limited here before they reach a widget:
// Qt and the editor engine take for granted that a point lies on a screen,
// and the engine reads the geometry of the screen under its caret without
// asking whether there is one.
//
// The limits: a window is at most the size of the largest screen's free area
// and is moved onto the screen nearest to where it was asked for, so far that
// its top edge and kVisible pixels each way (all of it when smaller) lie on
// that screen; a font's
// line is at most an eighth of the tallest screen's height (kFontShare), and
// at least one point. The functions that take a list of screens are pure, for
// tests; the others use the screens of the running display (GUI thread).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace iup::screens {

inline constexpr int kFontShare = 8; // a line may take an eighth of a screen
inline constexpr int kVisible = 64;  // pixels of a window kept on its screen

// The free area (without panels) of every screen; one 640x480 area when the
// display reports none.
std::vector<QRect> areas();

// The point lies on a screen (the engine's test, also on a display whose
// screens have gaps).
bool holds(const std::vector<QRect>& screens, QPoint point);
bool holds(QPoint point);

// want, limited side by side to the largest screen (non-positive sides stay).
QSize fitSize(const std::vector<QRect>& screens, QSize want);
QSize fitSize(QSize want);

// The top-left corner of a window of the given size, moved as little as
// possible to keep it on the screen nearest to topLeft (see above).
QPoint fitPosition(const std::vector<QRect>& screens, QPoint topLeft, QSize size);
QPoint fitPosition(QPoint topLeft, QSize size);

// The largest line height in pixels that a font may take.
int fontPixelLimit(const std::vector<QRect>& screens);
int fontPixelLimit();
// A font size in points (as the settings give it), limited to 1 .. the
// points that fontPixelLimit() makes at the primary screen's resolution.
int fitFontPoints(int points);
int fitFontPixels(int pixels);

} // namespace iup::screens
