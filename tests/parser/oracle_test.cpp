// The compiler as a second opinion: the functions, aggregates and enums that ldc2's JSON
// output lists for real druntime and Phobos modules must be in the engine's tree with the
// same name, kind and line. It is a regression net over real code: where the engine's
// own rules knowingly give no node, the compiler's entry is left out (see `excluded`).
#include <parser/parser.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kDruntime = KESTRUNE_DRUNTIME_DIR;

struct Decl
{
    std::string kind; // the compiler's word: "function", "class", "struct", ...
    std::string name;
    int line = 0;
    int column = 0;  // 1-based, the compiler's "char"
    int endLine = 0; // the closing brace's line of a function with a body, else 0
};

// The compared kinds, by the compiler's word.
const std::map<std::string, int32_t> kKinds{
    {"function", D_FUNCTION}, {"class", D_CLASS}, {"struct", D_STRUCT},
    {"union", D_UNION},       {"enum", D_ENUM},   {"interface", D_INTERFACE},
};

// Scopes whose members are declarations of the module (not locals): the compiler's words.
const std::set<std::string> kOracleScopes{"class", "struct", "union", "interface", "template"};
constexpr int32_t kOurScopes =
    D_MODULE | D_VERSION | D_DEBUG | D_CLASS | D_STRUCT | D_UNION | D_INTERFACE | D_TEMPLATE;

// `ldc2 -o- -X -Xf=-`: the declarations of the module, flattened. Empty with a message in
// `error` when the compiler fails.
std::vector<Decl> compilerDeclarations(const fs::path& file, std::string& error)
{
    QProcess p;
    p.start(QStringLiteral(KESTRUNE_D_COMPILER),
            {"-o-", "-X", "-Xf=-", QString::fromStdString(file.string())});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = "ldc2 failed: " + p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &pe);
    if (!doc.isArray() || doc.array().isEmpty()) {
        error = "unreadable JSON: " + pe.errorString().toStdString();
        return {};
    }
    std::vector<Decl> out;
    std::vector<QJsonArray> todo{doc.array().at(0).toObject().value("members").toArray()};
    while (!todo.empty()) {
        const QJsonArray members = todo.back();
        todo.pop_back();
        for (const auto& v : members) {
            const QJsonObject o = v.toObject();
            const std::string kind = o.value("kind").toString().toStdString();
            if (kKinds.count(kind))
                out.push_back({kind, o.value("name").toString().toStdString(),
                               o.value("line").toInt(), o.value("char").toInt(),
                               o.value("endline").toInt()});
            if (kOracleScopes.count(kind)) todo.push_back(o.value("members").toArray());
        }
    }
    return out;
}

// Our nodes, by (kind, name): their first and last lines.
using OurDecls = std::map<std::pair<int32_t, std::string>, std::multimap<int, int>>;
OurDecls ourDeclarations(const CASTnode& root)
{
    OurDecls out;
    std::vector<const CASTnode*> todo{&root};
    while (!todo.empty()) {
        const CASTnode* n = todo.back();
        todo.pop_back();
        out[{n->kind, n->name}].insert({n->lineNumber, n->endLineNumber});
        if (n->kind & kOurScopes)
            for (const auto& c : n->children)
                todo.push_back(c.get());
    }
    return out;
}

class Source
{
public:
    explicit Source(std::string t) : text(std::move(t))
    {
        starts.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') starts.push_back(i + 1);
    }
    size_t offset(int line, int column) const
    {
        if (line < 1 || static_cast<size_t>(line) > starts.size()) return std::string::npos;
        return starts[line - 1] + (column > 0 ? column - 1 : 0);
    }
    int lineOf(size_t offset) const
    {
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                starts.begin());
    }
    const std::string text;

