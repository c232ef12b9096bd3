// Labels, buttons, toggles, texts, lists and separators.
#include "onOff.h"
#include "toolkit/internal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QToolButton>

namespace iup {

namespace {

// Turns a null attribute value into an empty string, so setters can pass their value straight in
// without a check of their own. The bytes are read as UTF-8.
QString qs(const char* v)
{
    return QString::fromUtf8(v ? v : "");
}

// Base of the control classes here. It takes no children and inherits the shared widget
// attributes, so a subclass registers just what is its own or what it must treat differently, as
// TextClass and ListClass do with EXPAND.
class ControlClass : public ElementClass
{
public:
    explicit ControlClass(std::string name) : ElementClass(std::move(name), ChildPolicy::None)
    {
        inherit(commonWidgetClass());
    }
    bool isContainer() const override { return false; }
};

// ---- label ------------------------------------------------------------------------
class LabelClass : public ControlClass
{
public:
    LabelClass() : ControlClass("label")
    {
        attr("TITLE", {[](Ihandle* ih, const char* v, int) { label(ih)->setText(qs(v)); }});
        // A QLabel shows either a text or a pixmap, and setting one drops the other. That is why a
        // null IMAGE has to put the stored TITLE back by hand; without it the label would stay
        // blank.
        attr("IMAGE", {[](Ihandle* ih, const char* v, int) {
                 if (v) {
                     label(ih)->setPixmap(pixmapForName(v));
                 } else {
                     label(ih)->setText(
                         qs(ih->stored("TITLE") ? ih->stored("TITLE")->c_str() : ""));
                 }
             }});
        // The size policy stretches the line along its length and keeps it fixed across. A value
        // other than the two names leaves the frame and the policy as they were.
        attr("SEPARATOR", {[](Ihandle* ih, const char* v, int) {
                 std::string_view s = v ? v : "";
                 auto* l = label(ih);
                 if (s == "HORIZONTAL") {
                     l->setFrameShape(QFrame::HLine);
                     l->setFrameShadow(QFrame::Sunken);
                     l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                 } else if (s == "VERTICAL") {
                     l->setFrameShape(QFrame::VLine);
                     l->setFrameShadow(QFrame::Sunken);
                     l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
                 }
             }});
        // The value is "horizontal:vertical", and the vertical half may be missing. "ARIGHT" has
        // no colon, so h is the whole string and vv becomes ACENTER: right, centred vertically.
        // "ACENTER:ATOP" gives centred horizontally, at the top. An unknown word falls to left or
        // to the vertical centre.
        attr("ALIGNMENT", {[](Ihandle* ih, const char* v, int) {
                 std::string s = v ? v : "ALEFT:ACENTER";
                 Qt::Alignment a;
                 auto colon = s.find(':');
                 std::string h = s.substr(0, colon);
                 std::string vv = colon == std::string::npos ? "ACENTER" : s.substr(colon + 1);
                 a |= h == "ARIGHT"    ? Qt::AlignRight
                      : h == "ACENTER" ? Qt::AlignHCenter
                                       : Qt::AlignLeft;
                 a |= vv == "ATOP"      ? Qt::AlignTop
                      : vv == "ABOTTOM" ? Qt::AlignBottom
                                        : Qt::AlignVCenter;
                 label(ih)->setAlignment(a);
             }});
        attr("WORDWRAP",
             {[](Ihandle* ih, const char* v, int) { label(ih)->setWordWrap(v && isYes(v)); }});
        attr("ELLIPSIS", {});
    }
    static QLabel* label(Ihandle* ih) { return static_cast<QLabel*>(ih->widget()); }
    void create(Ihandle* ih) override
    {
        auto* l = new QLabel;
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        bindNative(ih, l);
        // Has to follow bindNative, since attribute setters reach the widget through the handle.
        SetAttribute(ih, "EXPAND", nullptr);
    }
};

// ---- buttons ------------------------------------------------------------------------
class ButtonClass : public ControlClass
{
public:
    ButtonClass() : ControlClass("button")
    {
        attr("TITLE", {[](Ihandle* ih, const char* v, int) { button(ih)->setText(qs(v)); }});
        // A null value or an image that cannot be found gives a null pixmap, which clears the
        // icon. Otherwise the icon size is set to the pixmap's own size, as Qt would shrink a
        // larger image to the style's default icon size.
        attr("IMAGE", {[](Ihandle* ih, const char* v, int) {
                 auto pm = v ? pixmapForName(v) : QPixmap();
                 button(ih)->setIcon(QIcon(pm));
                 if (!pm.isNull()) button(ih)->setIconSize(pm.size());
             }});
        attr("FLAT", {[](Ihandle* ih, const char* v, int) { button(ih)->setFlat(v && isYes(v)); }});
        attr("PADDING", {});
        attr("IMPRESS", {});
    }
    static QPushButton* button(Ihandle* ih) { return static_cast<QPushButton*>(ih->widget()); }
    void create(Ihandle* ih) override
    {
        auto* b = new QPushButton;
        // Inside a dialog Qt makes push buttons auto-default, so that Enter presses the focused
        // one. Turned off, the button does not take Enter that way.
        b->setAutoDefault(false);
        bindNative(ih, b);
        // The button is also the context object, so the connection ends with it. The lambda holds
        // a bare handle, hence the IsAlive test before it is used.
        QObject::connect(b, &QPushButton::clicked, b, [ih] {
            if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "ACTION", ih);
        });
    }
};

// Builds the whole style sheet anew from the attributes held by the handle, so callers replace the
// old sheet and never add to it. Among rules of equal weight the later one wins: with FGCOLOR red
// and FORECOLOR blue both colour rules are written, and the text is blue. A colour that does not
// parse adds no rule.
QString toolStyle(Ihandle* ih)
{
    QString s;
    // A flat button paints no background of its own: a colour set on the
    // button itself (a menu bar's open item) must be drawn.
    if (auto v = ih->stored("BGCOLOR"))
        if (auto c = parseColor(*v)) s += QString("QToolButton { background: %1; }").arg(c->name());
    if (auto v = ih->stored("FGCOLOR"))
        if (auto c = parseColor(*v)) s += QString("QToolButton { color: %1; }").arg(c->name());
    // A flat button with neither title nor image is a swatch of its FGCOLOR.
    const std::string* title = ih->stored("TITLE");
    // A title of spaces counts as none, as find_first_not_of gives npos for "" and for "  " alike.
    // A stored IMAGE rules the swatch out, whether or not it can be loaded.
    if ((!title || title->find_first_not_of(' ') == std::string::npos) && !ih->stored("IMAGE"))
        if (auto v = ih->stored("FGCOLOR"))
            if (auto c = parseColor(*v)) {
                // Returning here leaves out the hover, pressed and disabled rules, so the swatch
                // keeps its colour in those states. A BGCOLOR rule may already be in s, but this
                // background comes later and wins.
                return s + QString("QToolButton { background: %1; border: 1px solid gray; }")
                               .arg(c->name());
            }
    if (auto c = parseColor(GetAttribute(ih, "HLCOLOR")))
        s += QString("QToolButton:hover { background: %1; }").arg(c->name());
    if (auto c = parseColor(GetAttribute(ih, "PSCOLOR")))
        s += QString("QToolButton:pressed { background: %1; }").arg(c->name());
    if (auto c = parseColor(GetAttribute(ih, "FORECOLOR")))
        s += QString("QToolButton { color: %1; }").arg(c->name());
    // A text colour set above is the active one: inactive, the text is grey.
    std::optional<QColor> text = parseColor(GetAttribute(ih, "FORECOLOR"));
    // FGCOLOR counts only when FORECOLOR gives no colour, the same precedence that the rule order
    // above gives the active text.
    if (!text)
        if (auto v = ih->stored("FGCOLOR")) text = parseColor(*v);
    // The disabled colour is worked out from the text colour and the background behind it: BGCOLOR
    // if it parses, else the application palette's button colour. With no text colour set there is
    // no rule, and the disabled look is left to the style.
    if (text) {
        auto v = ih->stored("BGCOLOR");
        const std::optional<QColor> back = v ? parseColor(*v) : std::nullopt;
        const QColor off = detail::inactiveText(
            *text, back.value_or(QApplication::palette().color(QPalette::Button)));
        s += QString("QToolButton:disabled { color: %1; }").arg(off.name());
    }
    // A check-box toggle shows its state in the box, not as a pressed button.
    if (ih->cls.name() == "flattoggle" && !ih->stored("IMAGE"))
        s += "QToolButton:checked { background: transparent; border: none; }";
    return s;
}

// The check box of a flat toggle: the style's indicator, off and on.
QIcon checkIcon(QWidget* w)
{
    QStyle* style = w->style();
    const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
    QIcon icon;
    // Draws the indicator twice, once per state, and files each pixmap under the matching QIcon
    // state. The tool button then swaps the pictures by itself when it is checked or unchecked,
    // with no code run on the change.
    for (bool on : {false, true}) {
        QPixmap pm(side, side);
        // A new QPixmap has undefined contents, and the indicator need not cover the whole square,
        // so it is cleared first.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QStyleOptionButton option;
        option.rect = QRect(0, 0, side, side);
        option.palette = w->palette();
        option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, w);
        icon.addPixmap(pm, QIcon::Normal, on ? QIcon::On : QIcon::Off);
    }
    return icon;
}

