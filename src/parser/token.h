// Token kinds and the token record of the D scanner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The numbering is fixed: keywords 0-118, operators 119-154, then the word classes.
enum TOK : int32_t {
    Tabstract = 0,
    Talias,
    Talign,
    Tasm,
    Tassert,
    Tauto,
    Tbody,
    Tbool,
    Tbreak,
    Tbyte,
    Tcase, // 10
    Tcast,
    Tcatch,
    Tcdouble,
    Tcent,
    Tcfloat,
    Tchar,
    Tclass,
    Tconst,
    Tcontinue,
    Tcreal, // 20
    Tdchar,
    Tdebug,
    Tdefault,
    Tdelegate,
    Tdelete,
    Tdeprecated,
    Tdo,
    Tdouble,
    Telse,
    Tenum, // 30
    Texport,
    Textern,
    Tfalse,
    Tfinal,
    Tfinally,
    Tfloat,
    Tfor,
    Tforeach,
    Tforeach_reverse,
    Tfunction, // 40
    Tgoto,
    Tidouble,
    Tif,
    Tifloat,
    Timmutable,
    Timport,
    Tin,
    Tinout,
    Tint,
    Tinterface, // 50
    Tinvariant,
    Tireal,
    Tis,
    Tlazy,
    Tlong,
    Tmixin,
    Tmodule,
    Tnew,
    Tnothrow,
    Tnull, // 60
    Tout,
    Toverride,
    Tpackage,
    Tpragma,
    Tprivate,
    TProperty,
    Tprotected,
    Tpublic,
    Tpure,
    TatProperty, // 70
    TatSafe,
    TatTrusted,
    TatSystem,
    TatDisable,
    TatNogc,
    TatLive,
    Treal, // 77
    Tref,
    Treturn,
    Tscope, // 80
    Tshared,
    Tshort,
    Tstatic,
    Tstruct,
    Tsuper,
    Tswitch,
    Tsynchronized, // 87
    Ttemplate,
    Tthis,
    Tthrow, // 90
    Ttrue,
    Ttry,
    Ttypedef,
    Ttypeid,
    Ttypeof,
    Tubyte,
    Tucent, // 97
    Tuint,
    Tulong,
    Tunion, // 100
    Tunittest,
    Tushort,
    Tversion,
    Tvoid,
    Tvolatile,
    Twchar,
    Twhile,
    Twith,
    T__FILE__, // 109
    T__FILE_FULL_PATH__,
    T__MODULE__,
    T__LINE__,
    T__FUNCTION__,
    T__PRETTY_FUNCTION__,
    T__gshared,
    T__traits,
    T__vector,
    T__parameters, // 118

    Tassign = 119,
    Tadd,
    Tmin,
    Tdiv,
    Tmul,
    Tmod,
    Tbackslash,
    Txor,
    Ttilde,
    Tequal, // 128
    Tgt,
    Tlt,
    Tquestion,
    Tdollar,
    Tnot,
    Tand,
    Tor,
    Tandand,
    Toror,
    Tdot, // 138
    Tcolon,
    Tsemicolon,
    Tcomma,
    Tbackquote,
    Tdquote,
    Tquote,
    Tunderscore,
    Tat,
    Topenparen, // 147
    Tcloseparen,
    Topenbracket,
    Tclosebracket,
    Topencurly,
    Tclosecurly,
    Tslice,
    Tdotdotdot, // 154

    Tidentifier = 157,
    Tstrings = 158,
    Tnumbers = 159,
    // What keywordToTOK gives for a text that is not a spelling; never carried by a token.
    Tnokeyword = 160,
};

// One token; compared field by field.
struct TokenUnit
{
    TOK tok = Tnokeyword;
    std::string identifier;
    int32_t lineNumber = 0;

    bool operator==(const TokenUnit&) const = default;
};

// Exact, case-sensitive lookup of the 155 keyword and operator spellings; 160 otherwise.
TOK keywordToTOK(std::string_view text) noexcept;

// The spelling of a keyword or operator kind (0-154); empty for any other kind.
std::string_view tokSpelling(TOK tok) noexcept;
