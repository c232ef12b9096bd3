// The slider and positions at a parent's edges: real widgets, headless.
#include "fixture.h"

#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace {

class PreferenceKinds : public ToolkitTest
{
};

TEST_F(PreferenceKinds, ASliderKeepsItsValueInRangeAndReportsOnlyUserMoves)
{
    iup::Ihandle* v = iup::Val("HORIZONTAL");
    iup::SetAttributes(v, "MIN=200,MAX=2200,STEP=0.05,PAGESTEP=0.05");
    int changes = 0;
    iup::SetCallback(v, "VALUECHANGED_CB", [&](iup::Ihandle*) {
        ++changes;
        return iup::DEFAULT;
    });
    showDialog(iup::Vbox({v}));
    iup::SetAttribute(v, "VALUE", "1299.9");
    EXPECT_EQ(iup::GetAttribute(v, "VALUE"), "1299.9"); // exact, not the slider's rounding
    // Values outside MIN and MAX are clamped to the nearer end, not refused, and none of these
    // sets counts as a user's change.
    iup::SetAttribute(v, "VALUE", "9000");
    EXPECT_EQ(iup::GetAttribute(v, "VALUE"), "2200");
    iup::SetAttribute(v, "VALUE", "10");
    EXPECT_EQ(iup::GetAttribute(v, "VALUE"), "200");
    EXPECT_EQ(changes, 0);

    auto* slider = qobject_cast<QSlider*>(iup::widgetOf(v));
    ASSERT_NE(slider, nullptr);
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd); // one STEP: 5% of 2000
    EXPECT_EQ(changes, 1);
    // The last set was clamped to 200, and one step is 0.05 * (2200 - 200) = 100, hence 300.
    EXPECT_DOUBLE_EQ(iup::GetDouble(v, "VALUE"), 300);
    slider->setValue(slider->maximum());
    EXPECT_DOUBLE_EQ(iup::GetDouble(v, "VALUE"), 2200);
}

TEST_F(PreferenceKinds, ADialogGoesToItsParentsRightEdgeAndTopThroughAControl)
{
    iup::Ihandle* box = iup::Hbox({iup::Label("parent")});
    iup::Ihandle* parent = showDialog(box, "600x400");
    // The name belongs to a box inside the parent, not to the dialog, so placing the child has to
    // find the dialog that holds the box.
    iup::SetHandle("parentBox", box);
    iup::Ihandle* child = iup::Dialog(iup::Label("child"));
    iup::SetAttribute(child, "RASTERSIZE", "200x100");
    iup::SetAttribute(child, "PARENTDIALOG", "parentBox");
    iup::ShowXY(child, iup::RIGHTPARENT, iup::TOPPARENT);
    iup::Flush();
    // Frame geometry includes the window's borders and title bar, so outer edges are compared.
    const QRect p = iup::widgetOf(parent)->frameGeometry();
    const QRect c = iup::widgetOf(child)->frameGeometry();
    EXPECT_EQ(c.right(), p.right());
    EXPECT_EQ(c.top(), p.top());
    // The fixture destroys only dialogs made by showDialog, so the child goes here. The name is
    // cleared before TearDown destroys the box it refers to.
    iup::Destroy(child);
    iup::SetHandle("parentBox", nullptr);
}

TEST_F(PreferenceKinds, ReadOnlySpinsKeepTheirArrowsAndFlatTogglesTheirState)
{
    iup::Ihandle* spin = iup::Text();
    iup::SetAttributes(spin, "SPIN=YES,SPINMIN=2,SPINMAX=5,READONLY=YES");
    iup::SetAttribute(spin, "VALUE", "3");
    iup::Ihandle* toggle = iup::FlatToggle("Word Wrap");
    showDialog(iup::Vbox({spin, toggle}));
    auto* s = qobject_cast<QSpinBox*>(iup::widgetOf(spin));
    ASSERT_NE(s, nullptr);
    // A read-only QSpinBox would refuse its arrows too, so READONLY applies only to the line edit
    // inside it. Stepping from 3 to 4 stays within 2 to 5.
    EXPECT_FALSE(s->isReadOnly());
    s->stepUp();
    EXPECT_EQ(iup::GetAttribute(spin, "VALUE"), "4");
    EXPECT_TRUE(s->findChild<QLineEdit*>()->isReadOnly());

    auto* t = qobject_cast<QToolButton*>(iup::widgetOf(toggle));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->icon().isNull()); // its check box
    EXPECT_EQ(iup::GetAttribute(toggle, "VALUE"), "OFF");
    // A click on the button itself, not an attribute set, must flip the state that VALUE reads.
    t->click();
    EXPECT_EQ(iup::GetAttribute(toggle, "VALUE"), "ON");
}

} // namespace
