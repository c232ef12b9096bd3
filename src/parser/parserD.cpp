#include "parserD.h"

CParser::~CParser() = default;

bool CParser::updateTokens(std::vector<TokenUnit> list)
{
    prot.clear();
    blockStack.clear();
    protStack.clear();
    conditionStack.clear();
    return _PARSER::updateTokens(std::move(list));
}

std::unique_ptr<CASTnode> CParser::parse(std::string_view fullPath)
{
    if (fullPath.empty()) return nullptr;
    auto root = std::make_unique<CASTnode>(std::string(fullPath), D_MODULE, "",
                                           std::string(fullPath), "", 0, kRootClosedTail);
    return root;
}
