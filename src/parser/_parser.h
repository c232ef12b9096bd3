// The token cursor under the D parser, with the tree text form's reader and writer.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "token.h"

// A failure of the cursor or of a parsing step; its text is the failure's description.
class ParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class _PARSER
{
public:
    _PARSER() = default;
    virtual ~_PARSER();

    // The cursor; each fails with a ParseError ("Method token(), out of range!" ...).
    virtual const TokenUnit& token() const;
    virtual const TokenUnit& prev() const;
    virtual const TokenUnit& next() const;
    virtual const TokenUnit& next2() const;
    // Advances by one; the kind is not compared.
    virtual void parseToken(TOK expected = Tidentifier);
    virtual const TokenUnit& getToken() const;
    // Installs the list and rewinds; true when the list is not empty.
    virtual bool updateTokens(std::vector<TokenUnit> tokens);

    // Reads a tree from the text form. Null for an empty text or one without a "{" line.
    // The caller owns the whole tree read, also when the text is cut short (the root is
    // returned then). A non-integer "kind", "line" or "tail" value throws ParseError.
    virtual std::unique_ptr<CASTnode> treeFromJsonText(std::string_view text);
    // Writes the node and its whole subtree in the text form.
    virtual std::string treeToJsonText(const CASTnode& node);

    const std::vector<TokenUnit>& getTokens() const noexcept { return tokens; }
    int32_t getTokenIndex() const noexcept { return tokenIndex; }

protected:
    std::vector<TokenUnit> tokens;
    int32_t tokenIndex = 0;
    // The node that receives new declarations; points into the tree being built.
    CASTnode* activeASTnode = nullptr;
};
