// The numbers an editor control is spoken to with, all in one place.
//
// Messages, notifications and Scintilla's own values are QScintilla's enum,
// reached as Sci::SCI_..., Sci::SC_... and so on: no module writes a message
// number of its own. The numbers this program gives to its styles, markers
// and indicators are named below, once; the D lexer's style numbers are
// QScintilla's too.
#pragma once

#include <Qsci/qscilexerd.h>
#include <Qsci/qsciscintillabase.h>

using Sci = QsciScintillaBase;

namespace sciStyle {
// Scintilla's predefined styles.
inline constexpr int defaultStyle = Sci::STYLE_DEFAULT;
inline constexpr int lineNumber = Sci::STYLE_LINENUMBER;
inline constexpr int braceLight = Sci::STYLE_BRACELIGHT;
inline constexpr int braceBad = Sci::STYLE_BRACEBAD;

// The D lexer's styles.
inline constexpr int comment = QsciLexerD::Comment;
inline constexpr int commentLine = QsciLexerD::CommentLine;
inline constexpr int commentDoc = QsciLexerD::CommentDoc;
inline constexpr int commentNested = QsciLexerD::CommentNested;
inline constexpr int number = QsciLexerD::Number;
inline constexpr int string = QsciLexerD::String;
inline constexpr int character = QsciLexerD::Character;
inline constexpr int operatorStyle = QsciLexerD::Operator;
inline constexpr int identifier = QsciLexerD::Identifier;
// The styles of the six keyword lists, in the order of the lists.
inline constexpr int keywords[6] = {QsciLexerD::Keyword,     QsciLexerD::KeywordSecondary,
                                    QsciLexerD::Typedefs,    QsciLexerD::KeywordSet5,
                                    QsciLexerD::KeywordSet6, QsciLexerD::KeywordSet7};

// This program's own: compiler messages and type hints under a line, and
// the completion list.
inline constexpr int annotationError = 40;
inline constexpr int annotationWarning = 41;
inline constexpr int completion = 99;
inline constexpr int completionSelected = 100;
} // namespace sciStyle

namespace sciMarker {
inline constexpr int bookmark = 1;
inline constexpr int breakpoint = 2;
inline constexpr int debugArrow = 3; // the line the debugger stands on
inline constexpr int debugLine = 4;  // ... underlined
// The bit of a marker in SCI_MARKERGET's answer and in marker masks.
constexpr int mask(int marker)
{
    return 1 << marker;
}
} // namespace sciMarker

namespace sciIndicator {
inline constexpr int searchMark = 4;  // found texts in the output and search panes
inline constexpr int currentWord = 8; // the word under the caret, elsewhere in the text
} // namespace sciIndicator
