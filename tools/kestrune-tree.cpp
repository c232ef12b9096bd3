// kestrune-tree: prints the syntax tree of D sources in the tree text form.
//
//   kestrune-tree [--check] [--fit-texts] [-o OUT] FILE...
//
// --check also reads every tree's text back and fails unless it gives the same bytes,
// and fails on any message of the engine (the loop guard) and on a walk that stopped
// before the end of the file, naming the file and line. --fit-texts first changes the
// texts that the form cannot carry into ones it can (see fitText). -o writes the one
// tree to OUT (through a temporary file beside it), which is how the build makes the
// shipped object module trees.
#include <parser/parser.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Engine messages go to stderr and are counted; the engine calls the sink from the
// parsing thread, which here is the only thread.
class CountingSink : public EngineMessageSink
{
public:
    void show(const EngineMessage& message) override
    {
        std::lock_guard lock(mutex);
        ++count;
        std::cerr << "kestrune-tree: " << message.title << ": " << message.text << '\n';
    }
    int messages()
    {
        std::lock_guard lock(mutex);
        return count;
    }

private:
    std::mutex mutex;
    int count = 0;
};

int usage()
{
    std::cerr << "usage: kestrune-tree [--check] [--fit-texts] [-o OUT] FILE...\n";
    return 2;
}

// The form has no escapes and its reader splits a line at every ": " and strips quotes
// and commas from a value's edges, so such texts would come back cut. Template parameter
// groups such as "(T : Value[Key], Value, Key)" are common in druntime. True when the
// text was changed.
bool fitText(std::string& s)
{
    const std::string before = s;
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    for (size_t at; (at = s.find(": ")) != std::string::npos;)
        s.erase(at + 1, 1);
    while (!s.empty() && s.front() == '"')
        s.erase(0, 1);
    while (!s.empty() && (s.back() == '"' || s.back() == ','))
        s.pop_back();
    return s != before;
}

// Fits every text of the tree; returns how many were changed.
int fitTexts(CASTnode& root)
{
    int changed = 0;
    std::vector<CASTnode*> todo{&root};
    while (!todo.empty()) {
        CASTnode* n = todo.back();
        todo.pop_back();
        for (std::string* t : {&n->name, &n->prot, &n->type, &n->base})
            changed += fitText(*t) ? 1 : 0;
        for (auto& c : n->children)
            todo.push_back(c.get());
    }
    return changed;
}

// The first line where two texts differ, 1-based.
size_t firstDifferentLine(const std::string& a, const std::string& b)
{
    size_t line = 1;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++line;
    return line;
}

bool writeAtomically(const fs::path& out, const std::string& text)
{
    fs::path tmp = out;
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        f.close();
        if (!f) {
            std::cerr << "kestrune-tree: cannot write " << tmp.string() << ": "
                      << std::strerror(errno) << '\n';
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, out, ec);
    if (ec) {
        std::cerr << "kestrune-tree: cannot write " << out.string() << ": " << ec.message() << '\n';
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool check = false;
    bool fit = false;
    std::string outPath;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--check")
            check = true;
        else if (arg == "--fit-texts")
            fit = true;
        else if (arg == "-o" && i + 1 < argc)
            outPath = argv[++i];
        else if (arg == "--" && i + 1 < argc) {
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-')
            return usage();
        else
            files.push_back(arg);
    }
    if (files.empty() || (!outPath.empty() && files.size() != 1)) return usage();

    auto sink = std::make_shared<CountingSink>();
    setEngineMessageSink(sink);

    int status = 0;
    std::string output; // the tree for -o
    for (const std::string& file : files) {
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            std::cerr << "kestrune-tree: " << file << ": no such file\n";
            status = 1;
            continue;
        }
        if (!fs::is_regular_file(file, ec)) {
            std::cerr << "kestrune-tree: " << file << ": not a regular file\n";
            status = 1;
            continue;
        }
        if (std::ifstream probe(file, std::ios::binary); !probe) {
            std::cerr << "kestrune-tree: " << file << ": cannot read: " << std::strerror(errno)
                      << '\n';
            status = 1;
            continue;
        }
        // The root's path is what go-to-definition opens, so it is made absolute.
        const std::string full = fs::absolute(file).lexically_normal().string();
        const int before = sink->messages();
        CParser parser;
        std::unique_ptr<CASTnode> tree;
        if (parser.updateTokens(scanFile(full))) tree = parser.parse(full);
        if (!tree) {
            std::cerr << "kestrune-tree: " << file << ": holds no D tokens, no tree\n";
            status = 1;
            continue;
        }
        if (fit)
            if (int n = fitTexts(*tree))
                std::cerr << "kestrune-tree: " << file << ": " << n
                          << " texts changed to fit the tree text form\n";
        std::string text = treeToJsonText(*tree);
        if (check) {
            if (sink->messages() != before) {
                std::cerr << "kestrune-tree: " << file << ": the parser reported a failure\n";
                status = 1;
                continue;
            }
            // Valid D never stops the walk; a stop skips a body or a declaration.
            if (!parser.lastParseFailure().empty()) {
                std::cerr << "kestrune-tree: " << file << ":" << parser.lastParseFailureLine()
                          << ": the walk stopped: " << parser.lastParseFailure() << '\n';
                status = 1;
                continue;
            }
            std::string again;
            try {
                if (std::unique_ptr<CASTnode> back = treeFromJsonText(text))
                    again = treeToJsonText(*back);
            } catch (const std::exception& e) {
                std::cerr << "kestrune-tree: " << file
                          << ": the text does not read back: " << e.what() << '\n';
                status = 1;
                continue;
            }
            if (again != text) {
                std::cerr << "kestrune-tree: " << file
                          << ": the text does not read back to the same tree (line "
                          << firstDifferentLine(text, again) << ")\n";
                status = 1;
                continue;
            }
            if (tree->endLineNumber != kRootClosedTail)
                std::cerr << "kestrune-tree: warning: " << file
                          << ": the parse ended inside an open block\n";
        }
        if (!outPath.empty()) {
            output = std::move(text);
            continue;
        }
        // The form ends without a line feed; one ends each printed tree.
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (status == 0 && !outPath.empty() && !writeAtomically(outPath, output)) status = 1;
    if (std::fflush(stdout) != 0) status = 1;
    return status;
}