// Flat buttons and flat toggles.
class FlatClass : public ControlClass
{
public:
    // One class serves two registered names. The toggle flag decides whether the button starts
    // checkable and which form of FLAT_ACTION it fires. The setters for title, image and colours
    // ignore the value passed in and read the handle's stored ones, so they depend on the new
    // value being stored before the setter runs.
    FlatClass(std::string name, bool toggle) : ControlClass(std::move(name)), toggle_(toggle)
    {
        attr("TITLE", {[](Ihandle* ih, const char*, int) { look(ih); }});
        attr("IMAGE", {[](Ihandle* ih, const char*, int) { look(ih); }});
        attr("IMAGEPOSITION", {[](Ihandle* ih, const char*, int) { look(ih); }});
        auto style = [](Ihandle* ih, const char*, int) { tool(ih)->setStyleSheet(toolStyle(ih)); };
        attr("HLCOLOR", {style});
        attr("PSCOLOR", {style});
        attr("FORECOLOR", {style});
        auto colors = [](Ihandle* ih, const char*, int) {
            // the style sheet first: dropping it gives back the palette it saw
            tool(ih)->setStyleSheet(toolStyle(ih));
            detail::applyColors(ih);
        };
        attr("BGCOLOR", {colors, nullptr, AttrInherit});
        attr("FGCOLOR", {colors, nullptr, AttrInherit});
        attr("TOGGLE",
             {[](Ihandle* ih, const char* v, int) { tool(ih)->setCheckable(v && isYes(v)); }});
        // Qt ignores setChecked on a button that is not checkable, so a YES makes it checkable
        // first, even on a plain flat button. Reading gives no value while the button is not
        // checkable. Setting the state emits no clicked signal, so FLAT_ACTION does not fire from
        // here.
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           auto* t = tool(ih);
                           if (v && isYes(v)) t->setCheckable(true);
                           t->setChecked(v && isYes(v));
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           auto* t = tool(ih);
                           if (!t->isCheckable()) return std::nullopt;
                           return onOff(t->isChecked());
                       }});
        attr("PADDING", {});
        // Auto-raise is the opposite of a border: with it on, the frame shows only under the
        // mouse. BORDER=YES therefore turns it off, and null or NO turns it on.
        attr("BORDER",
             {[](Ihandle* ih, const char* v, int) { tool(ih)->setAutoRaise(!(v && isYes(v))); }});
        attr("ALIGNMENT", {});
        attr("SPACING", {});
    }
    static QToolButton* tool(Ihandle* ih) { return static_cast<QToolButton*>(ih->widget()); }
    // Decides text, icon and layout together, because they depend on one another. A flat toggle
    // with a title but no usable image gets a check box; image and title are shown together; an
    // image alone is icon only; what remains is text only. Setters call it after any change to one
    // of these attributes.
    static void look(Ihandle* ih)
    {
        auto* t = tool(ih);
        auto title = ih->stored("TITLE");
        auto image = ih->stored("IMAGE");
        t->setText(qs(title ? title->c_str() : nullptr));
        QPixmap pm = image ? pixmapForName(*image) : QPixmap();
        t->setIcon(QIcon(pm));
        if (!pm.isNull()) t->setIconSize(pm.size());
        bool hasTitle = title && !title->empty();
        if (pm.isNull() && hasTitle && ih->cls.name() == "flattoggle") {
            // A titled flat toggle without an image shows a check box.
            t->setIcon(checkIcon(t));
            t->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // The sheet depends on the title too. A toggle given FGCOLOR before its TITLE was
            // styled as a swatch, and this rebuild takes that away now that there is text.
            t->setStyleSheet(toolStyle(ih));
            return;
        }
        if (!pm.isNull() && hasTitle) {
            std::string pos = GetAttribute(ih, "IMAGEPOSITION");
            t->setToolButtonStyle(pos == "TOP" || pos == "BOTTOM" ? Qt::ToolButtonTextUnderIcon
                                                                  : Qt::ToolButtonTextBesideIcon);
        } else if (!pm.isNull()) {
            t->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            t->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    void create(Ihandle* ih) override
    {
        auto* t = new QToolButton;
        t->setAutoRaise(true);
        t->setCheckable(toggle_);
        // A QToolButton takes focus by Tab only, by default. StrongFocus lets a click focus it as
        // well, as with a push button.
        t->setFocusPolicy(Qt::StrongFocus);
        bindNative(ih, t);
        // Copied to a local so that the lambda holds the flag itself and not a pointer to the
        // class object.
        bool toggle = toggle_;
        // Qt emits clicked after the state has changed, so checked is the new state: clicking an
        // unchecked flat toggle reports 1. Flat buttons fire FLAT_ACTION without a state argument.
        QObject::connect(t, &QToolButton::clicked, t, [ih, toggle](bool checked) {
            if (!IsAlive(ih)) return;
            if (toggle) {
                fire<int(Ihandle*, int)>(ih, "FLAT_ACTION", ih, checked ? 1 : 0);
            } else {
                fire<int(Ihandle*)>(ih, "FLAT_ACTION", ih);
            }
        });
    }

private:
    bool toggle_;
};

// ---- toggle ----------------------------------------------------------------------------
// A check box that an image toggle takes whole as its button, the image
// included, as it has no box to click.
class ToggleBox : public QCheckBox
{
public:
    // Written by ToggleClass::showImage and read by hitButton. It has to change together with the
    // style sheet that hides the indicator, or the clickable area would not match what is drawn.
    bool imageOnly = false;

protected:
    bool hitButton(const QPoint& pos) const override
    {
        return imageOnly ? rect().contains(pos) : QCheckBox::hitButton(pos);
    }
};

// A check box with the states ON, OFF and NOTDEF, which can also be shown as a picture. The
// setters for IMAGE, IMPRESS and VALUE and the state signal all end in showImage, so the picture
// is worked out in one place.
class ToggleClass : public ControlClass
{
public:
    ToggleClass() : ControlClass("toggle")
    {
        attr("TITLE", {[](Ihandle* ih, const char* v, int) { box(ih)->setText(qs(v)); }});
        attr("IMAGE", {[](Ihandle* ih, const char*, int) { showImage(ih); }});
        attr("IMPRESS", {[](Ihandle* ih, const char*, int) { showImage(ih); }});
        attr("3STATE",
             {[](Ihandle* ih, const char* v, int) { box(ih)->setTristate(v && isYes(v)); }});
        // NOTDEF selects the partial state, TOGGLE flips the present one, and other values go
        // through isYes. A null value means OFF. Reading uses the same words, with NOTDEF for the
        // partial state.
        attr("VALUE",
             {[](Ihandle* ih, const char* v, int) {
                  std::string s = v ? v : "OFF";
                  auto* b = box(ih);
                  if (s == "NOTDEF") {
                      b->setCheckState(Qt::PartiallyChecked);
                  } else if (s == "TOGGLE") {
                      b->setChecked(!b->isChecked());
                  } else {
                      b->setChecked(isYes(s));
                  }
                  // Called directly because stateChanged is not emitted when the new state equals
                  // the old one. On a real change showImage runs twice, which does no harm as it
                  // only sets the look from the current state.
                  showImage(ih);
              },
              [](Ihandle* ih, int) -> std::optional<std::string> {
                  auto st = box(ih)->checkState();
                  return st == Qt::Checked ? "ON" : st == Qt::PartiallyChecked ? "NOTDEF" : "OFF";
              }});
    }
    static QCheckBox* box(Ihandle* ih) { return static_cast<QCheckBox*>(ih->widget()); }
    // An image toggle shows its state by its image, IMAGE when off and IMPRESS
    // (when set) when on, without a check box beside it.
    static void showImage(Ihandle* ih)
    {
        auto* b = box(ih);
        const std::string* image = ih->stored("IMAGE");
        const std::string* pressed = ih->stored("IMPRESS");
        // An image that is not there leaves the check box, so that something shows.
        const bool hasImage = image && !image->empty() && !pixmapForName(*image).isNull();
        // The cast holds because create makes a ToggleBox for this class. A widget of another type
        // here would make the write invalid.
        static_cast<ToggleBox*>(b)->imageOnly = hasImage;
        // The indicator is shrunk to nothing and the spacing removed, so the picture stands alone.
        // An empty sheet gives the normal check box back when the image goes away.
        b->setStyleSheet(hasImage ? "QCheckBox { spacing: 0px; } "
                                    "QCheckBox::indicator { width: 0px; height: 0px; }"
                                  : "");
        if (!hasImage) {
            b->setIcon(QIcon());
            return;
        }
        // Only the fully checked state shows IMPRESS. The partial state keeps IMAGE, and so does a
        // checked toggle whose IMPRESS is unset or empty.
        const bool on = b->checkState() == Qt::Checked && pressed && !pressed->empty();
        const QPixmap pixmap = pixmapForName(on ? *pressed : *image);
        b->setIcon(QIcon(pixmap));
        if (!pixmap.isNull()) b->setIconSize(pixmap.size());
    }
    void create(Ihandle* ih) override
    {
        auto* b = new ToggleBox;
        bindNative(ih, b);
        // The picture is refreshed before the applyingFromCode test, so it follows changes made by
        // the program too; only the callbacks are held back for those. ACTION gets 1 for checked,
        // -1 for partial and 0 for unchecked. It may destroy the toggle, hence the second IsAlive
        // before VALUECHANGED_CB.
        QObject::connect(b, &QCheckBox::stateChanged, b, [ih](int state) {
            if (!IsAlive(ih)) return;
            showImage(ih);
            if (detail::applyingFromCode()) return;
            int v = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? -1 : 0;
            fire<int(Ihandle*, int)>(ih, "ACTION", ih, v);
            if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
        });
    }
};

// ---- text -----------------------------------------------------------------------------------
enum class TextKind { Line, Multi, Spin };

// The kind the stored attributes ask for, as against TextClass::kindOf, which tells what the
// present widget is. MULTILINE is looked at first, so with both set to YES the result is Multi.
TextKind textKind(Ihandle* ih)
{
    if (auto m = ih->stored("MULTILINE"); m && isYes(*m)) return TextKind::Multi;
    if (auto s = ih->stored("SPIN"); s && isYes(*s)) return TextKind::Spin;
    return TextKind::Line;
}

// Reads the text from whichever of the three widget types is in use; another widget, or null,
// gives an empty string.
QString textOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* s = qobject_cast<QSpinBox*>(w)) return s->text();
    return {};
}

