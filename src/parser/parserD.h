// The D declaration parser: one pass over the tokens, a tree of the declarations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "_parser.h"

// Used by one thread at a time. It never reports a syntax error: a failure costs the rest
// of the block it arose in inside a function body, else its one declaration, and the walk
// goes on; the first failure is kept (lastParseFailure).
class CParser : public _PARSER
{
public:
    CParser() = default;
    ~CParser() override;

    // Also empties the protection and the three stacks.
    bool updateTokens(std::vector<TokenUnit> tokens) override;
    // The module tree of the installed tokens, owned by the caller; null for an empty path.
    virtual std::unique_ptr<CASTnode> parse(std::string_view fullPath);

    // Shared operations on the cursor (they move it unless said otherwise).
    std::string getDelimitedString(TOK opener, TOK closer);
    // Index just after the matching closer; the cursor does not move.
    int32_t getDelimitedTailIndex(TOK opener, TOK closer, int32_t start = -1,
                                  bool stopAtSemicolon = false) const;
    // Index after a parameter list, its attributes and a constraint; the cursor does not move.
    int32_t isFunctionDeclare(int32_t start = -1) const;
    std::string getTextUntil(std::initializer_list<TOK> stops);
    bool isBasicType() const;
    bool isStorageClass() const;
    static bool isStorageClass(TOK tok) noexcept;
    // Steps over a "return" that precedes "ref" or "scope".
    bool isParameterAttribute();
    std::string parseBasicType();
    std::string parseBasicType2();
    std::string parseType();
    std::string getIdentifierList();
    std::string parseTypeof();
    std::string parseVector();
    std::string getDottedName();
    void parseStorageClass();

    // Declaration handlers, called with the cursor at their first token.
    void parseModule();
    void parseImport();
    void parseImportList();
    void parseImportBindings(const std::string& moduleName, int32_t line);
    bool parseDeclaration();
    bool parseDeclarator(const std::string& type);
    bool parseVariables(const std::string& type);
    void addVariableNode(const std::string& name, const std::string& type, int32_t line);
    bool parseAutoDeclaration();
    bool parseFunction(const std::string& returnType);
    std::string parseParameters();
    std::string parseParameterList();
    bool parseClass();
    bool parseAggregateTemplate(int32_t kind, const std::string& name, std::string* baseList);
    bool parseStruct();
    bool parseTemplate();
    bool parseEnum();
    bool parseEnumMembers(bool anonymous, const std::string& baseType);
    bool parseConstructor();
    bool parseDestructor();
    bool parseAlias();
    bool parseAliasAssign();
    bool parseCondition();

    // The protection a new node gets (see the "private:" labels and protection blocks).
    std::string effectiveProt() const;

    // The first failure of the last walk ("Over Token Tail!", "Method token(), out of
    // range!", ...); empty when the walk met none.
    const std::string& lastParseFailure() const noexcept { return failure; }
    // The line where the declaration or statement that failed begins; 0 without a failure.
    int32_t lastParseFailureLine() const noexcept { return failureLine; }

protected:
    std::string prot;
    std::vector<std::string> blockStack;
    std::vector<std::string> protStack;
    std::vector<std::string> conditionStack;
    std::string failure;
    int32_t failureLine = 0;
    // Set by "=", "<" and ">", cleared at ";": keeps initialisers and comparisons
    // from being read as declarations.
    bool expressionFlag = false;

private:
    static constexpr int kMaxNesting = 500;
    static constexpr size_t kMaxBlockNesting = kMaxTreeDepth;
    int nesting = 0;
    struct NestingGuard
    {
        NestingGuard(int& depth, const char* failure);
        ~NestingGuard() { --depth_; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;
        int& depth_;
    };

    // Non-virtual forms of token() and parseToken() for the hot paths, same failures.
    [[noreturn]] static void cursorFailure(const char* text);
    const TokenUnit& cur() const
    {
        if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) >= tokens.size())
            cursorFailure("Method token(), out of range!");
        return tokens[static_cast<size_t>(tokenIndex)];
    }
    void step()
    {
        if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) >= tokens.size())
            cursorFailure("Method parseToken(), out of range!");
        ++tokenIndex;
    }
    bool curIs(TOK tok) const noexcept;
    bool peekIs(int32_t offset, TOK tok) const noexcept;
    TOK kindAt(int32_t index) const noexcept;
    void skipGroup(TOK opener, TOK closer);
    int32_t skipAttributesFrom(int32_t index) const;
    void skipFunctionAttributes();
    void skipConstraint();
    void skipMemberAttributes();
    void skipUserAttribute();
    void skipLine();
    bool skipSpecialWord();
    void skipAsm();
    void skipContract();
    void skipAnonymousClass();
    bool bodyFollows(int32_t index) const;
    int32_t expressionEnd(int32_t from) const;
    std::string parseBaseList();
    void closeActive(int32_t tail, const char* failureText);
    void closeWaitingCondition();
    void parseStorageClassPrefix();
    void parseProtection();
    void openBlock();
    void closeBlock();
    void endStatement();
    void parseFunctionLiteral();
    void parseUnittest();
    bool typeofDeclarationFollows() const;

    // What a pass of the main loop may change, taken before it.
    struct PassState
    {
        CASTnode* active;
        size_t blocks, prots, conditions, labels;
    };
    PassState passState() const noexcept;
    bool insideBody() const noexcept;
    void recoverFrom(int32_t start, const PassState& before);

    // Per waiting condition: the size of blockStack when it began, so that a ";" or "}"
    // inside the one declaration it governs does not end it.
    std::vector<size_t> conditionDepth;
    // Per label condition ("version (X):", "else:"): the size of blockStack where it
    // began; it holds the rest of that brace level.
    std::vector<size_t> labelDepth;
    void waitCondition(std::string entry);
    void popCondition();
    void openBranch(std::string entry);
    void endCondition(int32_t line);
    void closeLevelConditions(int32_t line);
};
