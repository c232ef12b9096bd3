/*
 * Edits one keyboard shortcut in an IUP dialog and converts between shortcut positions, list rows
 * and row texts. The constructor turns the chosen row into an entry of settings.shortKeyList and
 * fills named controls from it. The button callbacks are free functions, so they find those
 * controls by handle name and the entry through the name kept in a hidden label. OK rebuilds a key
 * text from the controls, parses it, looks for a clash, then stores the value and rewrites the
 * list row.
 */
#include "dialogs/shortcutDlg.h"

#include "IDE.h"
#include "global.h"
#include "textTools.h"
#include "toolkit/iup.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Empty parts are kept, so a part's index tells its slot: "C++A+F5" gives "C", "", "A" and "F5".
// Text without a plus comes back as a single part.
std::vector<std::string> splitPlus(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        // For the last part plus is npos, and the oversized count makes substr take the rest of
        // the text.
        parts.emplace_back(text.substr(start, plus - start));
        if (plus == std::string_view::npos) return parts;
        start = plus + 1;
    }
}

// The entry of shortKeyList named by the hidden label, or null.
ShortKey* entryOfDialog()
{
    // The result points into the vector itself, so use it before anything resizes or replaces the
    // list.
    const std::string name = iup::GetAttribute(iup::GetHandle("labelName"), "TITLE");
    auto& list = settings.shortKeyList;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const ShortKey& k) { return k.name == name; });
    return it == list.end() ? nullptr : &*it;
}

bool isOn(iup::Ihandle* toggle)
{
    // The leading :: picks the global text version; a plain isOn would find this function and hide
    // the other.
    return ::isOn(iup::GetAttribute(toggle, "VALUE"));
}

} // namespace

int shortcutListRow(int position)
{
    // Every group start at or below position puts one more header above it. Position 5 has one
    // header and lands in row 7; position 6 opens the second group, so two headers put it in row
    // 9, and row 8 is the header.
    const int headers = static_cast<int>(
        std::count_if(std::begin(kShortcutGroupStarts), std::end(kShortcutGroupStarts),
                      [position](int start) { return start <= position; }));
    return position + 1 + headers;
}

int shortcutListPosition(int row)
{
    // Searching through shortcutListRow() keeps the two mappings inverse to each other when the
    // group starts change.
    const int count = static_cast<int>(shortKeyDefs().size());
    for (int p = 0; p < count; ++p)
        if (shortcutListRow(p) == row) return p;
    return -1;
}

std::string shortcutRowText(int32_t keyValue, const std::string& title)
{
    auto parts = splitPlus(formatShortcutText(keyValue));
    // Padding to four parts makes the indexes below valid even when the formatted text has fewer.
    parts.resize(4);
    if (parts[0] == "C") parts[0] = "Ctrl";
    if (parts[1] == "S") parts[1] = "Shift";
    if (parts[2] == "A") parts[2] = "Alt";
    char buffer[256];
    // Slots are five columns wide and separators three, so the key begins at index 25, where
    // createLayout() cuts it out; change the widths and those offsets together. An overlong title
    // is cut to fit the buffer.
    std::snprintf(buffer, sizeof buffer, " %-5s + %-5s + %-5s + %-5s %-40s", parts[0].c_str(),
                  parts[1].c_str(), parts[2].c_str(), parts[3].c_str(), title.c_str());
    return buffer;
}

CShortCutDialog::CShortCutDialog(int width, int height, int row, const std::string& rowText,
                                 bool resizable, const std::string& parentName)
    : CBaseDialog(width, height, caption("shortcut"), resizable, parentName)
{
    iup::SetAttribute(_dlg, "MINBOX", "NO");
    iup::SetAttribute(_dlg, "FONT", "Courier New,9");
    createLayout(row, rowText);
    if (!resizable) fixSize();
    // createLayout() has to run first, because it creates the buttons. The apply button serves as
    // Clear here.
    iup::SetCallback(btnAPPLY, "FLAT_ACTION", CShortCutDialog_btnClear_cb);
    iup::SetCallback(btnOK, "FLAT_ACTION", CShortCutDialog_btnOK_cb);
}

