/*
 * Builds the tree of declarations from a token list in one walk, without analysing expressions.
 * updateTokens resets the scope state, then parse() picks a handler by the token at the cursor;
 * the handler moves tokenIndex on and adds nodes under activeASTnode. A function, class, struct or
 * template with a body leaves a marker on blockStack and makes its node active; openBlock puts a
 * "{" above the marker, and closeBlock takes both off and goes back to the father. Conditions
 * without braces wait on conditionStack. A handler that cannot read its source throws, and
 * recoverFrom finds where the walk goes on.
 */
#include "parserD.h"

#include <algorithm>
#include <utility>

#include "engineContact.h"

namespace {

// These kinds start a declaration in the main loop's default case and are taken as a type by
// parseBasicType; a built-in type left out here would do neither.
bool isBasicTypeKind(TOK t) noexcept
{
    switch (t) {
    case Tbool:
    case Tbyte:
    case Tcdouble:
    case Tcent:
    case Tcfloat:
    case Tchar:
    case Tcreal:
    case Tdchar:
    case Tdouble:
    case Tfloat:
    case Tidouble:
    case Tifloat:
    case Tint:
    case Tireal:
    case Tlong:
    case Treal:
    case Tshort:
    case Tubyte:
    case Tucent:
    case Tuint:
    case Tulong:
    case Tushort:
    case Tvoid:
    case Twchar:
        return true;
    default:
        return false;
    }
}

bool isStorageClassKind(TOK t) noexcept
{
    switch (t) {
    case Tabstract:
    case Talign:
    case Tauto:
    case Tconst:
    case Tdeprecated:
    case Tenum:
    case Textern:
    case Tfinal:
    case Timmutable:
    case Tinout:
    case Tnothrow:
    case Toverride:
    case TProperty:
    case Tpure:
    case TatProperty:
    case TatSafe:
    case TatTrusted:
    case TatSystem:
    case TatDisable:
    case TatNogc:
    case Tref:
    case Tscope:
    case Tshared:
    case Tstatic:
    case Tsynchronized:
    case T__gshared:
        return true;
    default:
        return false;
    }
}

// Words that may stand between a parameter list and the body. skipAttributesFrom passes over them
// to find the token that tells a prototype from a definition.
bool isFunctionAttributeKind(TOK t) noexcept
{
    switch (t) {
    case Tconst:
    case Timmutable:
    case Tinout:
    case Tnothrow:
    case Tpure:
    case TatProperty:
    case TatSafe:
    case TatTrusted:
    case TatSystem:
    case TatDisable:
    case TatNogc:
    case TatLive:
    case Treturn:
    case Tscope:
    case Tshared:
        return true;
    default:
        return false;
    }
}

// Treturn is missing because it counts just before "ref" or "scope"; isParameterAttribute tests
// that.
bool isParameterAttributeKind(TOK t) noexcept
{
    switch (t) {
    case Tauto:
    case Tfinal:
    case Tin:
    case Tlazy:
    case Tout:
    case Tref:
    case Tscope:
    case Tconst:
    case Timmutable:
    case Tinout:
    case Tshared:
        return true;
    default:
        return false;
    }
}

// With a group behind them, as in "const(int)", these words belong to the type. Callers therefore
// look for a "(" before they treat them as plain attributes.
bool isTypeConstructorKind(TOK t) noexcept
{
    return t == Tconst || t == Timmutable || t == Tinout || t == Tshared;
}

bool isProtectionKind(TOK t) noexcept
{
    return t == Tprivate || t == Tprotected || t == Tpublic;
}

void trimTrailingBlanks(std::string& s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

char openerChar(TOK t)
{
    return t == Topenparen ? '(' : t == Topenbracket ? '[' : '{';
}
char closerChar(TOK t)
{
    return t == Tcloseparen ? ')' : t == Tclosebracket ? ']' : '}';
}

// The text is more than a label: it goes onto blockStack or conditionStack, where closeBlock and
// endCondition compare it with "version" and "debug" and append " else" for the second branch.
// Both sides must change together.
const char* conditionKeyword(int32_t kind)
{
    return kind == D_VERSION ? "version" : "debug";
}

} // namespace

CParser::~CParser() = default;

CParser::NestingGuard::NestingGuard(int& depth, const char* failure) : depth_(depth)
{
    // Types and parameter lists nest by recursion; a source nesting them deeper than any
    // real code ends the walk like any other failure instead of exhausting the stack.
    if (++depth_ > kMaxNesting) {
        // No destructor runs for an object whose constructor throws, so the count is taken back
        // here; otherwise each failure would cost the parser one level.
        --depth_;
        throw ParseError(failure);
    }
}

void CParser::cursorFailure(const char* text)
{
    throw ParseError(text);
}

bool CParser::updateTokens(std::vector<TokenUnit> list)
{
    // parse() does not clear these stacks. What an earlier source left open would otherwise count
    // as scopes of the new one and shift the depth comparisons.
    prot.clear();
    blockStack.clear();
    protStack.clear();
    conditionStack.clear();
    conditionDepth.clear();
    labelDepth.clear();
    return _PARSER::updateTokens(std::move(list));
}

// ---- small cursor helpers -------------------------------------------------------------

bool CParser::curIs(TOK tok) const noexcept
{
    return kindAt(tokenIndex) == tok;
}

bool CParser::peekIs(int32_t offset, TOK tok) const noexcept
{
    return kindAt(tokenIndex + offset) == tok;
}

// An index outside the list, negative or past the end, gives Tnokeyword, so look-ahead can ask
// beyond the last token without a bounds test of its own.
TOK CParser::kindAt(int32_t index) const noexcept
{
    if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return Tnokeyword;
    return tokens[static_cast<size_t>(index)].tok;
}

// Leaves the cursor behind the closer that matches the opener under it, or at the end of the list
// when none does. On a token that is neither of the two the count is 0 at once, and just that
// token is passed.
void CParser::skipGroup(TOK opener, TOK closer)
{
    tokenIndex = getDelimitedTailIndex(opener, closer);
}

// Pure look-ahead: returns the index of the first token that is no attribute, which is the list's
// size when nothing follows. isFunctionDeclare uses it to see past "nothrow @safe" without moving
// the cursor.
int32_t CParser::skipAttributesFrom(int32_t i) const
{
    const int32_t n = static_cast<int32_t>(tokens.size());
    while (i < n) {
        const TokenUnit& t = tokens[static_cast<size_t>(i)];
        if (isFunctionAttributeKind(t.tok)) {
            ++i;
        } else if (t.tok == Tidentifier && t.identifier.starts_with('@')) {
            // A user-defined attribute ("@name", "@name(...)") sits among the others.
            ++i;
            if (kindAt(i) == Topenparen) i = getDelimitedTailIndex(Topenparen, Tcloseparen, i);
        } else if (t.tok == Tat && kindAt(i + 1) == Topenparen) {
            i = getDelimitedTailIndex(Topenparen, Tcloseparen, i + 1);
        } else {
            break;
        }
    }
    return i;
}

void CParser::skipFunctionAttributes()
{
    tokenIndex = skipAttributesFrom(tokenIndex);
}

void CParser::skipConstraint()
{
    if (curIs(Tif) && peekIs(1, Topenparen)) {
        step();
        skipGroup(Topenparen, Tcloseparen);
    }
}

std::string CParser::effectiveProt() const
{
    if (!prot.empty()) return prot;
    // Two characters are needed because a bare "{" marks a brace level without a protection of its
    // own. "private:" is a label and loses its colon, "private" comes from a "private {" block,
    // and both give "private".
    if (!protStack.empty() && protStack.back().size() >= 2) {
        const std::string& top = protStack.back();
        return top.back() == ':' ? top.substr(0, top.size() - 1) : top;
    }
    return {};
}

// ---- shared operations ----------------------------------------------------------------

std::string CParser::getDelimitedString(TOK opener, TOK closer)
{
    // Returns the group in a regular spacing: "( const int a , b [ 3 ] )" gives "(const int a,
    // b[3])", with the cursor behind the closer. Without the opener under the cursor the answer is
    // the empty pair and one token is passed. The result therefore has at least two characters,
    // which callers that cut off both ends rely on.
    if (!curIs(opener)) {
        step();
        return {openerChar(opener), closerChar(closer)};
    }
    int depth = 0;
    // Built behind the opener; the opener stands where an empty text would, and blanks
    // are trimmed from both ends of what follows it at the end.
    std::string text(1, openerChar(opener));
    const int32_t n = static_cast<int32_t>(tokens.size());
    do {
        const TokenUnit& t = cur();
        if (t.tok == opener) {
            // The outermost pair is not copied: its opener already starts the text and its closer
            // is added at the end, even when the tokens run out first.
            if (depth > 0) {
                trimTrailingBlanks(text);
                text += t.identifier;
            }
            ++depth;
        } else if (t.tok == closer) {
            if (depth >= 2) {
                trimTrailingBlanks(text);
                text += t.identifier;
            }
            --depth;
        } else {
            switch (t.tok) {
            case Tassign:
            case Tmul:
            case Tdot:
            case Tcomma:
            case Topenparen:
            case Tcloseparen:
            case Topenbracket:
            case Tclosebracket:
            case Topencurly:
            case Tclosecurly:
            case Tslice:
            case Tdotdotdot:
                trimTrailingBlanks(text);
                text += t.identifier;
                break;
            default:
                if (isParameterAttribute()) {
                    // cur() is read again instead of t, because isParameterAttribute moves the
                    // cursor to the second word of "return ref"; the text then gets "ref " alone.
                    text += cur().identifier;
                    text += ' ';
                } else {
                    if (text.empty() || (text.back() != ' ' && text.back() != '(' &&
                                         text.back() != '[' && text.back() != '{'))
                        text += ' ';
                    text += t.identifier;
                }
                break;
            }
        }
        step();
    } while (depth > 0 && tokenIndex < n);

    const size_t b = text.find_first_not_of(" \t\r\n", 1);
    if (b == std::string::npos) {
        text.resize(1);
    } else {
        text.erase(1, b - 1);
        text.resize(text.find_last_not_of(" \t\r\n") + 1);
    }
    text += closerChar(closer);
    return text;
}

// Finds the index behind the matching closer without moving the cursor: for "( a ( b ) ) ;"
// starting at 0 the count goes 1, 2, 1, 0 and the answer is 6. An unclosed group gives the size of
// the list, so callers must allow for an index past the last token. A start of -1 means the
// cursor.
int32_t CParser::getDelimitedTailIndex(TOK opener, TOK closer, int32_t start,
                                       bool stopAtSemicolon) const
{
    int32_t i = start == -1 ? tokenIndex : start;
    const int32_t n = static_cast<int32_t>(tokens.size());
    if (i < 0 || i >= n) throw ParseError("out of range!");
    int count = 0;
    int curly = 0; // a ";" in a function literal's body is no break, nor is one in a block
    for (; i < n; ++i) {
        const TOK t = tokens[static_cast<size_t>(i)].tok;
        if (t == opener)
            ++count;
        else if (t == closer)
            --count;
        else if (t == Topencurly)
            ++curly;
        else if (t == Tclosecurly)
            --curly;
        else if (t == Tsemicolon && stopAtSemicolon && count > 0 && curly <= 0 &&
                 opener != Topencurly)
            throw ParseError("getDelimitedTailIndex Break Error!");
        if (count == 0) return i + 1;
    }
    return n;
}

// Tells what kind of declaration a parameter list belongs to. From the "(" it passes the group,
// the attributes and a constraint, and returns the index of what follows: "{" or a contract for a
// body, ";" for a prototype, "=" for "=>", or a second "(" when the first group held template
// parameters. A ";" inside the group means that it is no parameter list and ends in a ParseError.
int32_t CParser::isFunctionDeclare(int32_t start) const
{
    int32_t i = start == -1 ? tokenIndex : start;
    const int32_t n = static_cast<int32_t>(tokens.size());
    if (i < 0 || i >= n) throw ParseError("out of range!");
    try {
        i = getDelimitedTailIndex(Topenparen, Tcloseparen, i, true);
    } catch (const ParseError&) {
        throw ParseError("isFunctionDeclare Break Error!");
    }
    i = skipAttributesFrom(i);
    if (i >= n) throw ParseError("out of range!");
    if (tokens[static_cast<size_t>(i)].tok == Tif && kindAt(i + 1) == Topenparen)
        return getDelimitedTailIndex(Topenparen, Tcloseparen, i + 1);
    return i;
}

std::string CParser::getTextUntil(std::initializer_list<TOK> stops)
{
    std::string text;
    int paren = 0, bracket = 0, curly = 0;
    const int32_t n = static_cast<int32_t>(tokens.size());
    while (tokenIndex < n) {
        const TokenUnit& t = tokens[static_cast<size_t>(tokenIndex)];
        if (std::find(stops.begin(), stops.end(), t.tok) != stops.end() && paren <= 0 &&
            bracket <= 0 && curly <= 0)
            break;
        switch (t.tok) {
        case Topenparen:
            ++paren;
            break;
        case Tcloseparen:
            --paren;
            break;
        case Topenbracket:
            ++bracket;
            break;
        case Tclosebracket:
            --bracket;
            break;
        case Topencurly:
            ++curly;
            break;
        case Tclosecurly:
            --curly;
            break;
        default:
            break;
        }
        text += t.identifier;
        ++tokenIndex;
    }
    return text;
}

bool CParser::isBasicType() const
{
    return isBasicTypeKind(kindAt(tokenIndex));
}

bool CParser::isStorageClass() const
{
    return isStorageClassKind(kindAt(tokenIndex));
}

bool CParser::isStorageClass(TOK tok) noexcept
{
    return isStorageClassKind(tok);
}

// May move the cursor, so a caller must read cur() after the call and not before. A "return"
// followed by neither "ref" nor "scope" is no parameter attribute and leaves the cursor alone.
bool CParser::isParameterAttribute()
{
    const TOK t = kindAt(tokenIndex);
    if (t == Treturn) {
        const TOK after = kindAt(tokenIndex + 1);
        if (after == Tref || after == Tscope) {
            // "return ref" / "return scope": the word after the "return" is the attribute.
            ++tokenIndex;
            return true;
        }
        return false;
    }
    return isParameterAttributeKind(t);
}

// Reads the front part of a type; parseBasicType2 adds the suffixes. Types nest through parseType
// and parseVector, so the guard counts each level. A token that cannot start a type throws, which
// ends the whole pass.
std::string CParser::parseBasicType()
{
    const NestingGuard guard(nesting, "BasicType Parse Error!");
    const TokenUnit& t = cur();
    if (isBasicTypeKind(t.tok)) {
        std::string text = t.identifier;
        step();
        return text;
    }
    switch (t.tok) {
    case Tidentifier:
        return getIdentifierList();
    case Tdot:
        if (peekIs(1, Tidentifier)) {
            step();
            std::string text = ".";
            text += getIdentifierList();
            return text;
        }
        break;
    case Ttypeof: {
        std::string text = parseTypeof();
        if (curIs(Tdot)) {
            text += '.';
            step();
            text += getIdentifierList();
        }
        return text;
    }
    case T__vector:
        return parseVector();
    case Tconst:
    case Timmutable:
    case Tinout:
    case Tshared: {
        // Type constructors leave no trace in the text: "const(char)[]" gives "char" here and "[]"
        // from parseBasicType2. In "shared const(T)" the loop passes both words and stops at the
        // group.
        while (isTypeConstructorKind(kindAt(tokenIndex)))
            ++tokenIndex;
        if (!curIs(Topenparen)) return {};
        step();
        // "shared(inout char)": inside the group a constructor is followed by the type.
        while (isTypeConstructorKind(kindAt(tokenIndex)) && !peekIs(1, Topenparen))
            ++tokenIndex;
        std::string text = parseType();
        if (!curIs(Tcloseparen)) throw ParseError("BasicType Parse Error!");
        step();
        return text;
    }
    case T__traits:
    case Tmixin:
        if (peekIs(1, Topenparen)) {
            std::string text = t.identifier;
            step();
            return text + getDelimitedString(Topenparen, Tcloseparen);
        }
        break;
    default:
        break;
    }
    throw ParseError("BasicType Parse Error!");
}

std::string CParser::parseBasicType2()
{
    std::string text;
    // "*" and "[...]" suffixes, in the order they stand.
    auto suffixes = [&] {
        for (;;) {
            if (curIs(Tmul)) {
                text += '*';
                step();
            } else if (curIs(Topenbracket)) {
                text += getDelimitedString(Topenbracket, Tclosebracket);
            } else {
                break;
            }
        }
    };
    suffixes();
    if (curIs(Tdelegate) || curIs(Tfunction)) {
        // The blank is part of the pattern " function(" by which addVariableNode recognises a
        // pointer to a function, so it must stay.
        text += ' ';
        text += cur().identifier;
        step();
        if (curIs(Topenparen)) {
            // isFunctionDeclare also passes attributes such as "nothrow" behind the parameters.
            // The text holds the group alone, and the cursor is then set past the attributes,
            // where further suffixes or the name stand.
            const int32_t e = isFunctionDeclare();
            if (e < static_cast<int32_t>(tokens.size())) {
                text += getDelimitedString(Topenparen, Tcloseparen);
                tokenIndex = e;
            }
        }
        // "void function()[string]", "int function()*": suffixes of the function type.
        suffixes();
    }
    return text;
}

std::string CParser::parseType()
{
    std::string text = parseBasicType(); // before the suffixes: operand order is unspecified
    text += parseBasicType2();
    return text;
}

std::string CParser::getIdentifierList()
{
    // A loop in place of one recursion per "." or template argument; the text of each
    // nested step starts at `segment`, which a single-token template argument replaces.
    std::string text;
    for (;;) {
        // Three outcomes for a template argument: "Foo!(int)" is kept as written, "Foo!Bar" goes
        // round again and keeps both names, and in "a.b!5" the segment starts at 2, so "b!" is cut
        // off and the text becomes "a.int".
        const size_t segment = text.size();
        if (curIs(Tidentifier) && peekIs(1, Tnot)) {
            text += cur().identifier;
            text += '!';
            tokenIndex += 2;
            const TOK t = kindAt(tokenIndex);
            if (t == Topenparen) {
                text += getDelimitedString(Topenparen, Tcloseparen);
                if (curIs(Tdot) && peekIs(1, Tidentifier)) {
                    text += '.';
                    step();
                    continue;
                }
            } else if (isBasicTypeKind(t) || t == Tfalse || t == Tnull || t == Tthis ||
                       t == Ttrue || t == T__FILE__ || t == T__FILE_FULL_PATH__ ||
                       t == T__MODULE__ || t == T__LINE__ || t == T__FUNCTION__ ||
                       t == T__PRETTY_FUNCTION__) {
                text.resize(segment);
                text += cur().identifier;
                step();
            } else if (t == Tstrings) {
                text.resize(segment);
                text += "char[]";
                step();
            } else if (t == Tnumbers) {
                text.resize(segment);
                text += "int";
                step();
            } else if (t == Tidentifier) {
                continue;
            }
        } else {
            if (!curIs(Tidentifier)) throw ParseError("getIdentifierList Parse Error!");
            text += cur().identifier;
            step();
            if (curIs(Topenbracket)) text += getDelimitedString(Topenbracket, Tclosebracket);
        }
        // "outer.new Inner" is an expression: the name ends before ".new".
        if (curIs(Tdot) && !peekIs(1, Tnew)) {
            text += '.';
            step();
            continue;
        }
        return text;
    }
}

// The word "typeof" does not appear in the result: "typeof(this)" gives "this", "typeof(5)" gives
// "int", and another expression gives its group with the parentheses, as in "(a + b)".
std::string CParser::parseTypeof()
{
    if (!curIs(Ttypeof)) return {};
    step();
    if (!curIs(Topenparen)) throw ParseError("Typeof Parse Error!");
    const TOK inner = kindAt(tokenIndex + 1);
    if ((inner == Treturn || inner == Tthis || inner == Tsuper || inner == Tnumbers) &&
        kindAt(tokenIndex + 2) == Tcloseparen) {
        std::string text = inner == Tnumbers ? std::string("int") : next().identifier;
        tokenIndex += 3;
        return text;
    }
    return getDelimitedString(Topenparen, Tcloseparen);
}

std::string CParser::parseVector()
{
    if (curIs(T__vector) && peekIs(1, Topenparen)) {
        tokenIndex += 2;
        // Just the type inside the brackets is kept, so "__vector(float[4])" reads as "float[4]".
        std::string text = parseType();
        if (curIs(Tcloseparen)) {
            step();
            return text;
        }
    }
    throw ParseError("Typeof Parse Error!");
}

std::string CParser::getDottedName()
{
    if (!curIs(Tidentifier)) return {};
    std::string text = cur().identifier;
    step();
    while (curIs(Tdot) && peekIs(1, Tidentifier)) {
        text += '.';
        text += next().identifier;
        tokenIndex += 2;
    }
    return text;
}

void CParser::parseStorageClass()
{
    try {
        while (isStorageClass()) {
            if (curIs(Textern) && peekIs(1, Topenparen)) {
                tokenIndex += 2;
                if (curIs(Tidentifier) && peekIs(1, Tcloseparen)) tokenIndex += 2;
            } else if (curIs(Textern)) {
                step();
            } else if (curIs(Talign) && peekIs(1, Topenparen)) {
                // "align(8)" is an attribute, not the start of a type like "const(int)".
                step();
                skipGroup(Topenparen, Tcloseparen);
            } else if (peekIs(1, Topenparen)) {
                // A group behind a word such as "const" belongs to the type, so the run of storage
                // classes ends here and parseType reads "const(int)" whole.
                break;
            } else {
                step();
            }
        }
    } catch (const std::exception&) {
        throw ParseError("parseStorageClass Error. ");
    }
}

// ---- module, imports, variables, functions ----------------------------------------------

void CParser::parseModule()
{
    // parseStorageClassPrefix has passed the "deprecated" in an earlier pass of the main loop, so
    // the token before the cursor is what is left to tell of it.
    const bool deprecated = tokenIndex > 0 && prev().tok == Tdeprecated;
    step();
    const int32_t line = cur().lineNumber;
    std::string name = getDottedName();
    if (name.empty()) return;
    CASTnode* root = activeASTnode;
    // The module statement describes the file, so the walk goes up to the root whatever scope is
    // active. Until then the root bears the path that parse() gave it as its name.
    while (CASTnode* up = root->closeAndGetFather(-1))
        root = up;
    if (root->kind == D_MODULE) {
        root->name = std::move(name);
        root->prot = deprecated ? "deprecated" : "";
        root->lineNumber = line;
    }
}

void CParser::parseImport()
{
    step();
    if (curIs(Tidentifier)) parseImportList();
}

// A node's name is what the import binds and its type the module behind it: "import std.stdio, io
// = std.file;" gives "std.stdio" with an empty type and "io" with type "std.file". The last item
// counts just when a ";" follows, and that ";" stays under the cursor for endStatement.
void CParser::parseImportList()
{
    // One pass per comma-separated item.
    for (;;) {
        const int32_t line = cur().lineNumber;
        std::string name = getDottedName();
        if (name.empty()) return;
        std::string moduleName;
        if (curIs(Tassign)) {
            step();
            moduleName = getDottedName();
            if (curIs(Tcolon))
                activeASTnode->addNewChild(name, D_IMPORT, effectiveProt(), moduleName, {}, line);
        }
        if (curIs(Tcolon)) {
            step();
            parseImportBindings(name, line);
            return;
        }
        if (curIs(Tcomma)) {
            activeASTnode->addNewChild(std::move(name), D_IMPORT, effectiveProt(),
                                       std::move(moduleName), {}, line);
            step();
            continue;
        }
        if (curIs(Tsemicolon))
            activeASTnode->addNewChild(std::move(name), D_IMPORT, effectiveProt(),
                                       std::move(moduleName), {}, line);
        return;
    }
}

// In "import std.stdio : w = writeln, File;" each binding becomes a node of its own whose type is
// the module: "w" with base "writeln" and "File" with base "File", so the base holds the original
// name in both cases.
void CParser::parseImportBindings(const std::string& moduleName, int32_t line)
{
    while (curIs(Tidentifier)) {
        std::string binding = cur().identifier;
        step();
        std::string original;
        if (curIs(Tassign) && peekIs(1, Tidentifier)) {
            original = next().identifier;
            tokenIndex += 2;
        } else {
            original = binding;
        }
        activeASTnode->addNewChild(std::move(binding), D_IMPORT, effectiveProt(), moduleName,
                                   std::move(original), line);
        if (!curIs(Tcomma)) return;
        step();
    }
}

// If no name follows the type, no node is made and the cursor stays where the type ended, from
// which the main loop reads on.
bool CParser::parseDeclaration()
{
    std::string type = parseType();
    if (curIs(Tidentifier)) return parseDeclarator(type);
    return false;
}

bool CParser::parseDeclarator(const std::string& type)
{
    if (curIs(Tidentifier) && peekIs(1, Topenparen)) return parseFunction(type);
    return parseVariables(type);
}

// Makes one node per name of a comma list, each with the same type. In "int a = f(1, 2), b;" the
// group of f is passed whole, so its comma does not end a, and the next comma does. The closing
// ";" stays for endStatement, which resets the protection and ends a waiting condition.
bool CParser::parseVariables(const std::string& type)
{
    for (;;) {
        if (!curIs(Tidentifier)) return false;
        std::string name = cur().identifier;
        const int32_t line = cur().lineNumber;
        step();
        for (;;) {
            const TOK t = cur().tok;
            // Groups are skipped whole, so a closer here belongs to an enclosing scope:
            // the initialiser ends there rather than swallowing that scope's end.
            if (t == Tcomma || t == Tsemicolon || t == Tcloseparen || t == Tclosebracket ||
                t == Tclosecurly)
                break;
            if (t == Topenparen)
                skipGroup(Topenparen, Tcloseparen);
            else if (t == Topenbracket)
                skipGroup(Topenbracket, Tclosebracket);
            else if (t == Topencurly)
                skipGroup(Topencurly, Tclosecurly);
            else
                step();
        }
        addVariableNode(name, type, line);
        if (curIs(Tsemicolon)) return true;
        if (!curIs(Tcomma)) return false;
        step();
    }
}

void CParser::addVariableNode(const std::string& name, const std::string& type, int32_t line)
{
    size_t at = type.find(" function(");
    if (at == std::string::npos) at = type.find(" delegate(");
    if (at != std::string::npos) {
        std::string cut = type;
        // Nine characters are the blank and "function" or "delegate", both eight letters long:
        // "void function(int a)" becomes "void(int a)", the form a function's own type has too.
        cut.erase(at, 9);
        activeASTnode->addNewChild(name, D_FUNCTIONPTR, effectiveProt(), std::move(cut), {}, line);
    } else {
        activeASTnode->addNewChild(name, D_VARIABLE, effectiveProt(), type, {}, line);
    }
}

namespace {

// Derives a literal's type from its dot and suffix: "2.5" gives "float", "2.5L" "real", "7" "int"
// and "7U" "uint". The two-letter suffixes are tested last because their final letter has already
// matched by itself: "7UL" is first "long" and then "ulong".
std::string numberType(const std::string& t)
{
    auto ends = [&](std::string_view s) { return t.ends_with(s); };
    std::string type;
    if (t.find('.') != std::string::npos) {
        type = ends("L") ? "real" : ends("i") ? "idouble" : "float";
        if (t.size() >= 2) {
            if (ends("Fi") || ends("fi"))
                type = "ifloat";
            else if (ends("Li"))
                type = "ireal";
        }
    } else {
        type = (ends("F") || ends("f")) ? "float"
               : ends("L")              ? "long"
               : ends("U")              ? "uint"
               : ends("i")              ? "idouble"
                                        : "int";
        if (ends("UL")) type = "ulong";
    }
    return type;
}

} // namespace

// Declares names that have no written type and derives one from the first token of the
// initialiser. What remains of the initialiser is kept as the node's base text: "auto a = new
// Foo(3);" gives type "Foo" and base "(3)", while "auto b = c.d(1);" gives an empty type and base
// "c.d(1)".
bool CParser::parseAutoDeclaration()
{
    for (;;) {
        if (!curIs(Tidentifier)) return false;
        const int32_t line = cur().lineNumber;
        std::string name = cur().identifier;
        if (peekIs(1, Tassign)) {
            step();
        } else if (peekIs(1, Topenparen)) {
            step();
            // Template parameters become part of the variable's name, so "enum isX(T) = true;" is
            // listed as "isX(T)".
            name += getDelimitedString(Topenparen, Tcloseparen);
        } else {
            step();
            return false;
        }
        std::string type, rest;
        if (curIs(Tassign)) {
            step();
            const TokenUnit& first = cur();
            switch (first.tok) {
            case Tnew:
                step();
                if (curIs(Tclass)) {
                    skipAnonymousClass();
                    break;
                }
                type = parseType();
                break;
            case Tcast:
                step();
                if (curIs(Topenparen)) {
                    std::string g = getDelimitedString(Topenparen, Tcloseparen);
                    type = g.substr(1, g.size() - 2);
                }
                break;
            case Tstrings: {
                step();
                // The literal's width suffix is expected as a separate token: a "w" behind the
                // string gives "wchar[]", and without a suffix the type is "char[]".
                const std::string& suffix = cur().identifier;
                if (suffix == "d" || suffix == "w" || suffix == "c") {
                    type = suffix == "d" ? "dchar[]" : suffix == "w" ? "wchar[]" : "char[]";
                    step();
                } else {
                    type = "char[]";
                }
                break;
            }
            case Tnumbers:
                type = numberType(first.identifier);
                step();
                break;
            default:
                break;
            }
            for (;;) {
                const TokenUnit& t = cur();
                if (t.tok == Tcomma || t.tok == Tsemicolon || t.tok == Tcloseparen ||
                    t.tok == Tclosebracket || t.tok == Tclosecurly)
                    break;
                if (t.tok == Topenparen)
                    rest += getDelimitedString(Topenparen, Tcloseparen);
                else if (t.tok == Topenbracket)
                    rest += getDelimitedString(Topenbracket, Tclosebracket);
                else if (t.tok == Topencurly)
                    rest += getDelimitedString(Topencurly, Tclosecurly);
                else {
                    rest += t.identifier;
                    step();
                }
            }
        }
        activeASTnode->addNewChild(std::move(name), D_VARIABLE, effectiveProt(), std::move(type),
                                   std::move(rest), line);
        if (curIs(Tcomma)) {
            step();
            continue;
        }
        return curIs(Tsemicolon);
    }
}

// True when a function body follows the signature's end at `index`: a "{", or contracts
// ("in"/"out" with a block, or with an expression group and then "do"/"body" and a block).
bool CParser::bodyFollows(int32_t index) const
{
    TOK t = kindAt(index);
    if (t == Topencurly) return true;
    if (t != Tin && t != Tout) return false;
    // Several contracts may follow each other. For "in (a > 0) out (r; r > 0) do {" the index
    // moves to "out", then to "do", and the last line finds the block. A contract with a block of
    // its own answers at once.
    while (t == Tin || t == Tout) {
        ++index;
        if (kindAt(index) == Topencurly) return true;
        if (kindAt(index) == Topenparen) {
            // Scanned without the stop at ";": an "out (r; r > 0)" contract holds one.
            index = getDelimitedTailIndex(Topenparen, Tcloseparen, index);
            if (kindAt(index) == Topencurly) return true;
        }
        t = kindAt(index);
    }
    return (t == Tdo || t == Tbody) && kindAt(index + 1) == Topencurly;
}

// The index of the ";" that ends the expression starting at `from`, or of the closer of
// the group around it.
int32_t CParser::expressionEnd(int32_t from) const
{
    const int32_t n = static_cast<int32_t>(tokens.size());
    int depth = 0;
    for (int32_t k = from; k < n; ++k) {
        const TOK t = tokens[static_cast<size_t>(k)].tok;
        if (t == Topenparen || t == Topenbracket || t == Topencurly) {
            ++depth;
        } else if (t == Tcloseparen || t == Tclosebracket || t == Tclosecurly) {
            if (--depth < 0) return k;
        } else if (t == Tsemicolon && depth == 0) {
            return k;
        }
    }
    return n;
}

// The cursor must stand on the name. isFunctionDeclare looks ahead first, and the token it finds
// decides the shape: a body, a prototype, "=> expression" or a variable template. With a body the
// function's node stays active and a marker goes onto blockStack; the main loop opens the "{"
// later.
bool CParser::parseFunction(const std::string& returnType)
{
    std::string name = cur().identifier;
    const int32_t line = cur().lineNumber;
    step();
    if (!curIs(Topenparen)) return false;
    int32_t e = isFunctionDeclare();
    bool templated = false;
    if (kindAt(e) == Topenparen) {
        std::string params = getDelimitedString(Topenparen, Tcloseparen);
        // The first of two groups holds template parameters. "T max(T)(T a, T b) {" becomes a
        // template node "max" of type "(T)" with a function node "max" inside it, whose type is
        // "T(T a,T b)". The marker makes closeBlock close the outer node together with the inner
        // one.
        activeASTnode = activeASTnode->addNewChild(name, D_TEMPLATE, effectiveProt(),
                                                   std::move(params), {}, line);
        blockStack.emplace_back("Aggregate Templates");
        templated = true;
        e = isFunctionDeclare();
    }
    const TOK at = kindAt(e);
    bool made = false;
    if (bodyFollows(e)) {
        CASTnode* fn =
            activeASTnode->addNewChild(name, D_FUNCTION, effectiveProt(), returnType, {}, line);
        // parseParameters adds its nodes under activeASTnode, so the function's node must be
        // active before the call.
        activeASTnode = fn;
        fn->type = returnType + parseParameters();
        blockStack.emplace_back("Function");
        made = true;
    } else if (at == Tsemicolon) {
        activeASTnode->addNewChild(name, D_FUNCTION, effectiveProt(),
                                   returnType + getDelimitedString(Topenparen, Tcloseparen), {},
                                   line);
        if (!blockStack.empty() && blockStack.back() == "Aggregate Templates") {
            // A prototype has no "}" at which closeBlock would close the template around it, so
            // that node ends here on the line of the ";".
            activeASTnode->endLineNumber = tokens[static_cast<size_t>(e)].lineNumber;
            activeASTnode = activeASTnode->father;
            blockStack.pop_back();
        }
        made = true;
    } else if (at == Tassign && kindAt(e + 1) == Tgt) {
        // "=> expression;": a body of one expression, closed at the ";" that ends it.
        CASTnode* fn =
            activeASTnode->addNewChild(name, D_FUNCTION, effectiveProt(), returnType, {}, line);
        activeASTnode = fn;
        fn->type = returnType + parseParameters();
        const int32_t n = static_cast<int32_t>(tokens.size());
        // e is the "=" and e + 1 the ">", so the expression starts at e + 2. expressionEnd gives
        // the list's size when nothing ends it, which the next line limits to the last token.
        const int32_t k = expressionEnd(e + 2);
        const int32_t end = tokens[static_cast<size_t>(std::min(k, n - 1))].lineNumber;
        fn->endLineNumber = end;
        activeASTnode = fn->father;
        if (templated) {
            activeASTnode->endLineNumber = end;
            activeASTnode = activeASTnode->father;
            blockStack.pop_back();
        }
        // The cursor rests on the ";" and not behind it, so endStatement still runs for this
        // declaration.
        tokenIndex = k;
        return true;
    } else if (at == Tassign && !templated) {
        // "enum bool isX(T) = ...;": a variable template, named as an inferred one is.
        name += getDelimitedString(Topenparen, Tcloseparen);
        activeASTnode->addNewChild(std::move(name), D_VARIABLE, effectiveProt(), returnType, {},
                                   line);
        tokenIndex = expressionEnd(tokenIndex + 1);
        return true;
    } else if (templated) {
        // Neither a body nor a ";": close the template node where the signature ends, so
        // the rest of the file does not nest under it.
        activeASTnode->endLineNumber = tokens[static_cast<size_t>(std::min<int32_t>(
                                                  e, static_cast<int32_t>(tokens.size()) - 1))]
                                           .lineNumber;
        activeASTnode = activeASTnode->father;
        blockStack.pop_back();
    }
    // Behind the parameters there may be "nothrow" or "if (...)". Once they are passed, the main
    // loop meets the "{", the contract or the ";" next.
    skipFunctionAttributes();
    skipConstraint();
    return made;
}

std::string CParser::parseParameters()
{
    const NestingGuard guard(nesting, "Parameters Parse Error!");
    if (!curIs(Topenparen)) throw ParseError("Parameters Parse Error!");
    step();
    if (curIs(Tcloseparen)) {
        step();
        return "()";
    }
    if (curIs(Tthis)) {
        step();
        if (curIs(Tcloseparen)) {
            step();
            return "(this)";
        }
        return "(";
    }
    std::string text = "(";
    text += parseParameterList();
    return text;
}

std::string CParser::parseParameterList()
{
    // One pass per parameter, in place of one recursion per ",".
    std::string text;
    // Starts behind the "(" and returns the text from there to the ")". "ref int a = 3, char[] b)"
    // gives "ref int a,char[] b)": the default value is passed over, and a parameter's node keeps
    // its type with the attributes, here "ref int".
    for (;;) {
        std::string name, type;
        int32_t line = 0;
        if (curIs(Tdotdotdot)) {
            text += "...";
            step();
        } else {
            for (;;) {
                if (curIs(Treturn)) {
                    // "scope return": no type starts with "return".
                    step();
                    continue;
                }
                if (curIs(Tidentifier) && cur().identifier.starts_with('@')) {
                    skipUserAttribute();
                    continue;
                }
                if (curIs(Tat) && peekIs(1, Topenparen)) {
                    step();
                    skipGroup(Topenparen, Tcloseparen);
                    continue;
                }
                // A constructor with a group is the start of the type and must stay for parseType;
                // "const int a", on the other hand, gives up its "const" here as an attribute.
                if (!isParameterAttribute() ||
                    (isTypeConstructorKind(cur().tok) && peekIs(1, Topenparen)))
                    break;
                type += cur().identifier;
                type += ' ';
                step();
            }
            type += parseType();
            text += type;
            text += ' ';
            if (curIs(Tidentifier) || curIs(Tunderscore)) { // "_" names an unused parameter
                name = cur().identifier;
                line = cur().lineNumber;
                step();
                text += name;
            } else if (curIs(Topenparen)) {
                text += getDelimitedString(Topenparen, Tcloseparen);
                while (curIs(Topenbracket))
                    text += getDelimitedString(Topenbracket, Tclosebracket);
                if (curIs(Topenparen)) text += parseParameters();
            }
        }
        if (curIs(Tassign)) {
            step();
            // Commas and closers within a default value such as "f(1, 2)" count for its own
            // groups; at depth 0 they end the parameter.
            int depth = 0;
            for (;;) {
                const TOK t = cur().tok;
                if (depth <= 0 && (t == Tcomma || t == Tcloseparen)) break;
                if (t == Topenparen || t == Topenbracket || t == Topencurly)
                    ++depth;
                else if (t == Tcloseparen || t == Tclosebracket || t == Tclosecurly)
                    --depth;
                step();
            }
        }
        if (curIs(Tdotdotdot)) {
            text += "...";
            step();
        }
        if (curIs(Tcomma)) {
            // The node is made once the parameter's end is seen, here or at the ")"; a list that
            // breaks off leaves no node for its last parameter.
            text += ',';
            step();
            activeASTnode->addNewChild(std::move(name), D_PARAM, {}, std::move(type), {}, line);
            if (curIs(Tcloseparen)) {
                // A trailing comma closes the list as the last parameter would.
                text += ')';
                step();
                return text;
            }
            continue;
        }
        if (curIs(Tcloseparen)) {
            text += ')';
            step();
            activeASTnode->addNewChild(std::move(name), D_PARAM, {}, std::move(type), {}, line);
        }
        return text;
    }
}

// ---- aggregates, templates, enums, aliases, constructors, conditions ---------------------

std::string CParser::parseBaseList()
{
    // Passes the ":" and a protection word before the first base. The bases are joined without a
    // blank, so "Base, I" gives "Base,I".
    step();
    const TOK t = kindAt(tokenIndex);
    if (t == Texport || t == Tpackage || isProtectionKind(t)) step();
    std::string bases = parseBasicType();
    while (curIs(Tcomma)) {
        step();
        bases += ',';
        bases += parseBasicType();
    }
    return bases;
}

bool CParser::parseClass()
{
    if (curIs(Tclass) && tokenIndex > 0 && kindAt(tokenIndex - 1) == Tnew) {
        skipAnonymousClass();
        return true;
    }
    const int32_t kind = curIs(Tclass) ? D_CLASS : D_INTERFACE;
    step();
    if (!curIs(Tidentifier)) return false;
    std::string name = cur().identifier;
    const int32_t line = cur().lineNumber;
    step();
    std::string bases;
    if (curIs(Tsemicolon)) {
        activeASTnode->addNewChild(std::move(name), kind, effectiveProt(), {}, {}, line);
        return true;
    }
    if (curIs(Tcolon)) {
        bases = parseBaseList();
    } else if (curIs(Topenparen)) {
        if (!parseAggregateTemplate(kind, name, &bases)) return false;
    }
    if (!curIs(Topencurly)) return false;
    // When parseAggregateTemplate ran before, its template node is active and this node goes
    // inside it under the same name. The cursor stays on the "{", for which openBlock adds its own
    // entry above the "CLASS" marker.
    activeASTnode = activeASTnode->addNewChild(std::move(name), kind, effectiveProt(), {},
                                               std::move(bases), line);
    blockStack.emplace_back("CLASS");
    return true;
}

// "class (arguments) Base, I { members }" after "new": an expression, whose members
// belong to no declaration the outline shows.
void CParser::skipAnonymousClass()
{
    step();
    if (curIs(Topenparen)) skipGroup(Topenparen, Tcloseparen);
    while (!curIs(Topencurly)) {
        // One of these before a "{" means that the members cannot be found this way; the cursor
        // stays on it and the walk goes on from there.
        if (curIs(Topenparen) || curIs(Tsemicolon) || curIs(Tclosecurly)) return;
        step();
    }
    skipGroup(Topencurly, Tclosecurly);
}

// Opens the outer template node for "class C(T)" or "struct S(T)"; the caller then adds the
// aggregate itself. Nothing is added unless a "{" follows, since without one no "}" would close
// the node again. baseList is null for structs and unions, and it is written on success alone.
bool CParser::parseAggregateTemplate(int32_t kind, const std::string& name, std::string* baseList)
{
    const int32_t line = cur().lineNumber;
    skipGroup(Topenparen, Tcloseparen);
    std::string bases;
    if (kind == D_CLASS || kind == D_INTERFACE) {
        // The constraint may stand on either side of the bases: "class C(T) if (x) : B" or "class
        // C(T) : B if (x)".
        if (curIs(Tif) && peekIs(1, Topenparen)) {
            skipConstraint();
            if (curIs(Tcolon)) bases = parseBaseList();
        } else if (curIs(Tcolon)) {
            bases = parseBaseList();
            skipConstraint();
        }
    } else {
        skipConstraint();
    }
    if (!curIs(Topencurly)) return false;
    activeASTnode = activeASTnode->addNewChild(name, D_TEMPLATE, {}, {}, bases, line);
    blockStack.emplace_back("Aggregate Templates");
    if (baseList) *baseList = std::move(bases);
    return true;
}

bool CParser::parseStruct()
{
    const int32_t kind = curIs(Tstruct) ? D_STRUCT : D_UNION;
    const int32_t line = cur().lineNumber;
    step();
    CASTnode* node = nullptr;
    if (curIs(Tidentifier)) {
        std::string name = cur().identifier;
        step();
        if (curIs(Topenparen) && !parseAggregateTemplate(kind, name, nullptr)) return false;
        if (curIs(Tsemicolon)) {
            activeASTnode->addNewChild(std::move(name), kind, effectiveProt(), {}, {}, line);
            return true;
        }
        if (!curIs(Topencurly)) return false;
        node = activeASTnode->addNewChild(std::move(name), kind, effectiveProt(), {}, {}, line);
    } else {
        if (!curIs(Topencurly)) return false;
        // An unnamed struct or union still gets a node, so that its members have a scope and its
        // "}" has something to close.
        node = activeASTnode->addNewChild("-Anonymous-", kind, {}, {}, {}, line);
    }
    activeASTnode = node;
    blockStack.emplace_back("CLASS");
    return true;
}

bool CParser::parseTemplate()
{
    step();
    if (!curIs(Tidentifier)) return false;
    std::string name = cur().identifier;
    const int32_t line = cur().lineNumber;
    step();
    if (!curIs(Topenparen)) return false;
    std::string params = getDelimitedString(Topenparen, Tcloseparen);
    skipConstraint();
    if (!curIs(Topencurly)) return false;
    activeASTnode =
        activeASTnode->addNewChild(std::move(name), D_TEMPLATE, {}, std::move(params), {}, line);
    blockStack.emplace_back("TEMPLATE");
    return true;
}

// Reads the enum whole, members and "}" included, and pushes no marker on blockStack. openBlock
// and closeBlock do not see these braces, so the node and a condition waiting for the enum are
// closed at the end here.
bool CParser::parseEnum()
{
    step();
    const int32_t line = cur().lineNumber;
    std::string base;
    int32_t open = -1; // index of the enum's "{"
    bool membersDone = false;
    if (curIs(Tidentifier)) {
        std::string name = cur().identifier;
        step();
        if (curIs(Tcolon)) {
            step();
            base = parseType();
        }
        if (curIs(Tsemicolon)) {
            // The base type goes into the node's base, here and in the forms with a body; there it
            // is also the type of the members that have none of their own.
            activeASTnode->addNewChild(std::move(name), D_ENUM, {}, {}, std::move(base), line);
            return true;
        }
        if (!curIs(Topencurly)) return false;
        activeASTnode = activeASTnode->addNewChild(std::move(name), D_ENUM, {}, {}, base, line);
        open = tokenIndex;
        step();
        membersDone = parseEnumMembers(false, base);
    } else {
        if (curIs(Tcolon)) {
            step();
            base = parseType();
        }
        if (!curIs(Topencurly)) return false;
        activeASTnode = activeASTnode->addNewChild({}, D_ENUM, {}, {}, base, line);
        open = tokenIndex;
        step();
        membersDone = parseEnumMembers(true, base);
    }
    if (!membersDone && !curIs(Tclosecurly)) {
        // A member the list cannot follow (an attribute before it, say): the enum still
        // ends at its own "}", so what follows does not nest under it.
        tokenIndex = getDelimitedTailIndex(Topencurly, Tclosecurly, open) - 1;
    }
    if (curIs(Tclosecurly)) {
        const int32_t closeLine = cur().lineNumber;
        step();
        if (activeASTnode->father) {
            activeASTnode->endLineNumber = closeLine;
            activeASTnode = activeASTnode->father;
        }
        closeWaitingCondition();
    }
    return true;
}

// In "version (A) enum E { x }" no ";" follows and closeBlock does not see the "}", so the version
// node has to end here. The active node's kind and the entry must agree before anything is closed.
void CParser::closeWaitingCondition()
{
    // Only a condition waiting at this brace level governs the declaration just ended.
    if (conditionStack.empty() || conditionDepth.back() != blockStack.size()) return;
    const std::string& top = conditionStack.back();
    const bool isDebug = activeASTnode->kind == D_DEBUG && (top == "debug" || top == "debug else");
    const bool isVersion =
        activeASTnode->kind == D_VERSION && (top == "version" || top == "version else");
    if (isDebug || isVersion) {
        popCondition();
        if (activeASTnode->father) activeASTnode = activeASTnode->father;
    }
}

// Returns true when the list was read to its end and false when a member could not be followed;
// parseEnum then looks for the "}" itself. An empty list gives true at once, as the cursor is on
// the "}".
bool CParser::parseEnumMembers(bool anonymous, const std::string& baseType)
{
    for (;;) {
        skipMemberAttributes();
        std::string ownType;
        // Members of an anonymous enum may have their own type. In "enum { int a = 1, b }" the
        // token behind "int" is a name, so "int" is read as a type; behind "b" comes the "}", so b
        // gets the base type.
        if (anonymous) {
            const TOK after = kindAt(tokenIndex + 1);
            if (after != Tassign && after != Tcomma && after != Tclosecurly) ownType = parseType();
        }
        if (!curIs(Tidentifier)) return curIs(Tclosecurly);
        std::string name = cur().identifier;
        const int32_t line = cur().lineNumber;
        step();
        if (curIs(Tassign)) {
            step();
            for (;;) {
                // The value itself is not kept. Groups are passed whole, because a comma inside
                // "f(1, 2)" would otherwise end the member.
                const TOK t = cur().tok;
                if (t == Tcomma || t == Tclosecurly) break;
                if (t == Topenparen)
                    tokenIndex = getDelimitedTailIndex(Topenparen, Tcloseparen, -1, true);
                else if (t == Topenbracket)
                    tokenIndex = getDelimitedTailIndex(Topenbracket, Tclosebracket, -1, true);
                else if (t == Topencurly)
                    tokenIndex = getDelimitedTailIndex(Topencurly, Tclosecurly, -1, true);
                else
                    step();
            }
        }
        activeASTnode->addNewChild(std::move(name), D_ENUMMEMBER, {},
                                   ownType.empty() ? baseType : std::move(ownType), {}, line);
        if (curIs(Tcomma)) {
            step();
            if (!curIs(Tclosecurly)) continue;
        }
        return true;
    }
}

// "@A", "@A(...)", "@a.B!x(...)": the attribute is no type of what follows it.
void CParser::skipUserAttribute()
{
    // Traced on "@a.B!x(1)": the step passes "@a", the loop ".B", the next part "!" and "x", and
    // the last line "(1)".
    step();
    while (curIs(Tdot) && peekIs(1, Tidentifier))
        tokenIndex += 2;
    if (curIs(Tnot)) {
        step();
        if (curIs(Topenparen))
            skipGroup(Topenparen, Tcloseparen);
        else
            step();
    }
    if (curIs(Topenparen)) skipGroup(Topenparen, Tcloseparen);
}

// At "in" or "out": a contract is passed over whole when a body or another contract
// follows it, so its locals and its "}" stay out of the function's scope. A block that
// ends the contracts is the body, opened by the next pass; any other "in" is skipped.
void CParser::skipContract()
{
    const auto contractOrBodyNext = [](TOK t) {
        return t == Tdo || t == Tbody || t == Tin || t == Tout;
    };
    // k looks ahead while the cursor still stands on the contract word. In "in (a > 0) {" it ends
    // on the "{", which is the body; in "in { ... } do {" the look-ahead reaches the "do", and the
    // contract's block is left out.
    int32_t k = tokenIndex + 1;
    if (kindAt(k) == Topenparen) {
        k = getDelimitedTailIndex(Topenparen, Tcloseparen, k);
        // A group with neither a block nor another contract behind it belongs to an ordinary
        // expression such as "x in (y)"; just the word is passed.
        if (kindAt(k) != Topencurly && !contractOrBodyNext(kindAt(k))) {
            step();
            return;
        }
    }
    if (kindAt(k) == Topencurly) {
        const int32_t end = getDelimitedTailIndex(Topencurly, Tclosecurly, k);
        if (contractOrBodyNext(kindAt(end))) {
            tokenIndex = end;
            return;
        }
        // The block stands directly behind the word and nothing follows that would make it a
        // contract, so the cursor goes to its "{" and the block is opened as a body.
        if (k == tokenIndex + 1) {
            step();
            return;
        }
    }
    tokenIndex = k;
}

// An inline assembler block declares nothing: its instructions are no declarations. As
// the one statement of a condition it ends that condition, as any block does.
void CParser::skipAsm()
{
    step();
    skipFunctionAttributes();
    if (!curIs(Topencurly)) return;
    skipGroup(Topencurly, Tclosecurly);
    if (!conditionStack.empty() && conditionDepth.back() == blockStack.size())
        endCondition(tokens[static_cast<size_t>(tokenIndex - 1)].lineNumber);
}

// Words that are no names: an attribute ("@A"), a special token sequence ("#line 10",
// "#!" on the first line), and the end of the source ("__EOF__", Ctrl-Z).
bool CParser::skipSpecialWord()
{
    const std::string& word = cur().identifier;
    switch (word.empty() ? '\0' : word[0]) {
    case '@':
        skipUserAttribute();
        return true;
    case '#':
        if (word.size() != 1) return false;
        skipLine();
        return true;
    case '_':
        if (word != "__EOF__") return false;
        // A cursor at the list's size ends the loop in parse().
        tokenIndex = static_cast<int32_t>(tokens.size());
        return true;
    case '\x1A':
        tokenIndex = static_cast<int32_t>(tokens.size());
        return true;
    default:
        return false;
    }
}

void CParser::skipLine()
{
    const int32_t line = cur().lineNumber;
    // The kind is tested first, so that cur() is not asked for a token behind the last one when
    // the directive ends the source.
    while (kindAt(tokenIndex) != Tnokeyword && cur().lineNumber == line)
        ++tokenIndex;
}

// "deprecated", "deprecated(...)" and user-defined attributes before an enum member.
void CParser::skipMemberAttributes()
{
    for (;;) {
        if (curIs(Tdeprecated)) {
            step();
            if (curIs(Topenparen)) skipGroup(Topenparen, Tcloseparen);
        } else if (curIs(Tidentifier) && cur().identifier.starts_with('@')) {
            skipUserAttribute();
        } else if (curIs(Tat) && peekIs(1, Topenparen)) {
            step();
            skipGroup(Topenparen, Tcloseparen);
        } else if (isFunctionAttributeKind(cur().tok) && cur().identifier.starts_with('@')) {
            step();
        } else {
            return;
        }
    }
}

// Works like parseFunction, but the node has no name and no return type. Template parameters, as
// in "this(T)(T a)", are passed over and make no outer template node.
bool CParser::parseConstructor()
{
    const int32_t line = cur().lineNumber;
    step();
    int32_t e = isFunctionDeclare();
    if (kindAt(e) == Topenparen) {
        skipGroup(Topenparen, Tcloseparen);
        e = isFunctionDeclare();
    }
    if (e >= static_cast<int32_t>(tokens.size())) return false;
    bool made = false;
    if (bodyFollows(e)) {
        CASTnode* ctor = activeASTnode->addNewChild({}, D_CTOR, {}, {}, {}, line);
        activeASTnode = ctor;
        ctor->type = parseParameters();
        blockStack.emplace_back("CTOR");
        made = true;
    } else if (kindAt(e) == Tsemicolon) {
        activeASTnode->addNewChild({}, D_CTOR, {}, getDelimitedString(Topenparen, Tcloseparen), {},
                                   line);
        skipConstraint();
        return true;
    }
    skipFunctionAttributes();
    skipConstraint();
    return made;
}

bool CParser::parseDestructor()
{
    const int32_t line = cur().lineNumber;
    tokenIndex += 2; // "~" "this"
    const int32_t e = isFunctionDeclare();
    bool made = false;
    if (bodyFollows(e)) {
        skipGroup(Topenparen, Tcloseparen);
        activeASTnode = activeASTnode->addNewChild({}, D_DTOR, {}, {}, {}, line);
        blockStack.emplace_back("DTOR");
        made = true;
    } else if (kindAt(e) == Tsemicolon) {
        skipGroup(Topenparen, Tcloseparen);
        activeASTnode->addNewChild({}, D_DTOR, {}, {}, {}, line);
        made = true;
    }
    skipFunctionAttributes();
    return made;
}

// Sorts the forms of alias: "alias this = m;" adds nothing, "alias X = ..." and "alias X(T) = ..."
// go to parseAliasAssign, and the older "alias int X;" is read as a variable declaration.
bool CParser::parseAlias()
{
    step();
    if (curIs(Tthis) && peekIs(1, Tassign)) {
        // "alias this = member;" declares no name, like "alias member this;".
        while (!curIs(Tsemicolon) && !curIs(Tclosecurly)) {
            if (curIs(Topenparen))
                skipGroup(Topenparen, Tcloseparen);
            else
                step();
        }
        return true;
    }
    if (curIs(Tidentifier) && (peekIs(1, Tassign) || peekIs(1, Topenparen)))
        return parseAliasAssign();
    parseStorageClass();
    std::string type = parseType();
    if (curIs(Tidentifier) && parseVariables(type)) {
        // parseVariables has just added the name as the last child, as a variable or a function
        // pointer; changing its kind makes it an alias, while name, type and line stay.
        if (!activeASTnode->children.empty()) activeASTnode->children.back()->kind = D_ALIAS;
        return true;
    }
    return false;
}

bool CParser::parseAliasAssign()
{
    // A target that is no type ("x => x * 2", "this.m") is left to the main loop, which
    // walks the blocks of a function literal; one that ends at the "," of a further alias
    // and has no block is passed over, or that alias would be lost.
    const auto skipTargetBeforeNext = [this] {
        // Looks ahead from the target's start and moves the cursor just when it finds a comma
        // outside groups. For "alias f = x => x * 2, g = int;" it goes to that comma and the outer
        // loop reads g; for "alias f = x => x * 2;" it stops at the ";" and the cursor stays on
        // the target.
        const int32_t n = static_cast<int32_t>(tokens.size());
        int depth = 0;
        for (int32_t k = tokenIndex; k < n; ++k) {
            const TOK t = tokens[static_cast<size_t>(k)].tok;
            if (t == Topencurly) return;
            if (t == Topenparen || t == Topenbracket) {
                ++depth;
            } else if (t == Tcloseparen || t == Tclosebracket) {
                if (--depth < 0) return;
            } else if (depth == 0 && (t == Tsemicolon || t == Tclosecurly)) {
                return;
            } else if (depth == 0 && t == Tcomma) {
                tokenIndex = k;
                return;
            }
        }
    };
    for (;;) {
        if (!curIs(Tidentifier)) return false;
        std::string name = cur().identifier;
        const int32_t line = cur().lineNumber;
        step();
        if (curIs(Topenparen)) name += getDelimitedString(Topenparen, Tcloseparen);
        if (!curIs(Tassign)) return false;
        step();
        std::string type;
        // A function literal ("x => ...", "ref (int x) => x") names no type.
        const bool literal =
            ((curIs(Tidentifier) || curIs(Tunderscore)) && peekIs(1, Tassign) && peekIs(2, Tgt)) ||
            ((curIs(Tref) || (curIs(Tauto) && peekIs(1, Tref))) &&
             kindAt(tokenIndex + (curIs(Tauto) ? 2 : 1)) == Topenparen);
        // A literal that begins with a name or "ref" would reach the default case and be read as a
        // type, so it is sent through the "(" case instead. The node is still added below, with an
        // empty type.
        switch (literal ? Topenparen : cur().tok) {
        case Tbody:
        case Tdelegate:
        case Tdo:
        case Tfunction:
        case Tin:
        case Tout:
        case Topenparen:
        case Topencurly:
        case Tthis: // "alias x = this.member;" names a member, not a type
        case Tsuper:
        case Tunderscore:
            skipTargetBeforeNext();
            break;
        default:
            parseStorageClass();
            type = parseType();
            break;
        }
        activeASTnode->addNewChild(std::move(name), D_ALIAS, effectiveProt(), std::move(type), {},
                                   line);
        if (curIs(Tcomma)) {
            step();
            continue;
        }
        return curIs(Tsemicolon);
    }
}

// Three forms: "version (X)" opens a node named X, "version = X;" adds a closed node with X as
// name and type, and a bare "debug" passes the word and adds nothing.
bool CParser::parseCondition()
{
    const int32_t line = cur().lineNumber;
    const int32_t kind = curIs(Tversion) ? D_VERSION : D_DEBUG;
    const char* keyword = conditionKeyword(kind);
    step();
    if (curIs(Topenparen)) {
        std::string group = getDelimitedString(Topenparen, Tcloseparen);
        // Three characters are the least that leave a name between the brackets: "(X)" gives "X".
        std::string name = group.size() >= 3 ? group.substr(1, group.size() - 2) : group;
        activeASTnode =
            activeASTnode->addNewChild(std::move(name), kind, effectiveProt(), {}, {}, line);
        openBranch(keyword);
        return true;
    }
    if (curIs(Tassign)) {
        step();
        std::string text = getTextUntil({Tsemicolon});
        activeASTnode->addNewChild(text, kind, effectiveProt(), text, {}, line);
        return true;
    }
    return false;
}

// ---- the main loop --------------------------------------------------------------------

void CParser::parseProtection()
{
    // The word holds for what follows until it is cleared, as at the next ";" or "{". With a ":"
    // it is also a label for the rest of the brace level: "public:" after "private:" replaces that
    // entry rather than stacking on it.
    prot = cur().identifier;
    step();
    if (curIs(Tcolon)) {
        if (!protStack.empty() && protStack.back().ends_with(':')) protStack.pop_back();
        protStack.push_back(prot + ":");
    }
}

// For "class C { void f() {" blockStack holds "CLASS", "{", "Function", "{": a marker and its
// brace come in pairs, and a plain block is a "{" with no marker of its own. The "{" on protStack
// hides outer labels from the block, because effectiveProt finds no protection in it.
void CParser::openBlock()
{
    blockStack.emplace_back("{");
    prot.clear();
    protStack.emplace_back("{");
    // For "private { ... }" the word before the brace is pushed above the "{" and so holds for the
    // declarations in the block until closeBlock removes it.
    if (tokenIndex > 0 && isProtectionKind(prev().tok)) protStack.push_back(prev().identifier);
    step();
}

void CParser::closeActive(int32_t tail, const char* failureText)
{
    // The root has no father. Leaving it would make the active node null, and later handlers use
    // that pointer without a test.
    if (!activeASTnode->father) throw ParseError(failureText);
    activeASTnode->endLineNumber = tail;
    activeASTnode = activeASTnode->father;
}

void CParser::endStatement()
{
    // Taken before the step, since a waiting condition has to end on the line of the ";".
    const int32_t line = cur().lineNumber;
    step();
    prot.clear();
    expressionFlag = false;
    // A ";" inside the body of the condition's declaration is not the one that ends it.
    if (conditionStack.empty() || conditionDepth.back() != blockStack.size()) return;
    endCondition(line);
}

// The node made for a condition or its else branch is active: a "{" opens its block, a
// ":" makes it hold the rest of the brace level, anything else is its one declaration.
void CParser::openBranch(std::string entry)
{
    // None of the three ways moves the cursor. With braces the entry lies below the "{" that
    // openBlock adds next, and closeBlock finds it there. With a label just the depth is kept, and
    // closeLevelConditions, or parse() at module level, closes the node.
    if (curIs(Topencurly))
        blockStack.push_back(std::move(entry));
    else if (curIs(Tcolon))
        labelDepth.push_back(blockStack.size());
    else
        waitCondition(std::move(entry));
}

void CParser::waitCondition(std::string entry)
{
    // The two lists grow and shrink together; the depth tells whose ";" ends the condition. In
    // "version (A) void f() { int x; }" at module level the entry has depth 0, while the ";"
    // behind x comes at depth 2 ("Function", "{") and is ignored.
    conditionStack.push_back(std::move(entry));
    conditionDepth.push_back(blockStack.size());
}

void CParser::popCondition()
{
    conditionStack.pop_back();
    conditionDepth.pop_back();
}

// The declaration of the waiting condition on top ended at `line`: its node closes, an
// else branch opens when one follows, and a condition that governed this one as its own
// declaration ends with it.
void CParser::endCondition(int32_t line)
{
    // The cursor must already be behind the token that ended the declaration, because an "else" is
    // looked for under it. In "version (A) debug (B) int x;" both conditions wait at the same
    // depth: the first round closes the debug node and the second the version node.
    for (bool first = true;; first = false) {
        if (!first && !(activeASTnode->kind & (D_VERSION | D_DEBUG))) return;
        // A copy, as popCondition destroys the string and the text is needed again for the else
        // branch.
        const std::string top = conditionStack.back();
        popCondition();
        activeASTnode->endLineNumber = line;
        if (!activeASTnode->father)
            throw ParseError("parse()--TOK.Tsemicolon--'Condition' over top error!");
        activeASTnode = activeASTnode->father;
        if ((top == "version" || top == "debug") && curIs(Telse)) {
            const int32_t elseLine = cur().lineNumber;
            step();
            // For "else version (B)" the next pass makes B's node beside the first one instead of
            // inside an "-else-" node.
            if (curIs(Tversion) || curIs(Tdebug)) return;
            const int32_t kind = top == "version" ? D_VERSION : D_DEBUG;
            activeASTnode =
                activeASTnode->addNewChild("-else-", kind, effectiveProt(), {}, {}, elseLine);
            openBranch(top + " else");
            return;
        }
        if (conditionStack.empty() || conditionDepth.back() != blockStack.size()) return;
    }
}

// At a "}" that ends a brace level: conditions still waiting there never got their
// declaration, and label conditions of the level end with it.
void CParser::closeLevelConditions(int32_t line)
{
    // Must run while the "{" is still on blockStack, because entries of this level were recorded
    // with it counted.
    const size_t level = blockStack.size();
    while (!conditionStack.empty() && conditionDepth.back() == level) {
        popCondition();
        if (!activeASTnode->father) break;
        activeASTnode->endLineNumber = line;
        activeASTnode = activeASTnode->father;
    }
    while (!labelDepth.empty() && labelDepth.back() == level) {
        labelDepth.pop_back();
        if (!activeASTnode->father) break;
        activeASTnode->endLineNumber = line;
        activeASTnode = activeASTnode->father;
    }
}

void CParser::closeBlock()
{
    const int32_t line = cur().lineNumber;
    // Labels and block protections of this level lie above its "{" and go with it; the outer
    // level's label is then on top again and in force.
    while (!protStack.empty() && !protStack.back().empty()) {
        const bool brace = protStack.back() == "{";
        protStack.pop_back();
        if (brace) break;
    }
    // A "}" that has no "{" on top of blockStack closes no node; it is passed so that the walk
    // goes on.
    if (blockStack.empty() || blockStack.back() != "{") {
        step();
        return;
    }
    closeLevelConditions(line);
    blockStack.pop_back();
    if (!conditionStack.empty() && conditionDepth.back() == blockStack.size()) {
        // A plain block is the one declaration of a condition without braces; the braces
        // of an initialiser leave it to the ";".
        step();
        if (!expressionFlag) endCondition(line);
        return;
    }
    // With the "{" gone, the top entry tells whose body ended: another "{" means a plain block,
    // while a marker belongs to the node that is active now.
    const std::string top = blockStack.empty() ? std::string() : blockStack.back();
    bool consumed = false;
    if (top == "{") {
        // a plain nested block
    } else if (top == "version" || top == "debug") {
        blockStack.pop_back();
        if (!activeASTnode->father)
            throw ParseError("parse()--TOK.Tclosecurly--'version' over top error!");
        activeASTnode->endLineNumber = line;
        // The "-else-" node carries the condition's name as its base. It is copied while the
        // condition's node is still the active one.
        const std::string name = activeASTnode->name;
        activeASTnode = activeASTnode->father;
        // The cursor still stands on the "}", so the "else" is one token ahead and two tokens are
        // passed.
        if (peekIs(1, Telse)) {
            const int32_t elseLine = next().lineNumber;
            tokenIndex += 2;
            consumed = true;
            if (!curIs(Tversion) && !curIs(Tdebug)) {
                const int32_t kind = top == "version" ? D_VERSION : D_DEBUG;
                activeASTnode =
                    activeASTnode->addNewChild("-else-", kind, effectiveProt(), {}, name, elseLine);
                openBranch(top + " else");
            }
        }
    } else if (top == "version else" || top == "debug else") {
        blockStack.pop_back();
        closeActive(line, "parse()--TOK.Tclosecurly--'version else, debug else' over top error!");
    } else {
        // Markers such as "Function", "CLASS" or "TEMPLATE" stand for one node, so one entry and
        // one level of the tree go together.
        if (!blockStack.empty()) blockStack.pop_back();
        if (activeASTnode->father) {
            activeASTnode->endLineNumber = line;
            activeASTnode = activeASTnode->father;
        }
    }
    // A templated function or class has two nodes for one pair of braces. The inner one was closed
    // above, and this closes the template around it on the same line.
    if (!blockStack.empty() && blockStack.back() == "Aggregate Templates") {
        blockStack.pop_back();
        closeActive(line, "parse()--TOK.Tclosecurly--'Aggregate Templates' over top error!");
    }
    // openBranch may just have put a waiting condition at this depth; going on would reach the
    // test below and end it before its declaration was read.
    if (consumed) return;
    // endCondition looks for "else" under the cursor, so the "}" has to be passed first.
    step();
    // The "}" ended the body of a condition's one declaration.
    if (!expressionFlag && !conditionStack.empty() && conditionDepth.back() == blockStack.size() &&
        (activeASTnode->kind & (D_VERSION | D_DEBUG)))
        endCondition(line);
}

// The caller has checked that a "{" follows the parameters, so the end of that block takes off the
// marker pushed here. The node comes before parseParameters, which adds the parameters under it.
void CParser::parseFunctionLiteral()
{
    step(); // "delegate" or "function"
    activeASTnode = activeASTnode->addNewChild("-Anonymous-", D_FUNCTIONLITERALS, "private", {}, {},
                                               cur().lineNumber);
    activeASTnode->type = parseParameters();
    blockStack.emplace_back("D_FUNCTIONLITERALS");
}

// The body is passed as a group and makes no nodes. As with an enum, closeBlock does not see its
// "}", so a condition waiting for this one declaration must be settled here.
void CParser::parseUnittest()
{
    step();
    skipGroup(Topencurly, Tclosecurly);
    // A unittest inside the block a condition governs is not that condition's one
    // declaration: the condition holds the whole block.
    if (conditionStack.empty() || conditionDepth.back() != blockStack.size()) return;
    const std::string& top = conditionStack.back();
    const bool isVersion =
        activeASTnode->kind == D_VERSION && (top == "version" || top == "version else");
    const bool isDebug = activeASTnode->kind == D_DEBUG && (top == "debug" || top == "debug else");
    if (!(isVersion || isDebug) || !activeASTnode->father) return;
    popCondition();
    CASTnode* father = activeASTnode->father;
    // The condition held only the unittest: it leaves no node behind.
    if (!father->children.empty() && father->children.back().get() == activeASTnode)
        father->delChild(father->getChildrenCount() - 1);
    activeASTnode = father;
}

// Passes the storage classes and works out what they introduce. Where a written type follows, as
// in "static int x;", it stops on that type, and the next pass of the main loop reads the
// declaration.
void CParser::parseStorageClassPrefix()
{
    const TOK first = cur().tok;
    // Besides "enum {" and "enum Name {" / "enum Name :", the two forms the enum handler
    // also reads: "enum : Base {" and "enum Name;".
    if (first == Tenum && (peekIs(1, Topencurly) || peekIs(1, Tcolon) ||
                           (peekIs(1, Tidentifier) && (peekIs(2, Topencurly) || peekIs(2, Tcolon) ||
                                                       peekIs(2, Tsemicolon))))) {
        parseEnum();
        return;
    }
    // opCall may stand here without a return type; "AUTO" then takes the place of the missing one,
    // as it does for the inferred functions below.
    if (first == Tstatic && peekIs(1, Tidentifier) && next().identifier == "opCall") {
        step();
        parseFunction("AUTO");
        return;
    }
    // Leaves the cursor on the last word of the run, or on "auto": "static final int x" stops at
    // "final".
    while (isStorageClassKind(kindAt(tokenIndex + 1)) && !curIs(Tauto))
        step();
    if (curIs(Tauto)) {
        // With "auto ref f(" the cursor moves to "ref", so that the next test finds the name and
        // the "(" one and two tokens ahead.
        if (peekIs(1, Tref) && peekIs(2, Tidentifier)) step();
        if (peekIs(1, Tidentifier) && peekIs(2, Topenparen)) {
            step();
            parseFunction("AUTO");
            return;
        }
        while (isStorageClassKind(kindAt(tokenIndex + 1)))
            step();
    }
    if (isTypeConstructorKind(cur().tok) && peekIs(1, Topenparen)) {
        parseDeclaration();
        return;
    }
    if (curIs(Textern) || curIs(Talign)) {
        step();
        if (curIs(Topenparen)) skipGroup(Topenparen, Tcloseparen);
    } else {
        step();
    }
    if (curIs(Tcolon)) {
        step();
    } else if (curIs(Tidentifier) && peekIs(1, Tassign)) {
        parseAutoDeclaration();
    } else if (curIs(Tidentifier) && peekIs(1, Topenparen)) {
        const int32_t n = static_cast<int32_t>(tokens.size());
        // What follows the first group and its attributes tells the forms apart: "=>" is a
        // function with an expression body, a plain "=" a variable template such as "enum isX(T) =
        // ...", and a second group, a constraint or a body a function.
        int32_t e = getDelimitedTailIndex(Topenparen, Tcloseparen, tokenIndex + 1);
        e = skipAttributesFrom(e);
        if (e >= n) throw ParseError("Over Token Tail!");
        const TOK at = tokens[static_cast<size_t>(e)].tok;
        if (at == Tassign && kindAt(e + 1) == Tgt) {
            parseFunction("AUTO");
        } else if (at == Tassign) {
            parseAutoDeclaration();
        } else if (at == Topenparen || at == Tif || bodyFollows(e)) {
            // A function whose return type is inferred from storage classes alone
            // ("static f() { }", "ref g(T)(T a) { }"): left to the loop, its parameters
            // would become variables and its body would swallow what follows.
            parseFunction("AUTO");
        }
    }
}

// "typeof(...)" and "__vector(...)" start a declaration when the group, a dotted tail and
// suffixes are followed by a name; "typeof(b)(d)" and "typeof(b).max" are expressions.
bool CParser::typeofDeclarationFollows() const
{
    // Look-ahead alone, with the cursor left in place: for "typeof(a).b[] x" k passes the group,
    // ".b" and "[]" and finds the name x, so the answer is true. "typeof(b).max;" ends on the ";"
    // and gives false.
    if (!peekIs(1, Topenparen)) return false;
    int32_t k = getDelimitedTailIndex(Topenparen, Tcloseparen, tokenIndex + 1);
    while (kindAt(k) == Tdot && kindAt(k + 1) == Tidentifier)
        k += 2;
    for (;;) {
        if (kindAt(k) == Tmul)
            ++k;
        else if (kindAt(k) == Topenbracket)
            k = getDelimitedTailIndex(Topenbracket, Tclosebracket, k);
        else
            break;
    }
    return kindAt(k) == Tidentifier;
}

// ---- recovery after a failure --------------------------------------------------------

CParser::PassState CParser::passState() const noexcept
{
    // The sizes are enough to undo a pass, since its new entries lie on top. conditionDepth needs
    // no size of its own: it has as many entries as conditionStack.
    return {activeASTnode, blockStack.size(), protStack.size(), conditionStack.size(),
            labelDepth.size()};
}

// Function bodies hold statements; every other scope holds declarations.
bool CParser::insideBody() const noexcept
{
    // Conditions are looked through, so a "version" block inside a function counts as part of the
    // body. A marker on top means that a declaration still waits for its "{", and the walk is not
    // inside that body yet.
    if (blockStack.empty() || blockStack.back() != "{") return false;
    const CASTnode* n = activeASTnode;
    while (n && (n->kind & (D_VERSION | D_DEBUG)))
        n = n->father;
    return n && (n->kind & (D_FUNCTION | D_CTOR | D_DTOR | D_FUNCTIONLITERALS));
}

// A failed pass costs the rest of its block inside a body, else its one declaration: the
// walk goes on from the block's "}", or from the ";" or "}" that ends the declaration.
void CParser::recoverFrom(int32_t start, const PassState& before)
{
    // Scopes the pass opened are dropped; when it closed some, the stacks stay as they are.
    if (blockStack.size() >= before.blocks && protStack.size() >= before.prots &&
        conditionStack.size() >= before.conditions && labelDepth.size() >= before.labels) {
        // Both condition lists are cut to the same length, as their last entries are read
        // together. The active node goes back too, while nodes the pass has already added stay in
        // the tree.
        blockStack.resize(before.blocks);
        protStack.resize(before.prots);
        conditionStack.resize(before.conditions);
        conditionDepth.resize(before.conditions);
        labelDepth.resize(before.labels);
        activeASTnode = before.active;
    }
    prot.clear();
    expressionFlag = false;
    const int32_t n = static_cast<int32_t>(tokens.size());
    int32_t i = start;
    int depth = 0;
    // The scan stops on the "}" that closes the block where the pass began, so closeBlock runs
    // next and the scopes around it stay in step.
    if (insideBody()) {
        for (; i < n; ++i) {
            const TOK t = kindAt(i);
            if (t == Topencurly)
                ++depth;
            else if (t == Tclosecurly && depth-- == 0)
                break;
        }
    } else {
        // A declaration marker on top still waits for its body: that "{" opens it.
        const bool bodyAwaited = !blockStack.empty() && blockStack.back() != "{";
        // Groups are followed, so that a ";" inside brackets does not end the search. In "int a =
        // ); int b;" the stray ")" is ignored at depth 0 and the scan ends at the first ";".
        for (; i < n; ++i) {
            const TOK t = kindAt(i);
            if (t == Topencurly && depth == 0 && bodyAwaited && i > start) break;
            if (t == Topenparen || t == Topenbracket || t == Topencurly) {
                ++depth;
            } else if (t == Tcloseparen || t == Tclosebracket) {
                if (depth > 0) --depth;
            } else if (t == Tclosecurly) {
                // This "}" closes the scope around the declaration and is left for closeBlock.
                if (depth == 0) break;
                if (--depth == 0) {
                    // The declaration's own body ended it.
                    tokenIndex = i + 1;
                    // The body is passed over here, so neither closeBlock nor endStatement would
                    // end the condition that waits for this declaration.
                    if (!conditionStack.empty() && conditionDepth.back() == blockStack.size() &&
                        (activeASTnode->kind & (D_VERSION | D_DEBUG)))
                        endCondition(tokens[static_cast<size_t>(i)].lineNumber);
                    return;
                }
            } else if (t == Tsemicolon && depth == 0) {
                break;
            }
        }
    }
    // When the scan ends where it began, as on a ";" or "}" that failed itself, one token is
    // passed; otherwise the same pass would fail again and again.
    tokenIndex = i > start ? i : start + 1;
}

// Expects updateTokens to have set the tokens and cleared the stacks. An empty path gives null; a
// source with failures still gives the tree built from the rest, with the first failure and its
// line in failure and failureLine.
std::unique_ptr<CASTnode> CParser::parse(std::string_view fullPath)
{
    failure.clear();
    failureLine = 0;
    nesting = 0;
    if (fullPath.empty()) return nullptr;
    auto root = std::make_unique<CASTnode>(std::string(fullPath), D_MODULE, "",
                                           std::string(fullPath), "", 0, kRootClosedTail);
    activeASTnode = root.get();
    expressionFlag = false;
    const int32_t n = static_cast<int32_t>(tokens.size());
    int32_t lastIndex = 0;
    int repeats = 0;
    while (tokenIndex < n) {
        // A handler that returns without moving the cursor is called again on the same token. The
        // count goes back to 0 as soon as the cursor moves; at 11 such passes the walk is given up
        // with a message instead of running for ever.
        if (tokenIndex == lastIndex) {
            if (++repeats >= 11) {
                engineMessage({"Error", "Infinite Loop of parse() function", "ERROR"});
                break;
            }
        } else {
            lastIndex = tokenIndex;
            repeats = 0;
        }
        const int32_t start = tokenIndex;
        // Each open block or waiting condition is one level of the tree: far beyond any
        // real source, the walk ends (no recovery) so that no reader of the tree goes that deep.
        if (blockStack.size() + conditionStack.size() >= kMaxBlockNesting) {
            if (failure.empty()) {
                failure = "Block Nesting Too Deep!";
                failureLine = tokens[static_cast<size_t>(start)].lineNumber;
            }
            break;
        }
        // Taken anew for each pass, so a failure drops the scopes this one handler opened and
        // keeps the earlier ones.
        const PassState before = passState();
        try {
            const TOK t = tokens[static_cast<size_t>(tokenIndex)].tok;
            const TOK t1 = kindAt(tokenIndex + 1);
            switch (t) {
            case Talias:
                parseAlias();
                break;
            case Tbody:
            case Tdo:
            case Tdotdotdot: // falls to "skip" like any other punctuation
            case Tslice:
                parseToken(t);
                break;
            case Tcatch:
            case Tif:
            case Tswitch:
            case Twhile:
                parseToken(t);
                if (curIs(Topenparen)) skipGroup(Topenparen, Tcloseparen);
                break;
            case Tclass:
            case Tinterface:
                parseClass();
                break;
            case Tdebug:
            case Tversion:
                parseCondition();
                break;
            case Tdelegate:
            case Tfunction:
                // A literal needs a "{" right behind its parameters; without one the word is
                // passed as an ordinary token.
                if (t1 == Topenparen && kindAt(getDelimitedTailIndex(Topenparen, Tcloseparen,
                                                                     tokenIndex + 1)) == Topencurly)
                    parseFunctionLiteral();
                else
                    parseToken(t);
                break;
            case Timport:
                parseImport();
                break;
            case Tasm:
                skipAsm();
                break;
            case Tat: // "@(...)": an attribute's expression declares nothing
                parseToken(t);
                if (curIs(Topenparen)) skipGroup(Topenparen, Tcloseparen);
                break;
            case Tin:
            case Tout:
                skipContract();
                break;
            case Tinvariant:
                parseToken(t);
                // "invariant() { }" is the older spelling of "invariant { }".
                if (curIs(Topenparen) && peekIs(1, Tcloseparen) && peekIs(2, Topencurly))
                    tokenIndex += 2;
                if (curIs(Topencurly)) skipGroup(Topencurly, Tclosecurly);
                break;
            case Tmixin:
                if (t1 == Topenparen)
                    parseDeclaration();
                else
                    parseToken(t);
                break;
            case Tmodule:
                parseModule();
                break;
            case Tprivate:
            case Tprotected:
            case Tpublic:
                parseProtection();
                break;
            case Tstruct:
            case Tunion:
                parseStruct();
                break;
            case Ttemplate:
                parseTemplate();
                break;
            case Ttypeof:
            case T__vector:
                if (!expressionFlag && typeofDeclarationFollows())
                    parseDeclaration();
                else
                    parseToken(t);
                break;
            case Tthis:
                if (t1 == Topenparen)
                    parseConstructor();
                else
                    parseToken(t);
                break;
            case Tunittest:
                if (t1 == Topencurly)
                    parseUnittest();
                else
                    parseToken(t);
                break;
            case Ttilde:
                if (t1 == Tthis && kindAt(tokenIndex + 2) == Topenparen)
                    parseDestructor();
                else
                    parseToken(t);
                break;
            case Tassign:
            case Tlt:
            case Tgt:
                // From here to the ";" the source counts as an expression. Without the flag, the
                // "a * b" in "x = a * b;" would be read as a variable b of type "a*", because an
                // identifier before "*" looks like a pointer type.
                expressionFlag = true;
                parseToken(t);
                break;
            case Topenparen:
                // Inside an expression the arguments are passed as one group; elsewhere the
                // bracket alone is passed and the words in it are looked at one by one.
                if (expressionFlag)
                    skipGroup(Topenparen, Tcloseparen);
                else
                    parseToken(t);
                break;
            case Topencurly:
                openBlock();
                break;
            case Tsemicolon:
                endStatement();
                break;
            case Tclosecurly:
                closeBlock();
                break;
            case Tidentifier:
                if (skipSpecialWord())
                    break;
                else if (!expressionFlag &&
                         (t1 == Tmul || t1 == Tnot || t1 == Tdot || t1 == Topenbracket ||
                          t1 == Tidentifier || t1 == Tfunction || t1 == Tdelegate))
                    parseDeclaration();
                else
                    parseToken(t);
                break;
            default:
                // A built-in type starts a declaration when a suffix, a name or a function type
                // follows; in "int(x)" or "int.max" it is part of an expression and is passed as a
                // word.
                if (isBasicTypeKind(t)) {
                    if (t1 == Tmul || t1 == Topenbracket || t1 == Tidentifier || t1 == Tfunction ||
                        t1 == Tdelegate)
                        parseDeclaration();
                    else
                        parseToken(t);
                } else if (isStorageClassKind(t)) {
                    parseStorageClassPrefix();
                } else {
                    parseToken(t);
                }
                break;
            }
        } catch (const std::exception& e) {
            if (failure.empty()) {
                failure = e.what();
                failureLine = tokens[static_cast<size_t>(start)].lineNumber;
            }
            recoverFrom(start, before);
        }
    }
    // Label conditions of the module level hold the rest of the file.
    while (!labelDepth.empty() && labelDepth.back() == blockStack.size() && activeASTnode->father) {
        labelDepth.pop_back();
        activeASTnode->endLineNumber = tokens.back().lineNumber;
        activeASTnode = activeASTnode->father;
    }
    // An active node other than the root means that some scope was not closed; the root's end line
    // records this, so a reader can tell such a tree from one whose scopes all ended.
    root->endLineNumber = activeASTnode == root.get() ? kRootClosedTail : kRootOpenTail;
    // The tree now belongs to the caller, and the parser must not keep a pointer into it.
    activeASTnode = nullptr;
    return root;
}
