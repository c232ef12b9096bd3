// Message, file, font and colour dialogs and the simple boxes. Each goes
// through the responder when one is installed.
#include "toolkit/internal.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>

namespace iup {

namespace {

// What the responder and the real dialog learn of every popup element.
PopupRequest elementRequest(PopupKind kind, Ihandle* ih, int x, int y)
{
    // Only the fields that every kind shares are set here; each popup adds its own (text, files or
    // value) before the request goes out.
    PopupRequest req;
    req.kind = kind;
    req.element = ih;
    req.title = GetAttribute(ih, "TITLE");
    req.x = x;
    req.y = y;
    return req;
}

QString qs(const std::string& v)
{
    return QString::fromStdString(v);
}

// The match is exact, so an empty or unknown set name gives the single OK. In sets of several
// buttons the refusing one stands last, because runMessage answers with the last button when a box
// is closed without a choice.
std::vector<std::string> buttonTitles(const std::string& buttons)
{
    if (buttons == "OKCANCEL") return {"OK", "Cancel"};
    if (buttons == "RETRYCANCEL") return {"Retry", "Cancel"};
    if (buttons == "YESNO") return {"Yes", "No"};
    if (buttons == "YESNOCANCEL") return {"Yes", "No", "Cancel"};
    return {"OK"};
}

// The buttons' texts with a keyboard mnemonic each (Alt and the letter), as
// the desktop's own boxes have them: the first letter not taken by an earlier
// button; a "&" of the title itself stays a plain "&".
std::vector<QString> withMnemonics(const std::vector<std::string>& titles)
{
    std::vector<QString> out;
    QString taken;
    for (const std::string& title : titles) {
        QString text = qs(title);
        // Doubling comes before the mnemonic is inserted, or the inserted mark would itself be
        // doubled and shown as text.
        text.replace('&', "&&");
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i].toLower();
            // For "Save" and "Skip" the first takes s and becomes "&Save"; the second finds s
            // taken, moves on to k and becomes "S&kip". A title with no free letter or digit is
            // left without a mnemonic.
            if (!c.isLetterOrNumber() || taken.contains(c)) continue;
            taken += c;
            text.insert(i, '&');
            break;
        }
        out.push_back(text);
    }
    return out;
}

// Asks the responder or shows a real box; returns 1..n, the last (negative)
// button when closed without choosing.
int runMessage(PopupRequest req, QWidget* parent)
{
    // Titles given by the caller win over the named set. After this line there is at least one
    // button, which the clamp and the indexing below rely on.
    if (req.buttonTitles.empty()) req.buttonTitles = buttonTitles(req.buttons);
    const int n = static_cast<int>(req.buttonTitles.size());
    if (const PopupResponder* r = detail::responder()) {
        PopupAnswer a = (*r)(req);
        // An answer outside 1..n counts as closing the box: with three buttons both 0 and 4 give
        // 3. An answer marked real falls through to the box below.
        if (!a.real) return a.button >= 1 && a.button <= n ? a.button : n;
    }
    QMessageBox box(parent);
    box.setWindowTitle(qs(req.title));
    box.setText(qs(req.text));
    const std::string& t = req.dialogType;
    box.setIcon(t == "ERROR"         ? QMessageBox::Critical
                : t == "WARNING"     ? QMessageBox::Warning
                : t == "QUESTION"    ? QMessageBox::Question
                : t == "INFORMATION" ? QMessageBox::Information
                                     : QMessageBox::NoIcon);
    std::vector<QPushButton*> buttons;
    const std::vector<QString> texts = withMnemonics(req.buttonTitles);
    for (int i = 0; i < n; ++i) {
        // A lone button accepts; among several the last one rejects. The role affects where the
        // platform places a button, but the result is counted from the order in the buttons
        // vector, so it does not depend on the layout.
        auto role = i == n - 1 && n > 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        buttons.push_back(box.addButton(texts[static_cast<std::size_t>(i)], role));
    }
    // A default of 5 with two buttons selects the second.
    int def = std::clamp(req.buttonDefault, 1, n);
    box.setDefaultButton(buttons[def - 1]);
    // Escape and the window's close control then act as the last button, which keeps a dismissed
    // box equal to the negative answer.
    box.setEscapeButton(buttons[n - 1]);
    box.exec();
    for (int i = 0; i < n; ++i)
        if (box.clickedButton() == buttons[i]) return i + 1;
    return n;
}

