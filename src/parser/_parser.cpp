/*
 * Implements a bounds-checked cursor over a token list, and a writer and reader for syntax trees
 * as text. updateTokens installs the list, parseToken advances, and the other cursor methods look
 * around the current index without moving it. The text form looks like JSON but is read line by
 * line: the reader depends on the writer putting each brace and each key on a line of its own, so
 * a change to one side's layout has to be matched in the other.
 */
#include "_parser.h"

#include <charconv>
#include <utility>

_PARSER::~_PARSER() = default;

const TokenUnit& _PARSER::token() const
{
    if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) >= tokens.size())
        throw ParseError("Method token(), out of range!");
    return tokens[static_cast<size_t>(tokenIndex)];
}

const TokenUnit& _PARSER::prev() const
{
    // The cursor itself must stand on a token: once it has moved past the last one, prev() throws
    // as well, although a token lies before it.
    if (tokenIndex <= 0 || static_cast<size_t>(tokenIndex) >= tokens.size())
        throw ParseError("Method prev(), out of range!");
    return tokens[static_cast<size_t>(tokenIndex) - 1];
}

const TokenUnit& _PARSER::next() const
{
    // The sign is tested before the cast: -1 would become the largest size_t, and adding 1 would
    // wrap it to 0 and pass the bound. With three tokens, next() works up to index 1 and next2()
    // only at index 0.
    if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) + 1 >= tokens.size())
        throw ParseError("Method next(), out of range!");
    return tokens[static_cast<size_t>(tokenIndex) + 1];
}

const TokenUnit& _PARSER::next2() const
{
    if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) + 2 >= tokens.size())
        throw ParseError("Method next2(), out of range!");
    return tokens[static_cast<size_t>(tokenIndex) + 2];
}

void _PARSER::parseToken(TOK)
{
    if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) >= tokens.size())
        throw ParseError("Method parseToken(), out of range!");
    // Consuming the last token leaves the index equal to tokens.size(). That state is allowed, but
    // the next access or advance throws.
    ++tokenIndex;
}

const TokenUnit& _PARSER::getToken() const
{
    if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) >= tokens.size())
        throw ParseError("Method getToken(), out of range!");
    return tokens[static_cast<size_t>(tokenIndex)];
}

bool _PARSER::updateTokens(std::vector<TokenUnit> list)
{
    // References handed out by the cursor point into the old list and are invalid from here on.
    tokens = std::move(list);
    tokenIndex = 0;
    return !tokens.empty();
}

// ---- tree text form ------------------------------------------------------------------