// Position in a multi-line text from IUP's "lin,col" (1-based) or a number.
int multiPos(QPlainTextEdit* p, std::string_view v)
{
    auto comma = v.find(',');
    // Without a comma the number is taken as a plain 0-based position in the document, and text
    // that is not a number gives 0.
    if (comma == std::string_view::npos) return parseInt(v).value_or(0);
    int lin = parseInt(v.substr(0, comma)).value_or(1);
    int col = parseInt(v.substr(comma + 1)).value_or(1);
    // Lines are 1-based outside and 0-based in Qt. In "hello\nworld", "2,3" finds block 1, which
    // starts at position 6, and adds 2: position 8, before the "r". A line number below 1 means
    // the first line.
    QTextBlock b = p->document()->findBlockByNumber(std::max(0, lin - 1));
    // A line past the end gives the end of the text. characterCount includes the final paragraph
    // separator, so the last valid cursor position is one less.
    if (!b.isValid()) return static_cast<int>(p->document()->characterCount()) - 1;
    // The block length also counts its separator, so length - 1 is the end of the line. A column
    // beyond that stops there and does not run into the next line.
    return b.position() + std::clamp(col - 1, 0, b.length() - 1);
}

class TextClass : public ControlClass
{
public:
    TextClass() : ControlClass("text")
    {
        // The three kinds are different Qt widgets, so a change of kind needs a new one. Comparing
        // the wanted kind with the actual one avoids a rebuild when the attribute is set to what
        // is already in force.
        auto recreate = [this](Ihandle* ih, const char*, int) {
            if (kindOf(ih) != textKind(ih)) this->recreate(ih);
        };
        attr("MULTILINE", {recreate, nullptr, AttrCreation});
        attr("SPIN", {recreate, nullptr, AttrCreation});
        // Not stored, because the user's typing would make a stored copy stale; reads go to the
        // widget. A spin answers with its number and the other kinds with their text.
        attr("VALUE", {[](Ihandle* ih, const char* v, int) { setValue(ih, qs(v)); },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           if (auto* s = qobject_cast<QSpinBox*>(ih->widget()))
                               return std::to_string(s->value());
                           return textOf(ih->widget()).toStdString();
                       },
                       AttrNoStore});
        // The length is QString's, counted in UTF-16 units, so a character outside the basic plane
        // counts as two.
        attr("COUNT", {nullptr,
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           return std::to_string(textOf(ih->widget()).size());
                       },
                       AttrReadOnly});
        attr("LINECOUNT", {nullptr,
                           [](Ihandle* ih, int) -> std::optional<std::string> {
                               if (auto* p = qobject_cast<QPlainTextEdit*>(ih->widget()))
                                   return std::to_string(p->document()->blockCount());
                               return std::string("1");
                           },
                           AttrReadOnly});
        attr("READONLY", {[](Ihandle* ih, const char* v, int) {
                 bool ro = v && isYes(v);
                 QWidget* w = ih->widget();
                 if (auto* l = qobject_cast<QLineEdit*>(w)) l->setReadOnly(ro);
                 if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setReadOnly(ro);
                 // A read-only spin takes no typing but keeps its arrows.
                 if (auto* s = qobject_cast<QSpinBox*>(w))
                     if (auto* edit = s->findChild<QLineEdit*>()) edit->setReadOnly(ro);
             }});
        // The limit is at least 1, so "0" gives 1. A null value or text that is not a number gives
        // 32767, which is also the default of QLineEdit.
        attr("NC", {[](Ihandle* ih, const char* v, int) {
                 if (auto* l = qobject_cast<QLineEdit*>(ih->widget()))
                     l->setMaxLength(v ? std::max(1, parseInt(v).value_or(32767)) : 32767);
             }});
        attr("BORDER", {[](Ihandle* ih, const char* v, int) {
                 QWidget* w = ih->widget();
                 bool on = !(v && isNo(v));
                 if (auto* l = qobject_cast<QLineEdit*>(w)) l->setFrame(on);
                 if (auto* p = qobject_cast<QPlainTextEdit*>(w))
                     p->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
                 if (auto* s = qobject_cast<QSpinBox*>(w)) s->setFrame(on);
             }});
        attr("CUEBANNER", {[](Ihandle* ih, const char* v, int) {
                 if (auto* l = qobject_cast<QLineEdit*>(ih->widget())) l->setPlaceholderText(qs(v));
                 if (auto* p = qobject_cast<QPlainTextEdit*>(ih->widget()))
                     p->setPlaceholderText(qs(v));
             }});
        attr("PASSWORD", {[](Ihandle* ih, const char* v, int) {
                 if (auto* l = qobject_cast<QLineEdit*>(ih->widget()))
                     l->setEchoMode(v && isYes(v) ? QLineEdit::Password : QLineEdit::Normal);
             }});
        attr("FILTER", {[](Ihandle* ih, const char* v, int) {
                 if (auto* l = qobject_cast<QLineEdit*>(ih->widget())) {
                     if (v && std::string_view(v) == "NUMBER") {
                         // The line edit is made the validator's parent, so the validator is freed
                         // with it; setValidator itself takes no ownership.
                         l->setValidator(new QIntValidator(l));
                     } else {
                         l->setValidator(nullptr);
                     }
                 }
             }});
        attr("WORDWRAP", {[](Ihandle* ih, const char* v, int) {
                 if (auto* p = qobject_cast<QPlainTextEdit*>(ih->widget()))
                     p->setLineWrapMode(v && isYes(v) ? QPlainTextEdit::WidgetWidth
                                                      : QPlainTextEdit::NoWrap);
             }});
        // SELECTION and SELECTIONPOS share select and selection. The flag says whether the
        // positions are 0-based with an exclusive end, as in SELECTIONPOS, or 1-based with the end
        // included.
        attr("SELECTION", {[](Ihandle* ih, const char* v, int) { select(ih, v, false); },
                           [](Ihandle* ih, int) { return selection(ih, false); }, AttrNoStore});
        attr("SELECTIONPOS", {[](Ihandle* ih, const char* v, int) { select(ih, v, true); },
                              [](Ihandle* ih, int) { return selection(ih, true); }, AttrNoStore});
        // Inserting replaces the selected text. With nothing selected, the new text goes in at the
        // caret.
        attr("SELECTEDTEXT", {[](Ihandle* ih, const char* v, int) {
                                  QWidget* w = ih->widget();
                                  if (auto* l = qobject_cast<QLineEdit*>(w)) l->insert(qs(v));
                                  if (auto* p = qobject_cast<QPlainTextEdit*>(w))
                                      p->textCursor().insertText(qs(v));
                              },
                              [](Ihandle* ih, int) -> std::optional<std::string> {
                                  QWidget* w = ih->widget();
                                  if (auto* l = qobject_cast<QLineEdit*>(w))
                                      return l->selectedText().toStdString();
                                  if (auto* p = qobject_cast<QPlainTextEdit*>(w))
                                      return p->textCursor().selectedText().toStdString();
                                  return std::string();
                              },
                              AttrNoStore});
        attr("CARETPOS",
             {[](Ihandle* ih, const char* v, int) {
                  int pos = v ? parseInt(v).value_or(0) : 0;
                  QWidget* w = ih->widget();
                  if (auto* l = qobject_cast<QLineEdit*>(w)) l->setCursorPosition(pos);
                  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                      QTextCursor c = p->textCursor();
                      // QTextCursor does not move to a position outside the document, so the
                      // number is brought into 0 to characterCount - 1 first. QLineEdit limits the
                      // position itself.
                      c.setPosition(std::clamp(pos, 0, p->document()->characterCount() - 1));
                      // textCursor returns a copy. The caret in the widget moves only when the
                      // changed copy is set back, which is why the other cursor code here ends the
                      // same way.
                      p->setTextCursor(c);
                  }
              },
              [](Ihandle* ih, int) -> std::optional<std::string> {
                  QWidget* w = ih->widget();
                  if (auto* l = qobject_cast<QLineEdit*>(w))
                      return std::to_string(l->cursorPosition());
                  if (auto* p = qobject_cast<QPlainTextEdit*>(w))
                      return std::to_string(p->textCursor().position());
                  return std::string("0");
              },
              AttrNoStore});
        attr(
            "CARET",
            {[](Ihandle* ih, const char* v, int) {
                 // "lin,col", 1-based; a single line has only the column
                 std::string t = v ? v : "1,1";
                 QWidget* w = ih->widget();
                 if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                     QTextCursor c = p->textCursor();
                     c.setPosition(multiPos(p, t));
                     p->setTextCursor(c);
                 } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
                     // A single line uses the part after the comma, or the whole value when there
                     // is none. "1,5" and "5" both put the cursor at position 4, between the
                     // fourth and fifth characters.
                     auto comma = t.find(',');
                     int col =
                         parseInt(comma == std::string::npos ? t : t.substr(comma + 1)).value_or(1);
                     l->setCursorPosition(std::max(0, col - 1));
                 }
             },
             [](Ihandle* ih, int) -> std::optional<std::string> {
                 QWidget* w = ih->widget();
                 if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                     QTextCursor c = p->textCursor();
                     return std::to_string(c.blockNumber() + 1) + "," +
                            std::to_string(c.positionInBlock() + 1);
                 }
                 if (auto* l = qobject_cast<QLineEdit*>(w))
                     return "1," + std::to_string(l->cursorPosition() + 1);
                 return std::string("1,1");
             },
             AttrNoStore});
        attr("INSERT", {[](Ihandle* ih, const char* v, int) {
                            QWidget* w = ih->widget();
                            if (auto* l = qobject_cast<QLineEdit*>(w)) l->insert(qs(v));
                            if (auto* p = qobject_cast<QPlainTextEdit*>(w))
                                p->insertPlainText(qs(v));
                        },
                        nullptr, AttrNoStore});
        attr("APPEND", {[](Ihandle* ih, const char* v, int) {
                            QWidget* w = ih->widget();
                            if (auto* l = qobject_cast<QLineEdit*>(w))
                                l->setText(l->text() + qs(v));
                            if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                                // A line break goes in front only when there is text already, so
                                // appending "a" and then "b" to an empty text gives "a\nb" with no
                                // blank first line. APPENDNEWLINE defaults to YES; NO joins the
                                // pieces directly. Single lines never get a break.
                                bool nl = GetAttribute(ih, "APPENDNEWLINE") != "NO" &&
                                          !p->document()->isEmpty();
                                // A separate cursor at the end of the document does the insertion,
                                // so the text lands at the end wherever the user's caret is.
                                QTextCursor c(p->document());
                                c.movePosition(QTextCursor::End);
                                c.insertText((nl ? QString("\n") : QString()) + qs(v));
                            }
                        },
                        nullptr, AttrNoStore});
        attr("APPENDNEWLINE", {nullptr, nullptr, AttrNone, "YES"});
        // Shared by the four SPIN attributes. It applies all the stored ones again on each change,
        // so their order does not matter: SPINVALUE 500 set first is cut to the default maximum of
        // 100, and when SPINMAX 1000 arrives the stored 500 is set again and now fits. On a text
        // that is not a spin it does nothing.
        auto spin = [](Ihandle* ih, const char*, int) {
            auto* s = qobject_cast<QSpinBox*>(ih->widget());
            if (!s) return;
            auto num = [&](const char* n, int def) {
                auto v = ih->stored(n);
                return v ? parseInt(*v).value_or(def) : def;
            };
            s->setRange(num("SPINMIN", 0), num("SPINMAX", 100));
            s->setSingleStep(num("SPININC", 1));
            if (auto v = ih->stored("SPINVALUE")) s->setValue(parseInt(*v).value_or(0));
        };
        attr("SPINMIN", {spin});
        attr("SPINMAX", {spin});
        attr("SPININC", {spin});
        attr("SPINVALUE", {spin, [](Ihandle* ih, int) -> std::optional<std::string> {
                               if (auto* s = qobject_cast<QSpinBox*>(ih->widget()))
                                   return std::to_string(s->value());
                               return std::nullopt;
                           }});
        // Registered again to give texts their own default, NO. The work is left to the shared
        // setter, which gets null and not the value given here.
        attr("EXPAND", {[](Ihandle* ih, const char*, int) {
                            commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
                        },
                        nullptr, AttrNone, "NO"});
    }
    // Returns a 0-based character position, or -1 for a spin. In a multi-line text the point is
    // first mapped to the viewport, as cursorForPosition expects viewport coordinates and the
    // frame offsets them from the widget's.
    int convertXYToPos(Ihandle* ih, int x, int y) override
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QLineEdit*>(w)) return l->cursorPositionAt(QPoint(x, y));
        if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            return p->cursorForPosition(p->viewport()->mapFrom(p, QPoint(x, y))).position();
        return -1;
    }
    static TextKind kindOf(Ihandle* ih)
    {
        QWidget* w = ih->widget();
        if (qobject_cast<QPlainTextEdit*>(w)) return TextKind::Multi;
        if (qobject_cast<QSpinBox*>(w)) return TextKind::Spin;
        return TextKind::Line;
    }
    // A spin takes the text as an integer: text that is not a number counts as 0, and QSpinBox
    // then holds the result within its range.
    static void setValue(Ihandle* ih, const QString& v)
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QLineEdit*>(w)) l->setText(v);
        if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(v);
        if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(v.toInt());
    }
    // Accepts "ALL", "NONE" or "start:end"; null means NONE, and a value with no colon is ignored.
    // The line edit and multi-line branches differ because Qt wants a start and a length from one
    // and two cursor positions from the other.
    static void select(Ihandle* ih, const char* v, bool zeroBased)
    {
        std::string s = v ? v : "NONE";
        QWidget* w = ih->widget();
        auto* l = qobject_cast<QLineEdit*>(w);
        auto* p = qobject_cast<QPlainTextEdit*>(w);
        // A spin has no selection calls for a range of its own, so its inner line edit is used and
        // the rest treats it as a single line.
        if (auto* sp = qobject_cast<QSpinBox*>(w)) l = sp->findChild<QLineEdit*>();
        if (s == "ALL") {
            if (l) l->selectAll();
            if (p) p->selectAll();
            return;
        }
        if (s == "NONE") {
            if (l) l->deselect();
            if (p) {
                QTextCursor c = p->textCursor();
                c.clearSelection();
                p->setTextCursor(c);
            }
            return;
        }
        auto colon = s.find(':');
        if (colon == std::string::npos) return;
        std::string a = s.substr(0, colon), b = s.substr(colon + 1);
        if (l) {
            int x = parseInt(a).value_or(0), y = parseInt(b).value_or(0);
            if (!zeroBased) {
                --x;
                --y;
            }
            if (!zeroBased) ++y; // SELECTION "c1:c2" includes c2
            // setSelection takes a start and a length. SELECTION "2:4" becomes x = 1 and y = 4, a
            // length of 3: the second to the fourth character. SELECTIONPOS "1:4" gives the same.
            // A reversed pair such as "4:2" ends with length 0, not a negative one.
            l->setSelection(std::max(0, x), std::max(0, y - x));
        }
        if (p) {
            int x = zeroBased ? parseInt(a).value_or(0) : multiPos(p, a);
            // The end of a SELECTION is included, so the cursor must stop one position after it:
            // "1,1:1,3" runs from position 0 to 3 and covers three characters.
            int y = zeroBased ? parseInt(b).value_or(0) : multiPos(p, b) + 1;
            QTextCursor c = p->textCursor();
            int max = p->document()->characterCount() - 1;
            // The first call drops the old selection and sets the anchor; the second moves only
            // the caret and keeps the anchor, which makes the selection. Swapping them would lose
            // the range.
            c.setPosition(std::clamp(x, 0, max));
            c.setPosition(std::clamp(y, 0, max), QTextCursor::KeepAnchor);
            p->setTextCursor(c);
        }
    }
    static std::optional<std::string> selection(Ihandle* ih, bool zeroBased)
    {
        QWidget* w = ih->widget();
        int a = 0, b = 0;
        if (auto* l = qobject_cast<QLineEdit*>(w)) {
            if (!l->hasSelectedText()) return std::string();
            a = l->selectionStart();
            b = a + static_cast<int>(l->selectedText().size());
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
            QTextCursor c = p->textCursor();
            if (!c.hasSelection()) return std::string();
            a = c.selectionStart();
            b = c.selectionEnd();
        } else {
            return std::string();
        }
        if (zeroBased) return std::to_string(a) + ":" + std::to_string(b);
        // The exclusive 0-based end equals the inclusive 1-based one, so only the start is
        // shifted: characters at positions 1 to 3 have a = 1 and b = 4, and the result is "2:4".
        return std::to_string(a + 1) + ":" + std::to_string(b);
    }
    void create(Ihandle* ih) override
    {
        QWidget* w = nullptr;
        switch (textKind(ih)) {
        case TextKind::Line: {
            auto* l = new QLineEdit;
            // textEdited is not emitted by setText, so setting VALUE does not come back as a
            // callback. The handler runs after the text has changed and passes the new text to
            // ACTION.
            QObject::connect(l, &QLineEdit::textEdited, l, [ih](const QString& t) {
                if (!IsAlive(ih)) return;
                // Typed characters were offered to ACTION before they landed.
                if (!ih->dataAs<TextData>() || !ih->dataAs<TextData>()->actionDone) {
                    std::string v = t.toStdString();
                    fire<int(Ihandle*, int, const char*)>(ih, "ACTION", ih, 0, v.c_str());
                }
                if (IsAlive(ih)) {
                    // The mark covers one edit only, so it is cleared here; left set, it would
                    // keep ACTION from running for the next edit. The data is fetched again after
                    // IsAlive, as ACTION may have destroyed the element.
                    if (auto* d = ih->dataAs<TextData>()) d->actionDone = false;
                    fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
                }
            });
            w = l;
            break;
        }
        case TextKind::Multi: {
            auto* p = new QPlainTextEdit;
            p->setLineWrapMode(QPlainTextEdit::NoWrap);
            // QPlainTextEdit has no signal for user edits alone. textChanged also comes when the
            // program sets the text, so applyingFromCode has to filter those changes out.
            QObject::connect(p, &QPlainTextEdit::textChanged, p, [ih] {
                if (!IsAlive(ih) || detail::applyingFromCode()) return;
                auto* d = ih->dataAs<TextData>();
                if (!d || !d->actionDone) {
                    std::string v = textOf(ih->widget()).toStdString();
                    fire<int(Ihandle*, int, const char*)>(ih, "ACTION", ih, 0, v.c_str());
                }
                if (IsAlive(ih)) {
                    if (auto* dd = ih->dataAs<TextData>()) dd->actionDone = false;
                    fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
                }
            });
            w = p;
            break;
        }
        case TextKind::Spin: {
            auto* s = new QSpinBox;
            // The same range that the SPINMIN and SPINMAX setter assumes when they are not set, so
            // a new spin and one set up later agree.
            s->setRange(0, 100);
            QObject::connect(s, &QSpinBox::valueChanged, s, [ih](int v) {
                if (!IsAlive(ih) || detail::applyingFromCode()) return;
                fire<int(Ihandle*, int)>(ih, "SPIN_CB", ih, v);
                if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
            });
            w = s;
            break;
        }
        }
        // Starts with actionDone false for the new widget, so a mark left by an earlier one cannot
        // swallow its first ACTION.
        ih->data = std::make_unique<TextData>();
        bindNative(ih, w);
        commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
    }

