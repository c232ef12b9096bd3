/*
 * Limits window sizes, window positions and font sizes to what the screens offer. The overloads
 * without a screen list build a new one with areas() on each call and hand it to the overload that
 * does the arithmetic, so no geometry is kept between calls. The one-argument holds() and
 * primaryDpi() ask Qt directly instead.
 */
#include "toolkit/screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>

namespace iup::screens {

namespace {

// Squared distance from p to the rectangle (0 inside).
long long distance2(const QRect& r, QPoint p)
{
    const long long dx = p.x() < r.left()    ? r.left() - p.x()
                         : p.x() > r.right() ? p.x() - r.right()
                                             : 0;
    const long long dy = p.y() < r.top()      ? r.top() - p.y()
                         : p.y() > r.bottom() ? p.y() - r.bottom()
                                              : 0;
    return dx * dx + dy * dy;
}

// Keeps at least `visible` pixels of [v, v + len) within [lo, lo + room);
// with `fromStart` the start itself stays in the room (a title bar).
int fitAlong(int v, int len, int lo, int room, bool fromStart)
{
    // For len 300 in a room of 1920 from 0, visible is 64 and the start may run from -236 to 1856;
    // with fromStart the lower end is 0.
    const int visible = std::min({len, kVisible, room});
    const long long hi = static_cast<long long>(lo) + room - visible;
    const long long low = fromStart ? lo : static_cast<long long>(lo) - (len - visible);
    return static_cast<int>(std::clamp<long long>(v, std::min(low, hi), hi));
}

double primaryDpi()
{
    QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

} // namespace

std::vector<QRect> areas()
{
    std::vector<QRect> r;
    // Without a GUI application the list stays empty and the fallback below applies.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (QScreen* s : QGuiApplication::screens())
            if (s && !s->availableGeometry().isEmpty()) r.push_back(s->availableGeometry());
    if (r.empty()) r.emplace_back(0, 0, 640, 480);
    return r;
}

bool holds(const std::vector<QRect>& screens, QPoint point)
{
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QRect& r) { return r.contains(point); });
}

bool holds(QPoint point)
{
    // The engine asks the screens' whole geometry, panels included.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::screenAt(point) != nullptr;
}

QSize fitSize(const std::vector<QRect>& screens, QSize want)
{
    // The maxima are independent: 1920x1080 beside 1080x1920 allows 1920x1920. An empty list turns
    // positive sides into 0.
    int w = 0, h = 0;
    for (const QRect& r : screens) {
        w = std::max(w, r.width());
        h = std::max(h, r.height());
    }
    return {want.width() > 0 ? std::min(want.width(), w) : want.width(),
            want.height() > 0 ? std::min(want.height(), h) : want.height()};
}

QSize fitSize(QSize want)
{
    return fitSize(areas(), want);
}

QPoint fitPosition(const std::vector<QRect>& screens, QPoint topLeft, QSize size)
{
    if (screens.empty()) return topLeft;
    const QRect* best = &screens.front();
    long long bestDistance = LLONG_MAX;
    // The strict comparison lets the earlier screen win a tie.
    for (const QRect& r : screens)
        if (const long long d = distance2(r, topLeft); d < bestDistance) {
            best = &r;
            bestDistance = d;
        }
    // A negative side counts as 0. Only the vertical axis pins the start, so a window may hang off
    // the left edge but not the top.
    return {fitAlong(topLeft.x(), std::max(size.width(), 0), best->x(), best->width(), false),
            fitAlong(topLeft.y(), std::max(size.height(), 0), best->y(), best->height(), true)};
}

QPoint fitPosition(QPoint topLeft, QSize size)
{
    return fitPosition(areas(), topLeft, size);
}

int fontPixelLimit(const std::vector<QRect>& screens)
{
    int h = 0;
    for (const QRect& r : screens)
        h = std::max(h, r.height());
    // The floor of 8 pixels also covers an empty list.
    return std::max(h / kFontShare, 8);
}

int fontPixelLimit()
{
    return fontPixelLimit(areas());
}

int fitFontPoints(int points)
{
    // A point is 1/72 inch: 135 pixels at 96 dpi give 101.25, cut to 101. The minimum of 1 keeps
    // the clamp's bounds in order.
    const int limit = std::max(1, static_cast<int>(fontPixelLimit() * 72.0 / primaryDpi()));
    return std::clamp(points, 1, limit);
}

int fitFontPixels(int pixels)
{
    return std::clamp(pixels, 1, fontPixelLimit());
}

} // namespace iup::screens