namespace {

void appendValueLine(std::string& out, std::string_view key, std::string_view value)
{
    out += '"';
    out += key;
    out += "\": \"";
    out += value;
    out += "\",\n";
}

// Leaves the object open after a trailing comma; the caller has to add "sons" and the closing
// brace.
void appendNodeHead(std::string& out, const CASTnode& n)
{
    out += "{\n";
    appendValueLine(out, "line", std::to_string(n.lineNumber));
    appendValueLine(out, "tail", std::to_string(n.endLineNumber));
    appendValueLine(out, "name", n.name);
    appendValueLine(out, "kind", std::to_string(static_cast<uint32_t>(n.kind)));
    appendValueLine(out, "prot", n.prot);
    appendValueLine(out, "type", n.type);
    appendValueLine(out, "base", n.base);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view stripQuotes(std::string_view s)
{
    // The two ends are stripped independently, so for an empty value written as two quotes this
    // first loop removes both and the second finds nothing.
    while (!s.empty() && s.front() == '"')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == '"')
        s.remove_suffix(1);
    return s;
}

int32_t readInteger(std::string_view key, std::string_view value)
{
    std::string_view digits = value;
    // std::from_chars does not accept a leading plus sign, so it is removed first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // from_chars stops at the first character that is no digit and still reports success;
    // comparing end with the end of the text rejects a value such as "12a".
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        throw ParseError("treeFromJsonText(): the value of \"" + std::string(key) +
                         "\" is not an integer: " + std::string(value));
    // kind is written unsigned; every field is 32 bits.
    if (v < INT32_MIN || v > UINT32_MAX || (key != "kind" && v > INT32_MAX))
        throw ParseError("treeFromJsonText(): the value of \"" + std::string(key) +
                         "\" is out of range: " + std::string(value));
    // Going through uint32_t keeps the low 32 bits: a kind of 4294967295 becomes -1, the value
    // whose unsigned form the writer prints as 4294967295, and a negative line number comes back
    // unchanged.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

} // namespace

std::string _PARSER::treeToJsonText(const CASTnode& root)
{
    // Iterative: a tree read from a text may nest deeper than the stack allows.
    std::string out;
    struct Frame
    {
        const CASTnode* node;
        // Index of the next son to write; 0 also means that the "sons" list has not been opened
        // yet.
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({&root, 0});
    appendNodeHead(out, root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const CASTnode* n = f.node;
        if (f.next == 0 && n->children.empty()) {
            out += "\"sons\": []\n}";
            stack.pop_back();
            continue;
        }
        // A node is revisited after each of its sons. The first visit opens the list, later ones
        // put a comma between sons, and the visit after the last son adds nothing here and falls
        // through to the closing bracket.
        if (f.next == 0)
            out += "\"sons\": [\n";
        else if (f.next < n->children.size())
            out += ",\n";
        if (f.next < n->children.size()) {
            // next is advanced before push_back, which may move the frames and leave f dangling; f
            // must not be used after the push.
            const CASTnode* child = n->children[f.next++].get();
            appendNodeHead(out, *child);
            stack.push_back({child, 0});
            continue;
        }
        // The bracket follows the last son's brace directly, giving a line "}]" that closes that
        // son, and the "}" below closes this node. The reader counts on exactly these two lines.
        out += "]\n}";
        stack.pop_back();
    }
    return out;
}

std::unique_ptr<CASTnode> _PARSER::treeFromJsonText(std::string_view text)
{
    // root owns everything read so far, so a ParseError from readInteger frees the partial tree;
    // current only points into it.
    std::unique_ptr<CASTnode> root;
    CASTnode* current = nullptr;
    size_t pos = 0;
    // An empty last piece is still visited, and pos then becomes size + 1, which ends the loop. A
    // "\r\n" pair yields one empty line, skipped below.
    while (pos <= text.size()) {
        size_t eol = text.find_first_of("\r\n", pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty()) continue;
        if (line == "{") {
            auto node = std::make_unique<CASTnode>();
            if (current) {
                // The pointer is taken before the move empties node, since the new son becomes the
                // one that receives the following lines.
                CASTnode* raw = node.get();
                current->addChild(std::move(node));
                current = raw;
            } else if (!root) {
                root = std::move(node);
                current = root.get();
            }
            continue;
        }
        if (line == "}" || line == "}," || line == "}]") {
            // The root has no father, so its own closing line leaves current on the root instead
            // of making it null.
            if (current && current->father) current = current->father;
            continue;
        }
        if (!current) continue;
        // Nesting comes from the brace lines alone: a "sons" line also splits into key and value
        // here, but matches none of the keys below and is ignored.
        const size_t sep = line.find(": ");
        if (sep == std::string_view::npos) continue;
        std::string_view key = stripQuotes(line.substr(0, sep));
        std::string_view value = line.substr(sep + 2);
        const size_t sep2 = value.find(": ");
        if (sep2 != std::string_view::npos) value = value.substr(0, sep2);
        // The comma stands outside the quotes and has to go first, or the closing quote would not
        // be at the end. For a line number of 12 the value shrinks from "12", with its comma to
        // "12" and then to the bare digits.
        while (!value.empty() && value.back() == ',')
            value.remove_suffix(1);
        value = stripQuotes(trim(value));
        if (key == "name")
            current->name = value;
        else if (key == "prot")
            current->prot = value;
        else if (key == "type")
            current->type = value;
        else if (key == "base")
            current->base = value;
        else if (key == "kind")
            current->kind = readInteger(key, value);
        else if (key == "line")
            current->lineNumber = readInteger(key, value);
        else if (key == "tail")
            current->endLineNumber = readInteger(key, value);
    }
    return root;
}