public:
    // Carries one flag between two moments of an edit: markTextAction sets it once ACTION has run
    // ahead of the change, and the change handlers in create read and clear it. Public, as
    // markTextAction stands outside the class.
    class TextData : public ElementData
    {
    public:
        bool actionDone = false; // ACTION already ran for the pending edit
    };
};

// ---- lists ---------------------------------------------------------------------------------
enum class ListKind { Plain, Drop, Edit };

// Qt's selection signals tell what is selected now, not what was before. This keeps the earlier
// item so that userSelected can report it as deselected.
class ListData : public ElementData
{
public:
    int current = -1; // 0-based, for the deselect ACTION
};

// A drop-down that reports its list opening and closing.
class ComboWidget : public QComboBox
{
public:
    explicit ComboWidget(Ihandle* ih) : ih_(ih) {}
    void showPopup() override
    {
        // Fires before the list opens, so a callback can still fill or change the items that are
        // about to be shown.
        if (IsAlive(ih_) && !detail::applyingFromCode())
            fire<int(Ihandle*, int)>(ih_, "DROPDOWN_CB", ih_, 1);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        // Closes first and reports after, so the callback finds the list already hidden.
        QComboBox::hidePopup();
        if (IsAlive(ih_) && !detail::applyingFromCode())
            fire<int(Ihandle*, int)>(ih_, "DROPDOWN_CB", ih_, 0);
    }

private:
    Ihandle* ih_;
};

