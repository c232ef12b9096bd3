/*
 * Builds a table from one list per column and keeps the lists in step, so that their items act as
 * rows. Each addColumn wraps a new list in a titled frame and, from the second column on, joins
 * the earlier columns and the new one in a split. Row numbers start at 1 and column numbers at 0,
 * and the first list stands for the whole table when rows are counted or the selection is read. A
 * click reaches the other lists through the element names TABLESPLIT and TABLEITEM, while
 * scrolling is shared through scrollGroup_.
 */
#include "layouts/table.h"

#include <QListWidget>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <string_view>

namespace {

// A null element has no name, so climbing past the top of the element tree simply ends.
bool isNamed(iup::Ihandle* ih, std::string_view name)
{
    return ih && iup::GetAttribute(ih, "NAME") == name;
}

QListWidget* listWidget(iup::Ihandle* list)
{
    return qobject_cast<QListWidget*>(iup::widgetOf(list));
}

// The lists show images, so every item keeps room for one: the rows of all
// columns stay the same height and their texts line up, image or not.
class ImageRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // Saved before the base call, which may reduce decorationSize to the size of the item's
        // own icon.
        const QSize room = option->decorationSize; // the list's image size
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = room;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Parts

CTable::ColumnMember::ColumnMember(CTable* owner) : owner_(owner)
{
    iup::Ihandle* list = iup::List();
    iup::SetAttributes(list,
                       "EXPAND=YES,SCROLLBAR=NO,SHOWDRAGDROP=YES,NAME=TABLEITEM,SHOWIMAGE=YES");
    iup::SetCallback(list, "ACTION", CTable_TABLEITEM_ACTION);
    // Read once, when the column is made: setDBLCLICK_CB has to be called before addColumn to have
    // an effect on it.
    if (owner->dblclick_) iup::SetCallback(list, "DBLCLICK_CB", owner->dblclick_);
    // The callback refuses each drop. Moving an item within one list would pair its text with the
    // wrong cells of the other columns.
    iup::SetCallback(list, "DRAGDROP_CB", ignoreEvent_cb);
    handle_ = iup::refOf(list);
}

CTable::ColumnFrame::ColumnFrame(CTable* owner, iup::Ihandle* list, const std::string& title,
                                 const std::string& titleColor, const std::string& titleLineColor)
    : owner_(owner)
{
    iup::Ihandle* frame = iup::FlatFrame(list);
    iup::SetStrAttribute(frame, "TITLE", title);
    // An empty colour leaves the frame's default in place.
    if (!titleColor.empty()) iup::SetStrAttribute(frame, "TITLECOLOR", titleColor);
    if (!titleLineColor.empty()) iup::SetStrAttribute(frame, "TITLELINECOLOR", titleLineColor);
    iup::SetAttributes(frame, "FRAME=NO,FRAMESPACE=0,FRAMEWIDTH=0,TITLELINE=NO");
    handle_ = iup::refOf(frame);
}

CTable::ColumnSplit::ColumnSplit(CTable* owner, const ColumnFrame& left, const ColumnFrame& right,
                                 const std::string& splitColor)
    : owner_(owner)
{
    build(left.getHandle(), right.getHandle(), splitColor, true);
}

CTable::ColumnSplit::ColumnSplit(CTable* owner, const ColumnSplit& left, const ColumnFrame& right,
                                 const std::string& splitColor)
    : owner_(owner)
{
    build(left.getHandle(), right.getHandle(), splitColor, false);
}

// Both constructors end here: the first split joins two frames, each later one joins the previous
// split and a frame. The name TABLESPLIT is what CTable_TABLEITEM_ACTION climbs by.
void CTable::ColumnSplit::build(iup::Ihandle* left, iup::Ihandle* right,
                                const std::string& splitColor, bool first)
{
    iup::Ihandle* split = iup::Split(left, right);
    iup::SetAttribute(split, "COLOR", "255 255 255");
    iup::SetAttributes(split, first ? "BARSIZE=2,EXPAND=YES,NAME=TABLESPLIT"
                                    : "BARSIZE=2, EXPAND=YES,NAME=TABLESPLIT");
    if (!splitColor.empty()) {
        // A coloured bar is drawn plain. Without a colour the bar stays white and shows grip
        // lines.
        iup::SetAttribute(split, "SHOWGRIP", "NO");
        iup::SetStrAttribute(split, "COLOR", splitColor);
    } else {
        iup::SetAttribute(split, "SHOWGRIP", "LINES");
    }
    iup::SetAttribute(iup::GetChild(split, 0), "STYLE", "FILL");
    handle_ = iup::refOf(split);
}

// ---------------------------------------------------------------------------
// The table

CTable::CTable() : scrollGroup_(std::make_shared<ScrollGroup>()) {}

CTable::~CTable()
{
    // Placed elements belong to their dialog; only a table never placed
    // still owns its elements.
    iup::Ihandle* main = getMainHandle();
    if (main && !iup::GetParent(main)) iup::Destroy(main);
}

void CTable::setDBLCLICK_CB(iup::Callback callback)
{
    dblclick_ = std::move(callback);
}

// The last split encloses all columns before it, and a one-column table has just its frame. The
// result changes with each column added, so take it for placing after the last addColumn; it is
// null before the first.
iup::Ihandle* CTable::getMainHandle()
{
    if (!splits_.empty()) return splits_.back().getHandle();
    if (!frames_.empty()) return frames_.back().getHandle();
    return nullptr;
}

iup::Ihandle* CTable::firstList() const
{
    return members_.empty() ? nullptr : members_.front().getHandle();
}

void CTable::addColumn(const std::string& title, const std::string& titleColor,
                       const std::string& titleLineColor, const std::string& splitColor)
{
    members_.emplace_back(this);
    frames_.emplace_back(this, members_.back().getHandle(), title, titleColor, titleLineColor);
    // The splits nest to the left: columns A, B and C become ((A, B), C).
    if (frames_.size() == 2)
        splits_.emplace_back(this, frames_[0], frames_[1], splitColor);
    else if (frames_.size() > 2) {
        const ColumnSplit previous = splits_.back(); // the vector may move as it grows
        splits_.emplace_back(this, previous, frames_.back(), splitColor);
    }

    // Scrolling one column scrolls them all, so only the last column shows
    // a vertical bar; no column shows a horizontal one.
    iup::Ihandle* list = members_.back().getHandle();
    QListWidget* w = listWidget(list);
    if (!w) return;
    w->setItemDelegate(new ImageRowDelegate(w)); // owned by the list widget
    w->setIconSize(QSize(16, 16));               // the size of the program's icons
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (members_.size() > 1)
        if (QListWidget* prev = listWidget(members_[members_.size() - 2].getHandle()))
            prev->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollGroup_->lists.push_back(iup::refOf(list));
    // The lambda holds its own share of the scroll group, so the lists stay linked after the
    // CTable is gone. With w as context, the connection ends with the widget. Setting another
    // bar's value raises valueChanged there too, and busy stops that from coming back round.
    QObject::connect(
        w->verticalScrollBar(), &QScrollBar::valueChanged, w, [g = scrollGroup_, w](int value) {
            if (g->busy) return;
            g->busy = true;
            for (iup::Ref r : g->lists)
                if (QListWidget* other = listWidget(iup::resolve(r)); other && other != w)
                    other->verticalScrollBar()->setValue(value);
            g->busy = false;
        });
}

// Reaches the frame of the newest column only, so call it right after that column's addColumn.
void CTable::setFrameAttribute(const std::string& name, const std::string& value)
{
    if (frames_.empty()) return;
    iup::SetStrAttribute(frames_.back().getHandle(), name, value);
}

// Works on the newest split; a table with fewer than two columns has none and ignores the call.
void CTable::setSplitAttribute(const std::string& name, const std::string& value)
{
    if (splits_.empty()) return;
    iup::SetStrAttribute(splits_.back().getHandle(), name, value);
}

void CTable::setListAttribute(const std::string& name, const std::string& value, int column)
{
    // A negative column means every column; an index past the last one is ignored.
    if (column < 0) {
        for (const ColumnMember& m : members_)
            iup::SetStrAttribute(m.getHandle(), name, value);
    } else if (static_cast<std::size_t>(column) < members_.size()) {
        iup::SetStrAttribute(members_[column].getHandle(), name, value);
    }
}

void CTable::addRow(const std::vector<std::string>& texts)
{
    // A row with more texts than columns is dropped whole. One with fewer leaves the remaining
    // columns an item short, so later rows no longer line up there.
    if (texts.size() > members_.size()) return;
    for (std::size_t i = 0; i < texts.size(); ++i)
        iup::SetStrAttribute(members_[i].getHandle(), "APPENDITEM", texts[i]);
}

void CTable::setRow(const std::vector<std::string>& texts, int row, bool select)
{
    // Rows below 1 name no item.
    if (members_.empty() || row < 1 || getRowCount() < row || texts.size() > members_.size())
        return;
    for (std::size_t i = 0; i < texts.size(); ++i)
        iup::SetStrAttributeId(members_[i].getHandle(), "", row, texts[i].c_str());
    if (select) selectRow(row);
}

void CTable::removeRow(int row)
{
    if (row <= 0) return;
    for (const ColumnMember& m : members_) {
        iup::Ihandle* list = m.getHandle();
        // Each list is checked by its own count, because columns may differ in length.
        if (iup::GetInt(list, "COUNT") >= row)
            iup::SetStrAttribute(list, "REMOVEITEM", std::to_string(row));
    }
}

void CTable::removeAllRows()
{
    for (const ColumnMember& m : members_)
        iup::SetAttribute(m.getHandle(), "REMOVEITEM", "ALL");
}

// Sets the selection in each list, as a click does through selectTableItems. An upper bound is not
// checked here; setRow checks it before calling.
void CTable::selectRow(int row)
{
    if (row <= 0) return;
    for (const ColumnMember& m : members_)
        iup::SetStrAttribute(m.getHandle(), "VALUE", std::to_string(row));
}

// Gives -1 for a table without columns. getRowValues takes any result below 1 as no selection.
int32_t CTable::getSelectedRow()
{
    if (members_.empty()) return -1;
    return iup::GetInt(firstList(), "VALUE");
}

std::vector<std::string> CTable::getRowValues(int row)
{
    // A row below 1 asks for the selected row; without a selection the result is empty.
    if (row < 1) row = getSelectedRow();
    if (row < 1 || members_.empty() || getRowCount() < row) return {};
    std::vector<std::string> values;
    values.reserve(members_.size());
    // A column shorter than the first gives the empty text for its cell.
    for (const ColumnMember& m : members_)
        values.push_back(iup::GetAttributeId(m.getHandle(), "", row));
    return values;
}

// Counts the first column, which addRow fills whenever it gets at least one text.
int32_t CTable::getRowCount()
{
    if (members_.empty()) return 0;
    return iup::GetInt(firstList(), "COUNT");
}

std::size_t CTable::getColumnCount()
{
    return frames_.size();
}

void CTable::setRowImage(const std::string& imageName, int row, int32_t columnMask)
{
    if (row <= 0 || members_.empty()) return;
    const auto mask = static_cast<uint32_t>(columnMask);
    for (std::size_t i = 0; i < members_.size(); ++i) {
        // Bit i of the mask stands for column i: 5 is binary 101 and picks columns 0 and 2, and -1
        // picks all. The bits repeat after 32 columns, so column 33 follows bit 1.
        if (!(mask & (1u << (i % 32)))) continue;
        // An empty name is passed as null, which takes the image away.
        iup::SetStrAttributeId(members_[i].getHandle(), "IMAGE", row,
                               imageName.empty() ? nullptr : imageName.c_str());
    }
}

void CTable::changeColor(const std::string& titleColor, const std::string& titleLineColor,
                         const std::string& splitColor)
{
    for (const ColumnFrame& f : frames_) {
        if (!titleColor.empty()) iup::SetStrAttribute(f.getHandle(), "TITLECOLOR", titleColor);
        if (!titleLineColor.empty())
            iup::SetStrAttribute(f.getHandle(), "TITLELINECOLOR", titleLineColor);
    }
    if (splitColor.empty()) return;
    for (const ColumnSplit& s : splits_) {
        // "-1" brings back the grip lines and leaves COLOR as it was; another value hides the grip
        // and colours the bar, as build does.
        if (splitColor == "-1") {
            iup::SetAttribute(s.getHandle(), "SHOWGRIP", "LINES");
        } else {
            iup::SetAttribute(s.getHandle(), "SHOWGRIP", "NO");
            iup::SetStrAttribute(s.getHandle(), "COLOR", splitColor);
        }
    }
}

// ---------------------------------------------------------------------------
// Callbacks

int CTable_TABLEITEM_ACTION(iup::Ihandle* list, const char*, int item, int)
{
    // Climb from the frame through the chain of splits to the outermost one.
    iup::Ihandle* frame = iup::GetParent(list);
    // With three columns, a list in the first has the frame above it, then the inner split, then
    // the outer one, where the climb stops.
    iup::Ihandle* top = iup::GetParent(frame);
    while (isNamed(iup::GetParent(top), "TABLESPLIT"))
        top = iup::GetParent(top);
    // A one-column table has no split: its frame alone holds its lists, while
    // the container above may hold the lists of other tables.
    selectTableItems(item, isNamed(top, "TABLESPLIT") ? top : frame);
    return iup::DEFAULT;
}

int ignoreEvent_cb(iup::Ihandle*, int, int, int, int)
{
    // As the answer to DRAGDROP_CB, IGNORE keeps the list from moving the item.
    return iup::IGNORE;
}

// Walks the tree below the container depth first. Splits and frames have other names and are
// entered, while each TABLEITEM list gets the row number as its VALUE. The container should hold
// one table alone, or lists of another would be selected too.
void selectTableItems(int item, iup::Ihandle* container)
{
    const std::string value = std::to_string(item);
    for (iup::Ihandle* child = iup::GetNextChild(container, nullptr); child;
         child = iup::GetNextChild(container, child)) {
        if (isNamed(child, "TABLEITEM"))
            iup::SetStrAttribute(child, "VALUE", value);
        else
            selectTableItems(item, child);
    }
}
