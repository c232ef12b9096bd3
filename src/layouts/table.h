// A multi-column list: one list per column, each in a titled flat frame, the
// frames chained side by side by splits whose bars resize the columns. A row
// is the item with the same number in every column list; choosing an item in
// any column chooses that row in all of them, and scrolling one column
// scrolls the others.
//
// Use: create the table, set the double-click callback, add the columns, then
// place getMainHandle() in a layout (the layout's dialog owns the elements
// from then on). A table whose elements were never placed destroys them when
// it ends. Rows and columns count from 1 unless said otherwise.
//
// GUI thread only.
#pragma once

#include "toolkit/iup.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTable
{
public:
    // The parts hold weak references: a part whose element was destroyed with
    // its dialog gives a null handle, and every call on it does nothing.
    class ColumnMember
    {
    public:
        explicit ColumnMember(CTable* owner);
        iup::Ihandle* getHandle() const { return iup::resolve(handle_); }
        CTable* getOwner() const { return owner_; }

    private:
        iup::Ref handle_;
        CTable* owner_;
    };

    class ColumnFrame
    {
    public:
        ColumnFrame(CTable* owner, iup::Ihandle* list, const std::string& title,
                    const std::string& titleColor, const std::string& titleLineColor);
        iup::Ihandle* getHandle() const { return iup::resolve(handle_); }
        CTable* getOwner() const { return owner_; }

    private:
        iup::Ref handle_;
        CTable* owner_;
    };

    class ColumnSplit
    {
    public:
        // The first split joins the first two frames.
        ColumnSplit(CTable* owner, const ColumnFrame& left, const ColumnFrame& right,
                    const std::string& splitColor);
        // Every later one joins the previous split and the new frame.
        ColumnSplit(CTable* owner, const ColumnSplit& left, const ColumnFrame& right,
                    const std::string& splitColor);
        iup::Ihandle* getHandle() const { return iup::resolve(handle_); }
        CTable* getOwner() const { return owner_; }

    private:
        void build(iup::Ihandle* left, iup::Ihandle* right, const std::string& splitColor,
                   bool first);
        iup::Ref handle_;
        CTable* owner_;
    };

    CTable();
    virtual ~CTable();
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    // Reaches only the columns added afterwards.
    virtual void setDBLCLICK_CB(iup::Callback callback);
    // The last split, else the only frame; null for a table without columns.
    virtual iup::Ihandle* getMainHandle();
    // Empty colour texts mean "not given".
    virtual void addColumn(const std::string& title, const std::string& titleColor = "",
                           const std::string& titleLineColor = "",
                           const std::string& splitColor = "");
    virtual void setFrameAttribute(const std::string& name, const std::string& value);
    // On the last split: VALUE sets the last column's share.
    virtual void setSplitAttribute(const std::string& name, const std::string& value);
    // column is 0-based; a negative column sets every column list.
    virtual void setListAttribute(const std::string& name, const std::string& value, int column);
    // Nothing when there are more texts than columns; a shorter row leaves
    // the remaining columns without an item.
    virtual void addRow(const std::vector<std::string>& texts);
    virtual void setRow(const std::vector<std::string>& texts, int row, bool select = false);
    virtual void removeRow(int row);
    virtual void removeAllRows();
    virtual void selectRow(int row);
    virtual int32_t getSelectedRow();                            // 0 when none, -1 without columns
    virtual std::vector<std::string> getRowValues(int row = -1); // row < 1: the selected row
    virtual int32_t getRowCount();
    virtual std::size_t getColumnCount();
    // The image (an image handle name; empty removes it) of item row in every
    // column i (0-based) whose bit i % 32 of columnMask is set.
    virtual void setRowImage(const std::string& imageName, int row, int32_t columnMask);
    // "-1" as split colour shows grip lines again; empty texts change nothing.
    virtual void changeColor(const std::string& titleColor, const std::string& titleLineColor,
                             const std::string& splitColor);

private:
    iup::Ihandle* firstList() const;

    // The lists of one table scroll together. The guard stops a list whose
    // range is shorter (a short row) from pulling the others back.
    struct ScrollGroup
    {
        std::vector<iup::Ref> lists;
        bool busy = false;
    };

    iup::Callback dblclick_;
    std::vector<ColumnFrame> frames_;
    std::vector<ColumnMember> members_;
    std::vector<ColumnSplit> splits_;
    // Shared with the scroll connections, which may outlive the table.
    std::shared_ptr<ScrollGroup> scrollGroup_;
};

// The ACTION of every column list: the item chosen (or left) in one column
// becomes the chosen item of every column of its table.
int CTable_TABLEITEM_ACTION(iup::Ihandle* list, const char* text, int item, int state);
// The DRAGDROP_CB of every column list: items are never moved by dragging.
int ignoreEvent_cb(iup::Ihandle* ih, int dragId, int dropId, int shift, int control);
// Sets VALUE := item on every column list ("TABLEITEM") under container.
void selectTableItems(int item, iup::Ihandle* container);
