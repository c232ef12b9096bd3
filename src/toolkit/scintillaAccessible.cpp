// The editor's accessible text for assistive tools. The control's own
// interface turns every byte position into a character offset by counting
// from the start of the text, and it does so on every edit and every caret
// move whether or not a tool listens. This one answers through the engine's
// UTF-16 line index (made the first time a tool asks): an offset costs one
// line, not the text before it.
#include "toolkit/internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <Qsci/qsciscintillabase.h>

#include <mutex>

namespace iup::detail {

namespace {

using SB = QsciScintillaBase;

// The base class's own SendScintilla, not the one SciWidget puts over it, so questions asked here
// stay out of that class's accounting. An edit made this way has its callbacks queued for the
// event loop.
long send(const SB* sb, unsigned msg, unsigned long w = 0, long l = 0)
{
    return sb->SendScintilla(msg, w, l);
}

// Asks before allocating, so repeated calls do not allocate again. Both conversions below call it
// first, because the line index messages need the index to exist.
void ensureIndex(const SB* sb)
{
    if (!(send(sb, SB::SCI_GETLINECHARACTERINDEX) & SB::SC_LINECHARACTERINDEX_UTF16))
        send(sb, SB::SCI_ALLOCATELINECHARACTERINDEX, SB::SC_LINECHARACTERINDEX_UTF16);
}

// Byte position to UTF-16 offset and back.
int offsetOf(const SB* sb, long pos)
{
    ensureIndex(sb);
    const long line = send(sb, SB::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const long start = send(sb, SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long base = send(sb, SB::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                           SB::SC_LINECHARACTERINDEX_UTF16);
    // The index gives the offset of the line start, and only the part of the line before pos is
    // counted. A line starting at byte 12 and offset 10, with a 2-byte letter and a 4-byte emoji
    // before byte 18, gives 10 + 1 + 2 = 13.
    return static_cast<int>(
        base + send(sb, SB::SCI_COUNTCODEUNITS, static_cast<unsigned long>(start), pos));
}

long positionOf(const SB* sb, int offset)
{
    ensureIndex(sb);
    // Zero and negative offsets both mean the start of the text.
    if (offset <= 0) return 0;
    const long line = send(sb, SB::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
                           SB::SC_LINECHARACTERINDEX_UTF16);
    const long start = send(sb, SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long base = send(sb, SB::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                           SB::SC_LINECHARACTERINDEX_UTF16);
    // The rest of the way is counted in UTF-16 units from the start of the line found, so here too
    // the work is bounded by one line.
    const long delta = offset - base;
    long p = send(sb, SB::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(start), delta);
    // The engine answers 0 for an offset inside a surrogate pair: the pair's
    // start then.
    if (p == 0 && delta > 0)
        p = send(sb, SB::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(start),
                 delta - 1);
    return p;
}

// The text of bytes [a, b), empty when the range is empty or reversed. The buffer has one byte
// more than the range for the terminator the engine writes, and the explicit length keeps that
// byte out of the result.
QString bytesAt(const SB* sb, long a, long b)
{
    if (b <= a) return {};
    QByteArray bytes(static_cast<int>(b - a) + 1, '\0');
    sb->SendScintilla(SB::SCI_GETTEXTRANGE, a, b, bytes.data());
    return QString::fromUtf8(bytes.constData(), static_cast<int>(b - a));
}

// The border between two ways of counting: Qt's interfaces speak of UTF-16 offsets, the engine of
// UTF-8 byte positions. The methods convert with positionOf on the way in and offsetOf on the way
// out, and keep no text or state of their own.
class EditorAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface
{
public:
    explicit EditorAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    SB* sb() const { return static_cast<SB*>(widget()); }

    // Qt finds the text interfaces through this call. The casts matter: with several base classes
    // each interface sits at its own address, and the void pointer must be that of the one asked
    // for.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.selectableText = true;
        st.multiLine = true;
        if (send(sb(), SB::SCI_GETREADONLY))
            st.readOnly = true;
        else
            st.editable = true;
        return st;
    }

    void selection(int index, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // There is one selection at most, with index 0. Another index, or no selection, leaves
        // both offsets at 0.
        if (index != 0 || selectionCount() == 0) return;
        *startOffset = offsetOf(sb(), send(sb(), SB::SCI_GETSELECTIONSTART));
        *endOffset = offsetOf(sb(), send(sb(), SB::SCI_GETSELECTIONEND));
    }
    int selectionCount() const override
    {
        // The comparison gives 0 or 1: an empty selection, the bare caret, counts as none.
        return send(sb(), SB::SCI_GETSELECTIONSTART) != send(sb(), SB::SCI_GETSELECTIONEND);
    }
    // A second selection is not kept: the new range replaces the current one.
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override
    {
        // The selection collapses onto the caret, so the caret does not move.
        if (index == 0) send(sb(), SB::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret()));
    }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        if (index != 0) return;
        // The start becomes the anchor and the end becomes the caret.
        send(sb(), SB::SCI_SETSEL, static_cast<unsigned long>(positionOf(sb(), startOffset)),
             positionOf(sb(), endOffset));
    }
    int cursorPosition() const override { return offsetOf(sb(), caret()); }
    void setCursorPosition(int position) override
    {
        send(sb(), SB::SCI_GOTOPOS, static_cast<unsigned long>(positionOf(sb(), position)));
    }

    QString text(int startOffset, int endOffset) const override
    {
        return bytesAt(sb(), positionOf(sb(), startOffset), positionOf(sb(), endOffset));
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        long a = 0, b = 0;
        // Characters, lines and the whole text are answered here. The other boundaries, such as
        // words, go to Qt's general implementation, which works on the text of the control.
        if (!bounds(offset, type, a, b))
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        *startOffset = offsetOf(sb(), a);
        *endOffset = offsetOf(sb(), b);
        return bytesAt(sb(), a, b);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        long a = 0, b = 0;
        if (!bounds(offset, type, a, b))
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        *startOffset = *endOffset = -1;
        // Nothing lies before the first unit: the text is empty and both offsets stay -1.
        // Otherwise the offset just before this unit falls in the previous one: for a line
        // starting at offset 20, offset 19 is asked for.
        if (a == 0) return {};
        return textAtOffset(offsetOf(sb(), a) - 1, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        long a = 0, b = 0;
        if (!bounds(offset, type, a, b))
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        *startOffset = *endOffset = -1;
        // A unit that reaches the end of the text has no successor. Otherwise its end, b, is where
        // the next unit starts.
        if (b >= send(sb(), SB::SCI_GETLENGTH)) return {};
        return textAtOffset(offsetOf(sb(), b), type, startOffset, endOffset);
    }
    int characterCount() const override { return offsetOf(sb(), send(sb(), SB::SCI_GETLENGTH)); }
    QRect characterRect(int offset) const override
    {
        const long p = positionOf(sb(), offset);
        const long next = send(sb(), SB::SCI_POSITIONAFTER, static_cast<unsigned long>(p));
        const int x = static_cast<int>(send(sb(), SB::SCI_POINTXFROMPOSITION, 0, p));
        const int y = static_cast<int>(send(sb(), SB::SCI_POINTYFROMPOSITION, 0, p));
        const int x2 = static_cast<int>(send(sb(), SB::SCI_POINTXFROMPOSITION, 0, next));
        const int h =
            static_cast<int>(send(sb(), SB::SCI_TEXTHEIGHT,
                                  static_cast<unsigned long>(send(sb(), SB::SCI_LINEFROMPOSITION,
                                                                  static_cast<unsigned long>(p)))));
        // At the end of a line the next position is on another line and x2 may lie left of x, so
        // the width is at least 1.
        QRect r(x, y, std::max(1, x2 - x), h);
        // The engine gives coordinates within the viewport, while assistive tools expect screen
        // coordinates.
        r.moveTo(sb()->viewport()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint p = sb()->viewport()->mapFromGlobal(point);
        // The CLOSE form of the message answers -1 for a point that is not near a character, and
        // that is passed on as -1.
        const long pos =
            send(sb(), SB::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(p.x()), p.y());
        return pos < 0 ? -1 : offsetOf(sb(), pos);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The engine takes the secondary position first. The start of the range is the primary
        // one, favoured when the whole range does not fit in the view.
        send(sb(), SB::SCI_SCROLLRANGE, static_cast<unsigned long>(positionOf(sb(), endIndex)),
             positionOf(sb(), startIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, {});
    }
    void insertText(int offset, const QString& text) override
    {
        const QByteArray bytes = text.toUtf8();
        // The engine reads up to the terminating zero, so the encoded bytes are held in a local
        // that outlives the call.
        send(sb(), SB::SCI_INSERTTEXT, static_cast<unsigned long>(positionOf(sb(), offset)),
             reinterpret_cast<long>(bytes.constData()));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // The replacement works through the selection, so a selection the user had is lost.
        // deleteText comes here with an empty text.
        setSelection(0, startOffset, endOffset);
        const QByteArray bytes = text.toUtf8();
        send(sb(), SB::SCI_REPLACESEL, 0, reinterpret_cast<long>(bytes.constData()));
    }

private:
    long caret() const { return send(sb(), SB::SCI_GETCURRENTPOS); }

    // The bytes [a, b) of the character or line at offset; false for the
    // boundaries left to the general reading.
    bool bounds(int offset, QAccessible::TextBoundaryType type, long& a, long& b) const
    {
        const long length = send(sb(), SB::SCI_GETLENGTH);
        // A negative offset stands for the end of the text.
        const long p = offset < 0 ? length : positionOf(sb(), offset);
        switch (type) {
        case QAccessible::CharBoundary:
            a = p;
            b = send(sb(), SB::SCI_POSITIONAFTER, static_cast<unsigned long>(p));
            return true;
        case QAccessible::LineBoundary: {
            const long line = send(sb(), SB::SCI_LINEFROMPOSITION, static_cast<unsigned long>(p));
            a = send(sb(), SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
            // The line end belongs to the line, because b is the start of the next one. A negative
            // answer is replaced by the length of the text.
            b = send(sb(), SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
            if (b < 0) b = length;
            return true;
        }
        case QAccessible::NoBoundary:
            a = 0;
            b = length;
            return true;
        default:
            return false;
        }
    }
};

// Qt offers the class names of an object one after another, the most derived first. Returning null
// lets it go on to the base classes and the other factories.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QsciScintillaBase") || !object || !object->isWidgetType())
        return nullptr;
    return new EditorAccessible(static_cast<QWidget*>(object));
}

} // namespace

void installEditorAccessibility()
{
    // Each new SciWidget calls this, but the factory is to be installed once per process.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

void editorTextInserted(QWidget* editor, long position, std::string_view text)
{
    // Asked first, so that without a listening tool an edit costs nothing here, not even the line
    // index. The two functions below do the same.
    if (!QAccessible::isActive()) return;
    auto* sb = static_cast<SB*>(editor);
    QAccessibleTextInsertEvent e(editor, offsetOf(sb, position),
                                 QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    QAccessible::updateAccessibility(&e);
}

// Must be called while the text is still there, since the removed text is read back from the
// engine.
void editorTextRemoved(QWidget* editor, long position, long length)
{
    if (!QAccessible::isActive()) return;
    auto* sb = static_cast<SB*>(editor);
    QAccessibleTextRemoveEvent e(editor, offsetOf(sb, position),
                                 bytesAt(sb, position, position + length));
    QAccessible::updateAccessibility(&e);
}

void editorCaretMoved(QWidget* editor)
{
    if (!QAccessible::isActive()) return;
    auto* sb = static_cast<SB*>(editor);
    QAccessibleTextCursorEvent e(editor, offsetOf(sb, send(sb, SB::SCI_GETCURRENTPOS)));
    QAccessible::updateAccessibility(&e);
}

} // namespace iup::detail