// A plain list whose item drags ask DRAGDROP_CB first: IGNORE keeps the
// items where they are.
class ListWidget : public QListWidget
{
public:
    explicit ListWidget(Ihandle* ih) : ih_(ih) {}

protected:
    void dropEvent(QDropEvent* e) override
    {
        // Only a drag that began in this same list is handled; one from another widget is refused.
        if (e->source() != this || !IsAlive(ih_)) {
            e->ignore();
            return;
        }
        QListWidgetItem* from = currentItem();
        QListWidgetItem* to = itemAt(e->position().toPoint());
        // Ids are 1-based. With four items, dragging the first onto the third gives 1 and 3, and
        // dropping it on the empty space below gives 1 and 4, the last position. With no current
        // item the drag id is -1.
        int dragId = from ? row(from) + 1 : -1;
        int dropId = to ? row(to) + 1 : count();
        auto mods = e->modifiers();
        int r = fire<int(Ihandle*, int, int, int, int)>(ih_, "DRAGDROP_CB", ih_, dragId, dropId,
                                                        mods & Qt::ShiftModifier ? 1 : 0,
                                                        mods & Qt::ControlModifier ? 1 : 0);
        if (r == IGNORE || !IsAlive(ih_)) {
            // The ignore action tells the running drag that nothing was moved, so the source item
            // stays. The same path is taken when the callback destroyed the list, since the base
            // class must not go on with it.
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
            return;
        }
        QListWidget::dropEvent(e);
    }

private:
    Ihandle* ih_;
};

