/*
 * Reads a project file into a PROJECT record and writes it back without losing text the record
 * cannot hold. loadFile sets the project folder, lets readInto fill the record line by line, and
 * files a copy of the result in filesAsRead under that folder. saveFile looks the copy up by the
 * same folder string to decide whether anything has to be written and whether the old text must go
 * to a backup first. Paths in the lists are absolute in memory: fileText shortens those inside the
 * project folder, and makeAbsolutePath restores them on the next load.
 */
#include "project.h"

#include "actionManager.h"
#include "global.h"
#include "toolkit/iup.h"
#include "tools.h"

#include "platform/fileio.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The result is a view into s, so it lives only as long as the text behind it. Once a first
// non-blank is found, the search from the end must find one too, so the length needs no check of
// its own.
std::string_view strip(std::string_view s)
{
    const char* blanks = " \t\r\n\f\v";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// "a;;b" gives "a", "" and "b", and an empty text gives one empty piece. For the last piece, at is
// npos, and substr cuts the oversized count down to the end of the text.
std::vector<std::string> splitKeepEmpty(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return pieces;
}

std::string join(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// How each open project's file was read, by folder; GUI thread. A record that
// still equals the one read has nothing to write, so a file the IDE did not
// change stays as it is; the text of a file that was not read whole is kept
// as D.kestrune.bak before the file is first written over.
struct AsRead
{
    // The record as last loaded or saved; saveFile compares the whole project with it.
    PROJECT record;
    // Set only when the load skipped something, and emptied once the .bak file has been written.
    std::optional<std::string> backup;
};
std::map<std::string, AsRead>& filesAsRead()
{
    static std::map<std::string, AsRead> files;
    return files;
}

// False when the text holds no section of a project file. skipped tells
// whether any line held something the record does not keep.
bool readInto(PROJECT& p, std::string_view text, std::vector<std::string>* refused, bool& skipped)
{
    skipped = false;
    bool sawSection = false;
    std::string section;
    std::string focusTitle;
    FocusUnit* focus = nullptr;
    // Both tables point into p, so a section or key found in the text leads straight to the member
    // it fills. A head or key missing from them counts as skipped.
    std::map<std::string_view, std::vector<std::string>*> lists = {
        {"[IncludeDirs]", &p.includeDirs}, {"[LibDirs]", &p.libDirs}, {"[Sources]", &p.sources},
        {"[Includes]", &p.includes},       {"[Others]", &p.others},   {"[Misc]", &p.misc}};
    std::map<std::string_view, std::string*> projectKeys = {
        {"ProjectName", &p.name},      {"Type", &p.type},
        {"MainFile", &p.mainFile},     {"PassOneFile", &p.passOneFile},
        {"TargetName", &p.targetName}, {"FocusOn", &p.focusOn},
        {"CompilerArgs", &p.args},     {"CompilerOption", &p.compilerOption},
        {"Comment", &p.comment},       {"CompilerPath", &p.compilerPath}};

    std::size_t lineNo = 0;
    std::string key, value;
    for (std::string_view raw : editorLines(text)) {
        ++lineNo;
        std::string_view line = strip(raw);
        if (line.empty()) continue;
        int kind = parseIniLine(line, key, value);
        if (kind == 0) {
            skipped = true;
            continue;
        }
        if (kind == 1) {
            // A stray line ends the section: its keys are ignored until the next head.
            section = key;
            // For a head line, key holds the name with its brackets, as in "[Sources]". An unknown
            // head still becomes the current section, so the keys below it are skipped rather than
            // added to the section before.
            const bool known =
                section == "[Project]" || section == "[Focus]" || lists.count(section);
            sawSection |= known;
            skipped |= !known;
            continue;
        }
        // fileText writes most keys even when their value is empty, so "MainFile=" is normal and
        // does not count as skipped.
        if (value.empty()) continue;
        if (value.size() > kMaxIniValue) {
            if (refused) refused->push_back(oversizedValueText(lineNo, key, value.size()));
            skipped = true;
            continue;
        }
        // A path no file can have (and a folder nesting that no tree view
        // can draw) is not taken.
        auto fitsPath = [&](const std::string& path) {
            // The limit applies to the finished path, not the value in the file: a short relative
            // entry can grow too long once the project folder is put in front.
            if (path.size() <= kMaxPathBytes) return true;
            if (refused)
                refused->push_back(oversizedValueText(lineNo, key, path.size(), kMaxPathBytes));
            skipped = true;
            return false;
        };
        if (section == "[Project]") {
            if (auto it = projectKeys.find(key); it != projectKeys.end())
                *it->second = value;
            else
                skipped = true;
        } else if (auto list = lists.find(section); list != lists.end()) {
            if (key != "name") {
                skipped = true;
                continue;
            }
            // p.dir must already be set here, because relative entries are resolved against it.
            std::string path = makeAbsolutePath(value, p.dir);
            if (fitsPath(path)) list->second->push_back(std::move(path));
        } else if (section != "[Focus]") {
            skipped = true;
        } else {
            if (key == "title") {
                // Each title starts an empty unit, and the keys after it fill that unit until the
                // next title. A title that comes twice keeps only the later unit's values.
                focus = &(p.focusUnits[value] = FocusUnit{});
            } else if (!focus) {
                skipped = true;
            } else if (key == "target") {
                focus->target = value;
            } else if (key == "option") {
                focus->option = value;
            } else if (key == "compiler") {
                std::string path = normalizeSlashPath(value);
                if (fitsPath(path)) focus->compiler = std::move(path);
            } else if (key == "incdir" || key == "libdir") {
                auto& into = key == "incdir" ? focus->incdir : focus->libdir;
                for (const auto& piece : splitKeepEmpty(value, ';'))
                    if (std::string path = makeAbsolutePath(piece, p.dir); fitsPath(path))
                        into.push_back(std::move(path));
            } else {
                skipped = true;
            }
        }
    }
    // These four lists lose their file order, while includeDirs and libDirs keep theirs. The
    // sorting happens before loadFile copies the record, so it does not look like a change when
    // saving.
    for (auto* list : {&p.sources, &p.includes, &p.others, &p.misc})
        std::sort(list->begin(), list->end());
    return sawSection;
}

} // namespace

// With dir "/home/u/p", "src/a.d" becomes "/home/u/p/src/a.d". Values starting with "/", a drive
// such as "C:\" or a network name such as "\\srv" come back untouched.
std::string makeAbsolutePath(const std::string& value, const std::string& dir)
{
    if (!value.empty() && value.front() == '/') return value;
    // The size check covers the reads up to value[2]; anything shorter is taken as relative.
    if (value.size() >= 3) {
        bool drive = value[1] == ':' && isSeparator(value[2]);
        bool network = isSeparator(value[0]) && isSeparator(value[1]) && !isSeparator(value[2]);
        if (drive || network) return value;
    }
    return normalizeSlashPath(dir + "/" + value);
}

// Makes a relative folder absolute from the current directory: "p" in "/home/u" becomes
// "/home/u/p". An empty folder stays empty, and if the current directory cannot be read the result
// stays relative.
std::string projectFolderKey(const std::string& folder)
{
    std::string text = normalizeSlashPath(folder);
    if (text.empty()) return {};
    if (text.front() != '/') {
        std::error_code ec;
        const fs::path current = fs::current_path(ec);
        if (!ec) text = current.string() + "/" + text;
    }
    return normalizeSlashPath(text);
}

// Does not throw for an unreadable or broken file: it shows a message and returns a record with an
// empty dir, which callers can test and saveFile refuses. A blank file loads as an empty project.
PROJECT PROJECT::loadFile(const std::string& path)
{
    PROJECT p;
    try {
        EncodingKind kind = encoding::UTF8;
        bool bom = false;
        auto text = readFile(path, kind, bom);
        if (!text) throw std::runtime_error("cannot read " + path);
        std::vector<std::string> refused;
        p.dir = normalizeSlashPath(fs::path(path).parent_path().string());
        bool skipped = false;
        // A file that reads as no project (an encoding not recognised) is
        // broken, not empty: an empty project saved over it would lose it.
        if (!readInto(p, *text, &refused, skipped) && !strip(*text).empty())
            throw std::runtime_error("no project could be read from " + path);
        // Replaces what an earlier load of the same folder left behind, including a backup not yet
        // written.
        AsRead& asRead = filesAsRead()[p.dir] = {p, std::nullopt};
        if (skipped) {
            // The file is read a second time to keep its own content; if that throws, the text
            // already in hand is kept instead.
            try {
                asRead.backup = platform::readRegularFile(path);
            } catch (const std::exception&) {
                asRead.backup = *text;
            }
        }
        // Refused values do not fail the load. Each of them also set skipped, so the file's text
        // is held for the backup.
        if (!refused.empty()) {
            std::string message = "loadFile() in project.d Error!\n" + path;
            for (const std::string& r : refused)
                message += "\n" + r;
            iup::MessageError(nullptr, (message + "\nThe rest of the file was read.").c_str());
        }
    } catch (const std::exception&) {
        iup::MessageError(nullptr, "loadFile() in project.d Error!");
        // Whatever was read is no project: saving it back would lose the rest.
        p.dir.clear();
    }
    return p;
}

std::string PROJECT::fileText() const
{
    std::string out = "[Project]\n";
    // The inner parentheses make "=" + v a std::string first; two plain character pointers could
    // not be added.
    auto key = [&](const char* k, const std::string& v) { out += k + ("=" + v) + "\n"; };
    key("ProjectName", name);
    key("Type", type);
    key("MainFile", mainFile);
    key("PassOneFile", passOneFile);
    key("TargetName", targetName);
    key("FocusOn", focusOn);
    key("CompilerArgs", args);
    key("CompilerOption", compilerOption);
    key("Comment", comment);
    key("CompilerPath", compilerPath);
    // Letter case counts in file names here: only this exact folder is "inside".
    const std::string prefix = dir + "/";
    auto list = [&](const char* head, const std::vector<std::string>& entries) {
        out += head;
        out += "\n";
        for (const auto& entry : entries) {
            std::string path = normalizeSlashPath(entry);
            // With dir "/p", "/p/src/a.d" is written as "src/a.d", while "/p2/a.d" stays whole
            // because the prefix ends in a slash. The size test keeps a path from shrinking to
            // nothing, since readInto ignores an empty "name=".
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
                path.erase(0, prefix.size());
            out += "name=" + path + "\n";
        }
    };
    list("[IncludeDirs]", includeDirs);
    list("[LibDirs]", libDirs);
    list("[Sources]", sources);
    list("[Includes]", includes);
    list("[Others]", others);
    list("[Misc]", misc);
    out += "[Focus]\n";
    for (const auto& [title, unit] : focusUnits) {
        // The title has to come first: readInto skips focus keys that no title precedes.
        key("title", title);
        key("target", unit.target);
        key("option", unit.option);
        key("compiler", unit.compiler);
        if (auto inc = join(unit.incdir, ";"); !inc.empty()) key("incdir", inc);
        if (auto lib = join(unit.libdir, ";"); !lib.empty()) key("libdir", lib);
    }
    return out;
}

namespace {

// The file holds one value a line: a line break would split a value and
// lose what follows it.
void refuseLineBreaks(const PROJECT& p)
{
    // A comment of "a", a line break and "Type=x" would otherwise be read back as a Type key and
    // replace the real type.
    auto check = [](const std::string& value) {
        if (value.find_first_of("\r\n") != std::string::npos)
            throw std::runtime_error("\"" + value.substr(0, value.find_first_of("\r\n")) +
                                     "...\" holds a line break, which the project file cannot "
                                     "keep; nothing was written");
    };
    for (const std::string* v :
         {&p.name, &p.type, &p.mainFile, &p.passOneFile, &p.targetName, &p.args, &p.compilerOption,
          &p.comment, &p.compilerPath, &p.focusOn})
        check(*v);
    for (const auto* list :
         {&p.includeDirs, &p.libDirs, &p.sources, &p.includes, &p.others, &p.misc})
        for (const std::string& v : *list)
            check(v);
    for (const auto& [title, unit] : p.focusUnits) {
        for (const std::string* v : {&title, &unit.target, &unit.option, &unit.compiler})
            check(*v);
        for (const auto* list : {&unit.incdir, &unit.libdir})
            for (const std::string& v : *list)
                check(v);
    }
}

} // namespace

// True means the file matches the record, whether or not it was written; false means the user
// declined to create the folder or an error was shown.
bool PROJECT::saveFile() const
{
    try {
        std::error_code ec;
        if (dir.empty()) throw std::runtime_error("The project has no folder");
        // Runs before the folder, the backup or the file is touched, so a refused value leaves the
        // disk as it was.
        refuseLineBreaks(*this);
        if (!fs::is_directory(dir, ec)) {
            // Any answer but 1 ends the save without writing.
            if (messageDialog(caption("alarm"), dir + "\n" + caption("nodirandcreate"), "WARNING",
                              "YESNO", iup::CENTERPARENT, iup::CENTERPARENT) != 1)
                return false;
            fs::create_directories(dir);
        }
        const std::string file = dir + "/D.kestrune";
        // A project that was never loaded from this folder has no entry, so it is written on every
        // save and gets no backup.
        auto asRead = filesAsRead().find(dir);
        if (asRead != filesAsRead().end()) {
            // The second test makes an unchanged project write its file again when that file has
            // disappeared.
            if (asRead->second.record == *this && platform::isRegularFile(file)) return true;
            if (asRead->second.backup) {
                // If writing the backup throws, the project file is still untouched and the text
                // stays held for the next try. Resetting it afterwards means later saves do not
                // write the .bak again.
                platform::writeFileAtomic(file + ".bak", *asRead->second.backup);
                asRead->second.backup.reset();
            }
        }
        writeFile(file, fileText(), encoding::UTF8, true);
        // Updated only after the write succeeded; after a failed one the old record still differs,
        // so the next save tries again.
        if (asRead != filesAsRead().end()) asRead->second.record = *this;
        return true;
    } catch (const std::exception& e) {
        iup::MessageError(nullptr, (std::string("PROJECT.saveFile() Error:\n") + e.what()).c_str());
        return false;
    }
}
