// A tab's title, image and tip belong to its page: they move with it when
// other tabs come and go, and the bar shows them without being told again.
#include "fixture.h"

#include <QIcon>
#include <QTabWidget>

using namespace iup;

namespace {

struct TabLook
{
    std::string title, tip;
    QColor image; // the colour of the one-pixel icon, invalid for none
    friend bool operator==(const TabLook&, const TabLook&) = default;
};

void pixelImage(const char* name, const char* colour)
{
    const unsigned char pixel = 0;
    Ihandle* image = Image(1, 1, &pixel);
    SetAttribute(image, "0", colour);
    SetHandle(name, image);
}

std::vector<TabLook> looks(Ihandle* tabs)
{
    auto* t = static_cast<QTabWidget*>(widgetOf(tabs));
    std::vector<TabLook> r;
    for (int i = 0; i < t->count(); ++i) {
        QIcon icon = t->tabIcon(i);
        r.push_back({t->tabText(i).toStdString(), t->tabToolTip(i).toStdString(),
                     icon.isNull() ? QColor() : icon.pixmap(1, 1).toImage().pixelColor(0, 0)});
    }
    return r;
}

} // namespace

TEST_F(ToolkitTest, TabLooksMoveWithTheirPages)
{
    pixelImage("TAB_red", "255 0 0");
    pixelImage("TAB_blue", "0 0 255");
    Ihandle* tabs = FlatTabs();
    showDialog(tabs);
    std::vector<Ihandle*> pages;
    const char* images[] = {"TAB_red", "TAB_blue", "TAB_red"};
    for (int i = 0; i < 3; ++i) {
        pages.push_back(Vbox());
        Append(tabs, pages.back());
        const std::string n = std::string(1, static_cast<char>('a' + i));
        SetAttributeId(tabs, "TABTITLE", i, n.c_str());
        SetAttributeId(tabs, "TABTIP", i, ("/p/" + n).c_str());
        SetAttributeId(tabs, "TABIMAGE", i, images[i]);
    }
    const QColor red(255, 0, 0), blue(0, 0, 255);
    ASSERT_EQ(looks(tabs),
              (std::vector<TabLook>{{"a", "/p/a", red}, {"b", "/p/b", blue}, {"c", "/p/c", red}}));

    Destroy(pages[0]);
    EXPECT_EQ(looks(tabs), (std::vector<TabLook>{{"b", "/p/b", blue}, {"c", "/p/c", red}}));
    EXPECT_EQ(GetAttributeId(tabs, "TABTITLE", 0), "b");
    EXPECT_EQ(GetAttributeId(tabs, "TABIMAGE", 1), "TAB_red");

    // A page put in front takes what it carries itself; the others keep theirs.
    Ihandle* first = Vbox();
    SetAttribute(first, "TABTITLE", "new");
    Insert(tabs, pages[1], first);
    EXPECT_EQ(looks(tabs), (std::vector<TabLook>{
                               {"new", "", QColor()}, {"b", "/p/b", blue}, {"c", "/p/c", red}}));
    // The same values again change nothing; a new one reaches its tab only.
    SetAttributeId(tabs, "TABTITLE", 1, "b");
    SetAttributeId(tabs, "TABIMAGE", 2, "TAB_blue");
    EXPECT_EQ(looks(tabs), (std::vector<TabLook>{
                               {"new", "", QColor()}, {"b", "/p/b", blue}, {"c", "/p/c", blue}}));
}