// One handle may be backed by a QListWidget or a QComboBox, plain or editable. The static helpers
// hide the difference and work on 0-based indexes, while the attributes and callbacks use 1-based
// ids; the conversion happens at that border. The flat variant is always a plain list and fires
// FLAT_ACTION in place of ACTION.
class ListClass : public ControlClass
{
public:
    ListClass(std::string name, bool flat) : ControlClass(std::move(name)), flat_(flat)
    {
        // Rebuilds only when the stored attributes ask for another widget kind or another
        // selection mode than the present one has.
        auto recreate = [this](Ihandle* ih, const char*, int) {
            if (kindOf(ih) != wantedKind(ih) || multipleChanged(ih)) this->recreate(ih);
        };
        attr("DROPDOWN", {recreate, nullptr, AttrCreation});
        attr("EDITBOX", {recreate, nullptr, AttrCreation});
        attr("MULTIPLE", {recreate, nullptr, AttrCreation});
        // items "1", "2" ...: setting count+1 appends, a null value cuts the list
        attr("", {[](Ihandle* ih, const char* v, int id) {
                      if (id < 1) return;
                      // With three items, id 2 changes the second, id 4 appends and id 5 is
                      // ignored. A null at id 2 removes items 3 and 2 and leaves the first; going
                      // from the end keeps the remaining indexes valid.
                      int n = count(ih);
                      if (!v) {
                          while (count(ih) >= id)
                              removeAt(ih, count(ih) - 1);
                          return;
                      }
                      if (id <= n) {
                          setText(ih, id - 1, qs(v));
                      } else if (id == n + 1) {
                          insertAt(ih, n, qs(v));
                      } else {
                          return; // IUP ignores a gap
                      }
                      ih->attrs.erase(std::to_string(id)); // the widget holds items
                      applyItemImage(ih, id);
                  },
                  [](Ihandle* ih, int id) -> std::optional<std::string> {
                      // An id outside the list reads as an empty string, so a caller can walk the
                      // ids upward until one comes back empty.
                      if (id < 1 || id > count(ih)) return std::string();
                      return textAt(ih, id - 1).toStdString();
                  },
                  AttrIndexed | AttrNoStore});
        attr("APPENDITEM", {[](Ihandle* ih, const char* v, int) {
                                if (v) insertAt(ih, count(ih), qs(v));
                            },
                            nullptr, AttrNoStore});
        // The new item takes position id and the later ones move down; count + 1 appends. Ids
        // outside 1 to count + 1 are ignored, as is a null text.
        attr("INSERTITEM", {[](Ihandle* ih, const char* v, int id) {
                                if (v && id >= 1 && id <= count(ih) + 1)
                                    insertAt(ih, id - 1, qs(v));
                            },
                            nullptr, AttrIndexed | AttrNoStore});
        // A null value means ALL. A single id must lie in 1 to count; other values change nothing.
        attr("REMOVEITEM", {[](Ihandle* ih, const char* v, int) {
                                std::string s = v ? v : "ALL";
                                if (s == "ALL") {
                                    while (count(ih) > 0)
                                        removeAt(ih, count(ih) - 1);
                                } else if (auto n = parseInt(s); n && *n >= 1 && *n <= count(ih)) {
                                    removeAt(ih, *n - 1);
                                }
                            },
                            nullptr, AttrNoStore});
        attr("COUNT", {nullptr,
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           return std::to_string(count(ih));
                       },
                       AttrReadOnly});
        attr("VALUE", {[](Ihandle* ih, const char* v, int) { setValue(ih, v); },
                       [](Ihandle* ih, int) -> std::optional<std::string> { return value(ih); },
                       AttrNoStore});
        attr("VALUESTRING", {[](Ihandle* ih, const char* v, int) {
                                 QString t = qs(v);
                                 for (int i = 0; i < count(ih); ++i)
                                     if (textAt(ih, i) == t)
                                         setValue(ih, std::to_string(i + 1).c_str());
                             },
                             [](Ihandle* ih, int) -> std::optional<std::string> {
                                 int i = currentIndex(ih);
                                 return i < 0 ? std::string() : textAt(ih, i).toStdString();
                             },
                             AttrNoStore});
        attr("TOPITEM", {[](Ihandle* ih, const char* v, int) {
                             auto* l = qobject_cast<QListWidget*>(ih->widget());
                             auto n = v ? parseInt(v) : std::nullopt;
                             if (l && n && *n >= 1 && *n <= l->count())
                                 l->scrollToItem(l->item(*n - 1), QAbstractItemView::PositionAtTop);
                         },
                         nullptr, AttrNoStore});
        attr("VISIBLEITEMS", {[](Ihandle* ih, const char* v, int) {
                 if (auto* c = qobject_cast<QComboBox*>(ih->widget()))
                     c->setMaxVisibleItems(std::max(1, v ? parseInt(v).value_or(5) : 5));
             }});
        attr("VISIBLELINES", {[](Ihandle* ih, const char* v, int) {
                 if (auto* l = qobject_cast<QListWidget*>(ih->widget())) {
                     int n = v ? parseInt(v).value_or(0) : 0;
                     if (n > 0)
                         l->setMinimumHeight(n * l->fontMetrics().height() + 2 * l->frameWidth());
                 }
             }});
        // An image may be set before its item exists. applyItemImage then returns without effect,
        // and insertAt picks up the stored value when the item arrives.
        attr("IMAGE", {[](Ihandle* ih, const char*, int id) { applyItemImage(ih, id); }, nullptr,
                       AttrIndexed});
        attr("SHOWDROPDOWN", {[](Ihandle* ih, const char* v, int) {
                                  if (auto* c = qobject_cast<QComboBox*>(ih->widget())) {
                                      if (v && isYes(v)) {
                                          c->showPopup();
                                      } else {
                                          c->hidePopup();
                                      }
                                  }
                              },
                              nullptr, AttrNoStore});
        attr("SHOWDRAGDROP", {[](Ihandle* ih, const char* v, int) {
                 if (auto* l = qobject_cast<QListWidget*>(ih->widget()))
                     l->setDragDropMode(v && isYes(v) ? QAbstractItemView::InternalMove
                                                      : QAbstractItemView::NoDragDrop);
             }});
        attr("READONLY", {});
        attr("EXPAND", {[](Ihandle* ih, const char*, int) {
                            commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
                        },
                        nullptr, AttrNone, "NO"});
    }

    int convertXYToPos(Ihandle* ih, int x, int y) override
    {
        auto* l = qobject_cast<QListWidget*>(ih->widget());
        if (!l) return -1;
        QListWidgetItem* it = l->itemAt(l->viewport()->mapFrom(l, QPoint(x, y)));
        return it ? l->row(it) + 1 : -1;
    }
    // EDITBOX counts only together with DROPDOWN=YES; on its own the list stays Plain.
    static ListKind wantedKind(Ihandle* ih)
    {
        auto d = ih->stored("DROPDOWN");
        auto e = ih->stored("EDITBOX");
        if (d && isYes(*d)) return e && isYes(*e) ? ListKind::Edit : ListKind::Drop;
        return ListKind::Plain;
    }
    static ListKind kindOf(Ihandle* ih)
    {
        auto* c = qobject_cast<QComboBox*>(ih->widget());
        if (!c) return ListKind::Plain;
        return c->isEditable() ? ListKind::Edit : ListKind::Drop;
    }
    // Drop-downs have no selection mode to compare, so for them MULTIPLE never asks for a rebuild.
    static bool multipleChanged(Ihandle* ih)
    {
        auto* l = qobject_cast<QListWidget*>(ih->widget());
        if (!l) return false;
        auto m = ih->stored("MULTIPLE");
        bool want = m && isYes(*m);
        return want != (l->selectionMode() == QAbstractItemView::ExtendedSelection);
    }
    static int count(Ihandle* ih)
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
        return 0;
    }
    static QString textAt(Ihandle* ih, int i)
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QListWidget*>(w))
            return l->item(i) ? l->item(i)->text() : QString();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->itemText(i);
        return {};
    }
    // The index must be that of an existing item, as the list's item pointer is used unchecked.
    // The caller tests the id against count first.
    static void setText(Ihandle* ih, int i, const QString& t)
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QListWidget*>(w)) l->item(i)->setText(t);
        if (auto* c = qobject_cast<QComboBox*>(w)) c->setItemText(i, t);
    }
    static void insertAt(Ihandle* ih, int i, const QString& t)
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QListWidget*>(w)) l->insertItem(i, t);
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            bool editable = c->isEditable();
            // Qt makes the first item inserted into an empty combo box the current one, which
            // would overwrite what is in the edit field. The text is kept and put back; a plain
            // drop-down is set back to no selection, so that adding items does not choose one.
            QString keep = editable ? c->currentText() : QString();
            c->insertItem(i, t);
            if (editable)
                c->setEditText(keep);
            else if (c->count() == 1)
                c->setCurrentIndex(-1);
        }
        // IMAGEn belongs to the position: set earlier, it applies now
        for (int id = i + 1; id <= count(ih); ++id)
            applyItemImage(ih, id);
    }
    // takeItem hands the item over to the caller, so it has to be deleted here;
    // QComboBox::removeItem frees its own.
    static void removeAt(Ihandle* ih, int i)
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QListWidget*>(w)) delete l->takeItem(i);
        if (auto* c = qobject_cast<QComboBox*>(w)) c->removeItem(i);
    }
    // For a list this asks for the selection and not for Qt's current row, since a row can be
    // current without being selected. -1 means nothing is chosen.
    static int currentIndex(Ihandle* ih)
    {
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            auto sel = l->selectedItems();
            return sel.isEmpty() ? -1 : l->row(sel.front());
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
        return -1;
    }
    // Takes a 1-based id. An item with no stored image gets an empty icon, which also clears one
    // that belonged to the position before.
    static void applyItemImage(Ihandle* ih, int id)
    {
        if (id < 1 || id > count(ih)) return;
        auto img = ih->stored("IMAGE" + std::to_string(id));
        QIcon icon(img ? pixmapForName(*img) : QPixmap());
        QWidget* w = ih->widget();
        if (auto* l = qobject_cast<QListWidget*>(w)) l->item(id - 1)->setIcon(icon);
        if (auto* c = qobject_cast<QComboBox*>(w)) c->setItemIcon(id - 1, icon);
    }
    // The value's meaning follows the widget: the text itself for an edit box, a 1-based number
    // for a drop-down or single list, and one '+' or '-' per item for a multiple list. A number
    // that is out of range, unreadable or null clears the choice.
    static void setValue(Ihandle* ih, const char* v)
    {
        QWidget* w = ih->widget();
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->isEditable()) {
                c->setEditText(qs(v));
            } else {
                int n = v ? parseInt(v).value_or(0) : 0;
                c->setCurrentIndex(n >= 1 && n <= c->count() ? n - 1 : -1);
            }
        } else if (auto* l = qobject_cast<QListWidget*>(w)) {
            if (l->selectionMode() == QAbstractItemView::ExtendedSelection) {
                std::string s = v ? v : "";
                // A string shorter than the list deselects the rest: "+-" on four items leaves
                // only the first selected.
                for (int i = 0; i < l->count(); ++i)
                    l->item(i)->setSelected(i < static_cast<int>(s.size()) && s[i] == '+');
            } else {
                int n = v ? parseInt(v).value_or(0) : 0;
                l->clearSelection();
                if (n >= 1 && n <= l->count()) {
                    l->setCurrentRow(n - 1);
                    l->item(n - 1)->setSelected(true);
                } else {
                    l->setCurrentRow(-1);
                }
            }
        }
        // Keeps the remembered item in step with a choice made by the program. After VALUE "2", a
        // user's pick of item 4 first reports item 2 with state 0 and then item 4 with state 1;
        // without this line the wrong item, or none, would be reported as left.
        if (auto* d = ih->dataAs<ListData>()) d->current = currentIndex(ih);
    }
    // The counterpart of setValue, in the same formats. With nothing selected the index is -1, so
    // the number read is "0".
    static std::string value(Ihandle* ih)
    {
        QWidget* w = ih->widget();
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->isEditable()) return c->currentText().toStdString();
            return std::to_string(c->currentIndex() + 1);
        }
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            if (l->selectionMode() == QAbstractItemView::ExtendedSelection) {
                std::string s;
                for (int i = 0; i < l->count(); ++i)
                    s += l->item(i)->isSelected() ? '+' : '-';
                return s;
            }
            return std::to_string(currentIndex(ih) + 1);
        }
        return {};
    }
    // A user's choice: the old item leaves (state 0), the new one arrives.
    // `again`: the item chosen anew, also when it is the current one.
    void userSelected(Ihandle* ih, int now, bool again = false) const
    {
        auto* d = ih->dataAs<ListData>();
        int old = d ? d->current : -1;
        // Updated before the callbacks run. A callback that sets VALUE itself changes this field
        // through setValue, and storing it afterwards would overwrite that newer choice.
        if (d) d->current = now;
        if (old == now && !again) return;
        if (old == now) old = -1; // no deselect of the item chosen again
        const char* cb = flat_ ? "FLAT_ACTION" : "ACTION";
        using Sig = int(Ihandle*, const char*, int, int);
        // The remembered item may have been removed since, so its index is checked against the
        // present count before it is reported.
        if (old >= 0 && old < count(ih)) {
            std::string t = textAt(ih, old).toStdString();
            fire<Sig>(ih, cb, ih, t.c_str(), old + 1, 0);
        }
        if (!IsAlive(ih)) return;
        // A cleared selection arrives as -1: the old item is then reported as left, no new one is,
        // and VALUECHANGED_CB still fires.
        if (now >= 0) {
            std::string t = textAt(ih, now).toStdString();
            fire<Sig>(ih, cb, ih, t.c_str(), now + 1, 1);
        }
        if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
    }
    void create(Ihandle* ih) override
    {
        ih->data = std::make_unique<ListData>();
        ListKind k = flat_ ? ListKind::Plain : wantedKind(ih);
        if (k == ListKind::Plain) {
            auto* l = new ListWidget(ih);
            auto m = ih->stored("MULTIPLE");
            l->setSelectionMode(m && isYes(*m) ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
            QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, ih, l] {
                if (!IsAlive(ih) || detail::applyingFromCode()) return;
                // A multiple selection has no single old and new item, so only VALUECHANGED_CB
                // fires and the callback can read VALUE for the '+' and '-' string.
                if (l->selectionMode() == QAbstractItemView::ExtendedSelection) {
                    fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
                    return;
                }
                userSelected(ih, currentIndex(ih));
            });
            QObject::connect(l, &QListWidget::itemDoubleClicked, l, [ih, l](QListWidgetItem* it) {
                if (!IsAlive(ih)) return;
                std::string t = it->text().toStdString();
                fire<int(Ihandle*, int, const char*)>(ih, "DBLCLICK_CB", ih, l->row(it) + 1,
                                                      t.c_str());
            });
            bindNative(ih, l);
        } else {
            auto* c = new ComboWidget(ih);
            c->setEditable(k == ListKind::Edit);
            // By default QComboBox adds the typed text to the items when Enter is pressed. The
            // items belong to the program, so that is turned off.
            c->setInsertPolicy(QComboBox::NoInsert);
            // In an edit box the text may differ from the item: choosing the
            // current item again is a choice as well.
            QObject::connect(c, &QComboBox::activated, c, [this, ih, c](int i) {
                if (IsAlive(ih)) userSelected(ih, i, c->isEditable());
            });
            if (c->isEditable()) {
                QObject::connect(c, &QComboBox::editTextChanged, c, [ih](const QString& t) {
                    if (!IsAlive(ih) || detail::applyingFromCode()) return;
                    std::string v = t.toStdString();
                    fire<int(Ihandle*, int, const char*)>(ih, "EDIT_CB", ih, 0, v.c_str());
                    if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
                });
            }
            bindNative(ih, c);
        }
        commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
    }

