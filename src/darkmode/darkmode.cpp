/*
 * Turns the whole application dark at start-up and recolours single list and combo controls later.
 * Components go through applyComboTheme, which picks a theme name from the settings;
 * setWindowTheme then tells the observer and puts the matching palette on the control's widget.
 * The application palette and the dark control theme share one set of colours, so a themed combo
 * matches the window around it.
 */
#include "darkmode/darkmode.h"

#include "global.h"
#include "toolkit/iup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <utility>

namespace {

// GUI thread only (see the header).
WindowThemeObserver themeObserver;

QPalette darkPalette()
{
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xdc, 0xdc, 0xdc);
    const QColor disabled(0x7f, 0x7f, 0x7f), highlight(0x2f, 0x65, 0xca);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x3c));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(0x5a, 0x9b, 0xf0));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes the active, inactive and disabled groups alike, so these
    // greyed entries must come after the plain ones above or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return p;
}

QPalette lightPalette()
{
    // Taken from the style, not from the application, whose own palette is dark once setupDarkMode
    // has run.
    if (QStyle* style = QApplication::style()) return style->standardPalette();
    return QPalette();
}

} // namespace

bool setupDarkMode()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return false;
    // The fusion style draws every part from the palette, so scroll bars,
    // menus and drop-down lists turn dark with it.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) app->setStyle(fusion);
    // Set after the style, so that these colours hold whatever palette the style brings.
    app->setPalette(darkPalette());
    app->setStyleSheet("QToolTip { color: #dcdcdc; background-color: #3c3c3c; "
                       "border: 1px solid #5a5a5a; }");
    return true;
}

void setWindowTheme(iup::Ihandle* control, std::string_view theme)
{
    // Told before the widget is looked up, so a control without a widget is still reported.
    if (themeObserver) themeObserver(control, theme);
    QWidget* w = iup::widgetOf(control);
    if (!w) return;
    const QPalette palette = theme == darkComboTheme ? darkPalette() : lightPalette();
    w->setPalette(palette);
    // The drop-down list is a view in its own popup, so it is given the palette separately.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        if (combo->view()) combo->view()->setPalette(palette);
}

void applyComboTheme(iup::Ihandle* control)
{
    if (!darkModeUsable) return;
    setWindowTheme(control, isOn(settings.DarkMode) ? darkComboTheme : lightComboTheme);
}

WindowThemeObserver setWindowThemeObserver(WindowThemeObserver observer)
{
    return std::exchange(themeObserver, std::move(observer));
}