void CShortCutDialog::createLayout(int row, const std::string& rowText)
{
    iup::Ihandle* buttons = createDlgButtons("40x12", "aoc");
    iup::SetAttribute(btnAPPLY, "TITLE", caption("clear"));

    // Positions are counted by shortKeyDefs(), so the index is also checked against the list
    // itself. A header row gives -1 and no entry, which leaves the name empty and the modifiers
    // off.
    const int position = shortcutListPosition(row);
    const ShortKey* entry =
        position >= 0 && position < static_cast<int>(settings.shortKeyList.size())
            ? &settings.shortKeyList[static_cast<std::size_t>(position)]
            : nullptr;

    // The first 30 columns hold the keys without the title. Blank slots are dropped, so Ctrl, two
    // blanks and F5 become "Ctrl + F5".
    std::string keys;
    for (const std::string& part : splitPlus(std::string_view(rowText).substr(0, 30))) {
        const std::string p = trimSpace(part);
        if (p.empty()) continue;
        if (!keys.empty()) keys += " + ";
        keys += p;
    }
    // substr throws when its start lies past the end, hence the length check for short row texts.
    const std::string keyText = rowText.size() > 25 ? trimSpace(rowText.substr(25, 5)) : "";

    auto label = [&](const char* handle, const std::string& text) {
        iup::Ihandle* l = iup::Label(text.c_str());
        setHandleName(handle, l);
        return l;
    };
    iup::Ihandle* keyName =
        label("labelKeyName", caption("shortcutname") + ": " + (entry ? entry->title : ""));
    iup::Ihandle* keyValue = label("labelKeyValue", caption("shortcutkey") + ": " + keys);
    // Carries the entry's name to the callbacks, which look the entry up by it.
    iup::Ihandle* name = label("labelName", entry ? entry->name : "");
    iup::SetAttribute(name, "VISIBLE", "NO");
    iup::Ihandle* separator = iup::Label(nullptr);
    iup::SetAttribute(separator, "SEPARATOR", "HORIZONTAL");

    const int32_t value = entry ? entry->keyValue : 0;
    auto modifier = [&](const char* title, const char* handle, int32_t bit) {
        iup::Ihandle* t = iup::FlatToggle(title);
        iup::SetAttribute(t, "VALUE", onOff((value & bit) != 0));
        setHandleName(handle, t);
        return t;
    };
    iup::Ihandle* ctrl = modifier("Ctrl", "toggleCtrl", kShortcutCtrl);
    iup::Ihandle* shift = modifier("Shift", "toggleShift", kShortcutShift);
    iup::Ihandle* alt = modifier("Alt", "toggleAlt", kShortcutAlt);

    iup::Ihandle* keyList = iup::List();
    iup::SetAttribute(keyList, "DROPDOWN", "YES");
    // Items count from 1: A to Z take 1 to 26, F1 to F12 take 27 to 38 and TAB takes 39.
    int item = 1;
    for (char c = 'A'; c <= 'Z'; ++c)
        iup::SetAttributeId(keyList, "", item++, std::string(1, c));
    for (int f = 1; f <= 12; ++f)
        iup::SetAttributeId(keyList, "", item++, "F" + std::to_string(f));
    iup::SetAttributeId(keyList, "", item, "TAB");
    iup::SetAttribute(keyList, "VALUESTRING", keyText);
    setHandleName("keyList", keyList);

    iup::Ihandle* row3 = iup::Hbox({ctrl, shift, alt, keyList});
    iup::SetAttributes(row3, "ALIGNMENT=ACENTER, MARGIN=5x5");
    iup::Ihandle* box = iup::Vbox({keyName, keyValue, name, separator, row3, iup::Fill(), buttons});
    iup::SetAttribute(box, "MARGIN", "5x5");
    iup::Append(_dlg, box);
}

int CShortCutDialog_btnClear_cb(iup::Ihandle*)
{
    iup::SetAttribute(iup::GetHandle("labelKeyValue"), "TITLE", caption("shortcutkey") + ":");
    for (const char* t : {"toggleCtrl", "toggleShift", "toggleAlt"})
        iup::SetAttribute(iup::GetHandle(t), "VALUE", "OFF");
    iup::SetAttribute(iup::GetHandle("keyList"), "VALUE", "");
    // The entry is zeroed at once and the dialog stays open, so a later Cancel does not bring the
    // old key back.
    ShortKey* entry = entryOfDialog();
    if (!entry) {
        iup::Message("Error", "Key Name Error");
        return iup::CLOSE;
    }
    entry->keyValue = 0;
    return iup::DEFAULT;
}

int CShortCutDialog_btnOK_cb(iup::Ihandle*)
{
    // An unset modifier still adds its plus to hold the slot: Ctrl and Shift with F5 give
    // "C+S++F5".
    std::string text = isOn(iup::GetHandle("toggleCtrl")) ? "C+" : "+";
    text += isOn(iup::GetHandle("toggleShift")) ? "S+" : "+";
    text += isOn(iup::GetHandle("toggleAlt")) ? "A+" : "+";
    text += iup::GetAttribute(iup::GetHandle("keyList"), "VALUESTRING");
    int32_t value = 0;
    try {
        value = parseShortcutText(text);
    } catch (const SettingsReadError&) {
        value = 0; // the list offers F1 to F12 only
    }

    const std::string name = iup::GetAttribute(iup::GetHandle("labelName"), "TITLE");
    // Zero stands for no key and may be shared by many entries, so the clash check skips it.
    if (value >= 1) {
        for (const ShortKey& other : settings.shortKeyList) {
            // The edited entry is passed over, so confirming its present key is no clash.
            if (other.name == name || other.keyValue != value) continue;
            iup::Message("Alarm", (caption("samekey") + " \"" + other.name + "\"").c_str());
            // Nothing has been stored yet, and without CLOSE the dialog stays open for another
            // choice.
            return iup::CONTINUE;
        }
    }
    ShortKey* entry = entryOfDialog();
    if (!entry) {
        iup::Message("Error", "Key Name Error");
        return iup::CLOSE;
    }
    entry->keyValue = value;
    if (iup::Ihandle* list = iup::GetHandle("shortCutList")) {
        // The entry's offset in the vector is its position, which shortcutListRow() turns into a
        // row with the headers counted.
        const int row = shortcutListRow(static_cast<int>(entry - settings.shortKeyList.data()));
        iup::SetAttributeId(list, "", row, shortcutRowText(value, entry->title));
        iup::SetInt(list, "VALUE", row);
    }
    return iup::CLOSE;
}