// ---- messagedlg ----------------------------------------------------------------------
class StandaloneClass : public ElementClass
{
public:
    explicit StandaloneClass(std::string name) : ElementClass(std::move(name), ChildPolicy::None) {}
    // No native object belongs to the element: the real dialog is built inside popup and is gone
    // when popup returns, so attributes are read afresh on each run.
    void create(Ihandle*) override {}
    bool isContainer() const override { return false; }
};

// Turns the element's attributes into a request for runMessage and stores the 1-based button
// number in BUTTONRESPONSE.
class MessageDlgClass : public StandaloneClass
{
public:
    MessageDlgClass() : StandaloneClass("messagedlg")
    {
        attr("DIALOGTYPE", {nullptr, nullptr, AttrNone, "MESSAGE"});
        attr("BUTTONS", {nullptr, nullptr, AttrNone, "OK"});
        attr("BUTTONDEFAULT", {nullptr, nullptr, AttrNone, "1"});
    }
    int popup(Ihandle* ih, int x, int y) override
    {
        PopupRequest req = elementRequest(PopupKind::Message, ih, x, y);
        req.text = GetAttribute(ih, "VALUE");
        req.dialogType = GetAttribute(ih, "DIALOGTYPE");
        req.buttons = GetAttribute(ih, "BUTTONS");
        // Only the lower bound is applied here; runMessage knows the number of buttons and applies
        // the upper one.
        req.buttonDefault = std::max(1, GetInt(ih, "BUTTONDEFAULT"));
        // Other code runs while the box is open and may destroy the element. The reference is
        // taken before and resolved after, and ih must not be used once runMessage has returned.
        Ref ref = refOf(ih);
        int b = runMessage(req, detail::parentWindowFor(ih));
        if (Ihandle* still = resolve(ref)) SetInt(still, "BUTTONRESPONSE", b);
        return NOERROR;
    }
};

// ---- filedlg ------------------------------------------------------------------------------
QStringList nameFilters(const std::string& ext, const std::string& filter)
{
    // EXTFILTER wins and FILTER is read only when it is empty. "Text|*.txt;*.md|All|*.*|" gives
    // "Text (*.txt *.md)" and "All (*.*)", the form Qt expects, with spaces between the patterns.
    QStringList r;
    if (!ext.empty()) {
        QStringList parts = qs(ext).split('|');
        // Parts are taken in pairs of label and patterns; the bound drops the empty part left
        // after a closing bar.
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            // A skipped pair takes no number, so FILTERUSED and EXECUTABLEFILTER count only the
            // entries kept in the result.
            if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
            QString pats = parts[i + 1];
            pats.replace(';', ' ');
            r << parts[i] + " (" + pats + ")";
        }
    } else if (!filter.empty()) {
        QString pats = qs(filter);
        pats.replace(';', ' ');
        // A plain filter has no label, so the patterns serve as one: "*.c;*.h" becomes "*.c *.h
        // (*.c *.h)".
        r << pats + " (" + pats + ")";
    }
    return r;
}

// Folders and files that may be executed. (QDir::Executable alone would hide
// every readable entry, so the list would be empty.)
class ExecutablesOnly : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setOn(bool on)
    {
        // Filtering the list again costs a test of every loaded row, so an unchanged state returns
        // early.
        if (on == on_) return;
        on_ = on;
        invalidateFilter();
    }

protected:
    // Row and parent are positions in the source model, so the file is looked up there and not
    // through this proxy. With the switch off, or over a source that is not a file system model,
    // each row passes.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!on_) return true;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }

private:
    bool on_ = false;
};

