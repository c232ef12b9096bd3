// The slider ("val"): a value between MIN and MAX on a QSlider.
#include "toolkit/internal.h"

#include <QSlider>

#include <cmath>
#include <cstdio>
#include <mutex>

namespace iup {

namespace {

// Slider positions per range: fine enough that a fractional STEP such as
// 0.05265 of the range still moves it.
constexpr int kPositions = 100000;

class ValData : public ElementData
{
public:
    // Kept apart from the slider because the slider knows whole positions only; reading VALUE back
    // from it would lose digits.
    double value = 0; // the exact value; the slider shows it rounded
};

// Reads a stored attribute as a number. The fallback is used when the attribute is unset or when
// strtod takes no character of it, as with "abc"; "12abc" gives 12.
double number(Ihandle* ih, const char* name, double fallback)
{
    auto v = ih->stored(name);
    if (!v) return fallback;
    char* end = nullptr;
    const double d = std::strtod(v->c_str(), &end);
    return end != v->c_str() ? d : fallback;
}

std::string formatValue(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

class ValClass : public ElementClass
{
public:
    ValClass() : ElementClass("val", ChildPolicy::None)
    {
        inherit(commonWidgetClass());
        // The handler ignores the text it is given: sync reads the four attributes back from the
        // element, so one handler serves them all.
        auto range = [](Ihandle* ih, const char*, int) { sync(ih); };
        attr("MIN", {range, nullptr, AttrNone, "0"});
        attr("MAX", {range, nullptr, AttrNone, "1"});
        attr("STEP", {range, nullptr, AttrNone, "0.01"});
        attr("PAGESTEP", {range, nullptr, AttrNone, "0.1"});
        // The text is not stored, since a drag changes the value without passing through here; the
        // getter formats the number in ValData instead. A null resets it to 0, which sync then
        // clamps into the range.
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           auto* d = ih->dataAs<ValData>();
                           if (!d) return;
                           d->value = v ? std::strtod(v, nullptr) : 0;
                           sync(ih);
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           auto* d = ih->dataAs<ValData>();
                           return d ? std::optional(formatValue(d->value)) : std::nullopt;
                       },
                       AttrNoStore});
        attr("ORIENTATION", {[](Ihandle* ih, const char* v, int) {
                                 slider(ih)->setOrientation(v && std::string_view(v) == "VERTICAL"
                                                                ? Qt::Vertical
                                                                : Qt::Horizontal);
                             },
                             nullptr, AttrNone, "HORIZONTAL"});
        attr("EXPAND", {[](Ihandle* ih, const char*, int) {
                            commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
                        },
                        nullptr, AttrNone, "NO"});
    }
    bool isContainer() const override { return false; }
    static QSlider* slider(Ihandle* ih) { return static_cast<QSlider*>(ih->widget()); }

    // The value kept inside MIN..MAX and the slider moved to it.
    static void sync(Ihandle* ih)
    {
        auto* d = ih->dataAs<ValData>();
        QSlider* s = slider(ih);
        if (!d || !s) return;
        const double lo = number(ih, "MIN", 0), hi = number(ih, "MAX", 1);
        // The clamped value replaces the old one, so the range has to be set before the value:
        // VALUE 50 under the default MAX of 1 becomes 1, and raising MAX later does not bring 50
        // back. An empty or reversed range leaves the value alone.
        if (hi > lo) d->value = std::clamp(d->value, lo, hi);
        // Steps are fractions of the range: 0.01 gives 1000 positions. The floor of 1 keeps a tiny
        // step from rounding to no movement.
        auto steps = [&](const char* name, double fallback) {
            return std::max(1,
                            static_cast<int>(std::lround(number(ih, name, fallback) * kPositions)));
        };
        // setValue below emits valueChanged. Without this guard the handler in create would
        // overwrite the exact value with the rounded one and fire VALUECHANGED_CB.
        detail::FromCode quiet;
        s->setSingleStep(steps("STEP", 0.01));
        s->setPageStep(steps("PAGESTEP", 0.1));
        // With a range of 0 to 10 and a value of 2.5 the share is 0.25, position 25000. An empty
        // range gives 0 instead of a division by zero.
        const double share = hi > lo ? (d->value - lo) / (hi - lo) : 0;
        s->setValue(static_cast<int>(std::lround(share * kPositions)));
    }

    void create(Ihandle* ih) override
    {
        auto* s = new QSlider(Qt::Horizontal);
        s->setRange(0, kPositions);
        ih->data = std::make_unique<ValData>();
        bindNative(ih, s);
        QObject::connect(s, &QSlider::valueChanged, s, [ih](int position) {
            if (!IsAlive(ih) || detail::applyingFromCode()) return;
            auto* d = ih->dataAs<ValData>();
            if (!d) return;
            const double lo = number(ih, "MIN", 0), hi = number(ih, "MAX", 1);
            // The reverse of the mapping in sync: position 25000 in a range of 0 to 10 gives 2.5.
            // The product is a double, so nothing is cut off by integer division.
            d->value = lo + (hi - lo) * position / kPositions;
            fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
        });
        commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
    }
};

} // namespace

Ihandle* Val(const char* orientation)
{
    // Create looks the class up by its name, so it is registered first, once, whichever thread
    // makes the first slider.
    static std::once_flag once;
    std::call_once(once, [] { registerClass(std::make_unique<ValClass>()); });
    Ihandle* ih = Create("val");
    if (orientation) SetAttribute(ih, "ORIENTATION", orientation);
    return ih;
}

} // namespace iup