private:
    std::vector<size_t> starts;
};

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Where the declaration's name is written: the compiler points at the name of a function
// and at the keyword of an aggregate. npos when the name is not written there.
size_t nameOffset(const Decl& d, const Source& src)
{
    size_t at = src.offset(d.line, d.column);
    if (at == std::string::npos || at >= src.text.size()) return std::string::npos;
    if (d.kind != "function" && src.text.compare(at, d.kind.size(), d.kind) == 0) {
        at += d.kind.size();
        while (at < src.text.size() && std::isspace(static_cast<unsigned char>(src.text[at])))
            ++at;
    }
    if (src.text.compare(at, d.name.size(), d.name) != 0 ||
        (at + d.name.size() < src.text.size() && isWordChar(src.text[at + d.name.size()])))
        return std::string::npos;
    return at;
}

// Why the engine's rules give no node for a declaration the compiler lists, or empty.
std::string excluded(const Decl& d, const Source& src)
{
    const size_t at = nameOffset(d, src);
    // Made by the compiler (unittest functions, members of string mixins), not written.
    if (at == std::string::npos) return "not written in the source";
    return {};
}

class Oracle : public ::testing::TestWithParam<const char*>
{
};

TEST_P(Oracle, DeclarationsMatchTheCompilers)
{
    const fs::path file = kDruntime / GetParam();
    std::string error;
    const std::vector<Decl> theirs = compilerDeclarations(file, error);
    ASSERT_FALSE(theirs.empty()) << error;

    std::ifstream in(file, std::ios::binary);
    const Source src(std::string(std::istreambuf_iterator<char>(in), {}));
    std::unique_ptr<CASTnode> tree = parseFile(file.string());
    ASSERT_TRUE(tree);
    auto ours = ourDeclarations(*tree);

    size_t compared = 0, found = 0, ends = 0, endsAgree = 0;
    std::map<std::string, int> exclusions;
    std::string misses;
    for (const Decl& d : theirs) {
        if (std::string why = excluded(d, src); !why.empty()) {
            ++exclusions[why];
            continue;
        }
        ++compared;
        // Lines: the compiler's, or the name's when that is on a later line (ours is the
        // name's line for classes, the keyword's for structs and unions).
        auto& lines = ours[{kKinds.at(d.kind), d.name}];
        auto hit = lines.find(d.line);
        if (hit == lines.end()) hit = lines.find(src.lineOf(nameOffset(d, src)));
        if (hit != lines.end()) {
            // The closing brace's line, contracts before the body included.
            if (d.endLine > 0) {
                ++ends;
                if (hit->second == d.endLine)
                    ++endsAgree;
                else
                    misses += "  " + d.name + " line " + std::to_string(d.line) + " ends on " +
                              std::to_string(d.endLine) + ", ours on " +
                              std::to_string(hit->second) + "\n";
            }
            lines.erase(hit); // each of ours answers one overload
            ++found;
        } else {
            misses +=
                "  " + d.kind + " " + d.name + " line " + std::to_string(d.line) +
                (lines.empty() ? ""
                               : " (ours on line " + std::to_string(lines.begin()->first) + ")") +
                "\n";
        }
    }
    std::string excl;
    for (const auto& [why, n] : exclusions)
        excl += "  " + why + ": " + std::to_string(n) + "\n";
    ASSERT_GT(compared, 20u);
    std::cout << found << " of " << compared << " found, " << endsAgree << " of " << ends
              << " end lines agree; left out:\n"
              << excl;
    EXPECT_EQ(found, compared) << misses;
    EXPECT_EQ(endsAgree, ends) << misses;
}

INSTANTIATE_TEST_SUITE_P(Druntime, Oracle,
                         ::testing::Values("object.d", "core/time.d", "core/atomic.d",
                                           "core/thread/osthread.d", "std/array.d",
                                           "std/range/primitives.d", "std/stdio.d",
                                           "std/concurrency.d", "std/algorithm/iteration.d",
                                           "std/datetime/systime.d", "std/json.d"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!isWordChar(c)) c = '_';
                             return n;
                         });

} // namespace