private:
    bool flat_;
};

// ---- separators -------------------------------------------------------------------------------
class FlatSeparatorClass : public ControlClass
{
public:
    FlatSeparatorClass() : ControlClass("flatseparator")
    {
        attr("ORIENTATION", {[](Ihandle* ih, const char* v, int) { shape(ih, v); }, nullptr,
                             AttrNone, "VERTICAL"});
        attr("COLOR", {[](Ihandle* ih, const char* v, int) {
                 auto c = v ? parseColor(v) : std::nullopt;
                 ih->widget()->setStyleSheet(c ? QString("color: %1;").arg(c->name()) : QString());
             }});
    }
    // Anything but HORIZONTAL, null included, gives a vertical line; create relies on this for the
    // starting shape. Frame shape and size policy change together so that the line can stretch
    // only along its length.
    static void shape(Ihandle* ih, const char* v)
    {
        auto* f = static_cast<QFrame*>(ih->widget());
        bool horiz = v && std::string_view(v) == "HORIZONTAL";
        f->setFrameShape(horiz ? QFrame::HLine : QFrame::VLine);
        f->setSizePolicy(horiz ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                         horiz ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    }
    void create(Ihandle* ih) override
    {
        auto* f = new QFrame;
        f->setFrameShadow(QFrame::Sunken);
        bindNative(ih, f);
        shape(ih, nullptr);
    }
};

} // namespace