// While the entry `executable` (1-based) of the filters is chosen, only files
// that may be executed are listed (with the folders to walk through).
void listExecutablesFor(QFileDialog& d, const QStringList& filters, int executable)
{
    // A number outside the list leaves the dialog without a proxy, showing files as usual.
    if (executable < 1 || executable > filters.size()) return;
    // The entry is recognised by its text, and the lambda keeps its own copy because it is called
    // after this function has returned.
    const QString wanted = filters[executable - 1];
    // The dialog is the parent and deletes the proxy with itself.
    auto* proxy = new ExecutablesOnly(&d);
    // Only Qt's own dialog accepts a proxy model, so the caller has to turn the native dialog off
    // first.
    d.setProxyModel(proxy);
    auto apply = [proxy, wanted](const QString& chosen) { proxy->setOn(chosen == wanted); };
    QObject::connect(&d, &QFileDialog::filterSelected, proxy, apply);
    // The signal reports later choices only, so the state for the filter selected at opening is
    // set by hand.
    apply(d.selectedNameFilter());
}

// Runs the open, save or folder dialog and writes the outcome to the element: STATUS is "-1" when
// nothing was chosen, "1" for a new file in a SAVE dialog and "0" otherwise, with the path or
// paths in VALUE and the 1-based filter in FILTERUSED.
class FileDlgClass : public StandaloneClass
{
public:
    FileDlgClass() : StandaloneClass("filedlg")
    {
        attr("DIALOGTYPE", {nullptr, nullptr, AttrNone, "OPEN"});
    }
    int popup(Ihandle* ih, int x, int y) override
    {
        PopupRequest req = elementRequest(PopupKind::File, ih, x, y);
        req.dialogType = GetAttribute(ih, "DIALOGTYPE");
        req.directory = GetAttribute(ih, "DIRECTORY");
        req.file = GetAttribute(ih, "FILE");
        req.extFilter = GetAttribute(ih, "EXTFILTER");
        req.multipleFiles = isYes(GetAttribute(ih, "MULTIPLEFILES"));
        std::vector<std::string> files;
        int filterUsed = 1;
        bool answered = false;
        Ref ref = refOf(ih);
        if (const PopupResponder* r = detail::responder()) {
            PopupAnswer a = (*r)(req);
            if (!a.real) {
                files = a.files;
                filterUsed = a.filterUsed;
                answered = true;
            }
        }
        if (!answered) {
            QFileDialog d(detail::parentWindowFor(ih), qs(req.title));
            // Set ahead of the other properties, since it decides which implementation they apply
            // to.
            d.setOption(QFileDialog::DontUseNativeDialog);
            if (req.dialogType == "SAVE") {
                d.setAcceptMode(QFileDialog::AcceptSave);
                d.setFileMode(QFileDialog::AnyFile);
            } else if (req.dialogType == "DIR") {
                d.setFileMode(QFileDialog::Directory);
                d.setOption(QFileDialog::ShowDirsOnly);
            } else {
                // Any type other than SAVE and DIR opens existing files; MULTIPLEFILES matters in
                // this branch only.
                d.setFileMode(req.multipleFiles ? QFileDialog::ExistingFiles
                                                : QFileDialog::ExistingFile);
            }
            QStringList filters = nameFilters(req.extFilter, GetAttribute(ih, "FILTER"));
            if (!filters.isEmpty()) d.setNameFilters(filters);
            // Has to follow setNameFilters, because it reads the filter that is selected at that
            // moment.
            listExecutablesFor(d, filters, GetInt(ih, "EXECUTABLEFILTER"));
            // The folder is set before the file, so that a bare name in FILE is selected within
            // it.
            if (!req.directory.empty()) d.setDirectory(qs(req.directory));
            if (!req.file.empty()) d.selectFile(qs(req.file));
            if (d.exec() == QDialog::Accepted) {
                for (const QString& f : d.selectedFiles())
                    files.push_back(f.toStdString());
                // indexOf counts from 0 and gives -1 for no match: the second filter yields 2, and
                // a dialog without filters yields 0, raised to 1.
                filterUsed =
                    std::max(1, static_cast<int>(filters.indexOf(d.selectedNameFilter())) + 1);
            }
        }
        // The responder or the dialog's event loop may have destroyed the element; then there is
        // nowhere to store a result.
        Ihandle* still = resolve(ref);
        if (!still) return NOERROR;
        // An empty list means cancelled, from the responder as well as from the dialog. FILTERUSED
        // keeps what it held before.
        if (files.empty()) {
            SetAttribute(still, "STATUS", "-1");
            SetAttribute(still, "VALUE", nullptr);
            return NOERROR;
        }
        std::string value;
        // One file is stored as its full path without bars. Two files /a/x.txt and /a/y.txt become
        // "/a|x.txt|y.txt|", with the folder taken from the first.
        if (files.size() == 1) {
            value = files[0];
        } else {
            // several names: "folder|name1|name2|"
            QString dir = QFileInfo(qs(files[0])).absolutePath();
            value = dir.toStdString() + "|";
            for (auto& f : files)
                value += QFileInfo(qs(f)).fileName().toStdString() + "|";
        }
        bool exists = QFileInfo::exists(qs(files[0]));
        SetAttribute(still, "STATUS", req.dialogType == "SAVE" && !exists ? "1" : "0");
        SetAttribute(still, "VALUE", value);
        SetInt(still, "FILTERUSED", filterUsed);
        return NOERROR;
    }
};

