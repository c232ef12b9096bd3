// The D declaration parser: one pass over the tokens, a tree of the declarations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "_parser.h"

// Used by one thread at a time. It never reports a syntax error: a failure ends the walk
// quietly and the tree built so far is the result.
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
    bool isParameterAttribute() const;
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

protected:
    std::string prot;
    std::vector<std::string> blockStack;
    std::vector<std::string> protStack;
    std::vector<std::string> conditionStack;
};