// To be called when ACTION has already run for a key before the text changes. The next change
// handler then skips ACTION, fires VALUECHANGED_CB alone and clears the mark. Without TextData on
// the handle it does nothing.
void detail::markTextAction(Ihandle* ih)
{
    if (auto* d = ih->dataAs<TextClass::TextData>()) d->actionDone = true;
}

// The names given here are the ones that the functions below pass to Create, so the two must stay
// the same. FlatClass and ListClass are registered twice, with a flag to tell the variants apart.
void detail::registerControls()
{
    registerClass(std::make_unique<LabelClass>());
    registerClass(std::make_unique<ButtonClass>());
    registerClass(std::make_unique<FlatClass>("flatbutton", false));
    registerClass(std::make_unique<FlatClass>("flattoggle", true));
    registerClass(std::make_unique<ToggleClass>());
    registerClass(std::make_unique<TextClass>());
    registerClass(std::make_unique<ListClass>("list", false));
    registerClass(std::make_unique<ListClass>("flatlist", true));
    registerClass(std::make_unique<FlatSeparatorClass>());
}

namespace {
// A null title leaves TITLE unset, which is not a plain matter of taste for flat buttons: with
// FGCOLOR and no title or image they are drawn as a colour swatch.
Ihandle* titled(const char* kind, const char* title)
{
    Ihandle* ih = Create(kind);
    if (title) SetAttribute(ih, "TITLE", title);
    return ih;
}
} // namespace

Ihandle* Label(const char* title)
{
    return titled("label", title);
}
Ihandle* Button(const char* title)
{
    return titled("button", title);
}
Ihandle* FlatButton(const char* title)
{
    return titled("flatbutton", title);
}
Ihandle* Toggle(const char* title)
{
    return titled("toggle", title);
}
Ihandle* FlatToggle(const char* title)
{
    return titled("flattoggle", title);
}
Ihandle* Text()
{
    return Create("text");
}
// Multi-line is not a class of its own but a "text" with MULTILINE set, which makes the text class
// use a QPlainTextEdit in place of a line edit.
Ihandle* MultiLine()
{
    Ihandle* ih = Create("text");
    SetAttribute(ih, "MULTILINE", "YES");
    return ih;
}
Ihandle* List()
{
    return Create("list");
}
// Looks like List to a caller, but its selection callback is FLAT_ACTION, and it stays a plain
// list.
Ihandle* FlatList()
{
    return Create("flatlist");
}
// Starts as a vertical line; setting ORIENTATION to HORIZONTAL turns it.
Ihandle* FlatSeparator()
{
    return Create("flatseparator");
}

} // namespace iup