// ---- font and colour ------------------------------------------------------------------------
// Both pick one value: the responder answers in its text form, else the real
// dialog runs; nothing chosen unsets STATUS.
class ValueDlgClass : public StandaloneClass
{
public:
    ValueDlgClass(std::string name, PopupKind kind) : StandaloneClass(std::move(name)), kind_(kind)
    {
    }
    int popup(Ihandle* ih, int x, int y) override
    {
        PopupRequest req = elementRequest(kind_, ih, x, y);
        req.value = GetAttribute(ih, "VALUE");
        Ref ref = refOf(ih);
        std::string chosen;
        bool answered = false;
        if (const PopupResponder* r = detail::responder()) {
            PopupAnswer a = (*r)(req);
            if (!a.real) {
                chosen = a.value;
                answered = true;
            }
        }
        if (!answered) chosen = runReal(ih, req);
        Ihandle* still = resolve(ref);
        if (!still) return NOERROR;
        // An empty text is the sign for cancelled, so a responder cancels by leaving its value
        // empty. VALUE stays as it was, unlike in the file dialog, which unsets it.
        if (chosen.empty()) {
            SetAttribute(still, "STATUS", nullptr);
        } else {
            SetAttribute(still, "STATUS", "1");
            SetAttribute(still, "VALUE", chosen);
        }
        return NOERROR;
    }

protected:
    // The value chosen in the real dialog, empty when cancelled.
    virtual std::string runReal(Ihandle* ih, const PopupRequest& req) = 0;

private:
    PopupKind kind_;
};

// Opens on the font in VALUE, or on the application's font when that text is missing or cannot be
// parsed, and returns the choice as font text.
class FontDlgClass : public ValueDlgClass
{
public:
    FontDlgClass() : ValueDlgClass("fontdlg", PopupKind::Font) {}

protected:
    std::string runReal(Ihandle* ih, const PopupRequest& req) override
    {
        QFont initial = parseFont(req.value).value_or(QApplication::font());
        // The dialog lists the installed faces only: it opens on the one that
        // stands in for the face asked for, at its size and style.
        initial.setFamily(QFontInfo(initial).family());
        QFontDialog d(initial, detail::parentWindowFor(ih));
        d.setOption(QFontDialog::DontUseNativeDialog);
        d.setWindowTitle(qs(req.title));
        // Read back from the dialog rather than taken from initial, so that the comparison after
        // OK starts from what the dialog really holds.
        const QFont start = d.currentFont();
        if (d.exec() != QDialog::Accepted) return {};
        const QFont f = d.selectedFont();
        auto same = [](const QFont& a, const QFont& b) {
            return a.family() == b.family() && a.pointSize() == b.pointSize() &&
                   a.weight() == b.weight() && a.italic() == b.italic() &&
                   a.underline() == b.underline() && a.strikeOut() == b.strikeOut();
        };
        // OK without a change keeps the text as it came, face name and all.
        if (!req.value.empty() && same(f, start)) return req.value;
        // Also reached when VALUE was empty and the user accepted the font unchanged: that is
        // still a choice, and an empty result would count as cancelled.
        return formatFont(f);
    }
};

