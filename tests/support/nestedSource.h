// D sources nested as deep as asked, one level a line: the first line opens the
// outermost level, the innermost holds "int inner;", and "int after;" follows.
#pragma once

#include <string>
#include <string_view>

namespace nested {

enum class Kind { Struct, Function, Version, BareVersion };

inline std::string source(Kind kind, int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        const std::string n = std::to_string(i);
        switch (kind) {
        case Kind::Struct:
            text += "struct S" + n + " {\n";
            break;
        case Kind::Function:
            text += "void f" + n + "() {\n";
            break;
        case Kind::Version:
            text += "version(V" + n + "){ int v" + n + ";\n";
            break;
        case Kind::BareVersion:
            text += "version(V" + n + ")\n";
            break;
        }
    }
    text += "int inner;\n";
    if (kind != Kind::BareVersion)
        for (int i = 0; i < levels; ++i)
            text += "}\n";
    text += "int after;\n";
    return text;
}

inline std::string_view name(Kind kind)
{
    switch (kind) {
    case Kind::Struct:
        return "struct";
    case Kind::Function:
        return "function";
    case Kind::Version:
        return "version";
    case Kind::BareVersion:
        return "bare version";
    }
    return {};
}

} // namespace nested