// Starts from the colour in VALUE, or white when it cannot be parsed.
class ColorDlgClass : public ValueDlgClass
{
public:
    ColorDlgClass() : ValueDlgClass("colordlg", PopupKind::Color) {}

protected:
    std::string runReal(Ihandle* ih, const PopupRequest& req) override
    {
        QColor initial = parseColor(req.value).value_or(Qt::white);
        QColor c = QColorDialog::getColor(initial, detail::parentWindowFor(ih), qs(req.title),
                                          QColorDialog::DontUseNativeDialog);
        // getColor returns an invalid colour on cancel, which becomes the empty text that popup
        // takes as nothing chosen.
        return c.isValid() ? formatColor(c) : std::string();
    }
};

// Building a std::string from a null pointer is undefined, so null texts of the public functions
// become empty here.
std::string str(const char* s)
{
    return s ? s : "";
}

} // namespace

// The names given in these classes' constructors are the ones the creating functions below pass to
// Create, so both must change together.
void detail::registerDialogs()
{
    registerClass(std::make_unique<MessageDlgClass>());
    registerClass(std::make_unique<FileDlgClass>());
    registerClass(std::make_unique<FontDlgClass>());
    registerClass(std::make_unique<ColorDlgClass>());
}

Ihandle* MessageDlg()
{
    return Create("messagedlg");
}
Ihandle* FileDlg()
{
    return Create("filedlg");
}
Ihandle* FontDlg()
{
    return Create("fontdlg");
}
Ihandle* ColorDlg()
{
    return Create("colordlg");
}

namespace {

// A box is owned by its parent's window, or by whatever owns windows now.
QWidget* ownerOf(Ihandle* parent)
{
    return detail::ownerWindow(nullptr,
                               parent && parent->widget() ? parent->widget()->window() : nullptr);
}

// Off the GUI thread a box is posted there; the caller does not wait and
// gets the negative answer.
int boxAnywhere(PopupRequest req, Ref parent)
{
    // The parent travels as a reference and is resolved on the GUI thread just before the box is
    // shown, since the element may be gone by then; the box then gets its owner without it.
    if (!IsGuiThread()) {
        // The lambda copies the request, which is still needed below, and drops the button that
        // the user presses.
        PostToGui([req, parent] { runMessage(req, ownerOf(resolve(parent))); });
        // The last button's number equals the number of buttons, so YESNOCANCEL returns 3, the
        // same as a box closed without a choice.
        std::size_t n =
            req.buttonTitles.empty() ? buttonTitles(req.buttons).size() : req.buttonTitles.size();
        return static_cast<int>(n);
    }
    return runMessage(req, ownerOf(resolve(parent)));
}

} // namespace

void Message(const char* title, const char* message)
{
    PopupRequest req;
    req.kind = PopupKind::Message;
    req.title = str(title);
    req.text = str(message);
    req.dialogType = "MESSAGE";
    req.buttons = "OK";
    boxAnywhere(std::move(req), Ref{});
}

void MessageError(Ihandle* parent, const char* message)
{
    PopupRequest req;
    req.kind = PopupKind::Message;
    req.title = "Error";
    req.text = str(message);
    req.dialogType = "ERROR";
    req.buttons = "OK";
    boxAnywhere(std::move(req), refOf(parent));
}

// Returns the 1-based button: for "YESNO" 1 is Yes and 2 is No, and closing the box also gives 2.
// Null buttons show a single OK.
int MessageAlarm(Ihandle* parent, const char* title, const char* message, const char* buttons)
{
    PopupRequest req;
    req.kind = PopupKind::Message;
    req.title = str(title);
    req.text = str(message);
    req.dialogType = "QUESTION";
    req.buttons = buttons ? buttons : "OK";
    return boxAnywhere(std::move(req), refOf(parent));
}

// Shows up to three buttons with the caller's own titles and returns the 1-based number of the one
// pressed.
int Alarm(const char* title, const char* message, const char* b1, const char* b2, const char* b3)
{
    PopupRequest req;
    req.kind = PopupKind::Message;
    req.title = str(title);
    req.text = str(message);
    req.dialogType = "QUESTION";
    for (const char* b : {b1, b2, b3}) {
        // The first null ends the list, so a b3 given after a null b2 is not shown.
        if (!b) break;
        req.buttonTitles.push_back(b);
    }
    if (req.buttonTitles.empty()) req.buttonTitles.push_back("OK");
    return boxAnywhere(std::move(req), Ref{});
}

} // namespace iup
