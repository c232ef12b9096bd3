// Pure text helpers: paths and the lines of the plain-text settings files.
// Safe from any thread; no widget, no file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// text without the leading and trailing bytes of blanks (a view into text).
std::string_view trimmedView(std::string_view text, std::string_view blanks = " \t\r\n\v\f");
// text without its leading and trailing blanks, tabs and line ends.
std::string trimLine(std::string_view text);
// The same for all white space: also vertical tabs and form feeds.
std::string trimSpace(std::string_view text);

// "." and ".." resolved, repeated separators merged, every '\' made '/'.
std::string normalizeSlashPath(std::string_view path);

// The decimal digits from pos: the position after them (pos when there are
// none), their value in *value when given (held below a billion).
std::size_t digitsAt(std::string_view text, std::size_t pos, int* value = nullptr);

// Pieces between delimiter bytes; empty pieces never appear.
std::vector<std::string> splitByChars(std::string_view text, std::string_view delimiters);

// One line of a plain-text settings file: 0 comment or empty, 1 section head
// (left holds it with its brackets) or other text, 2 key = value (stripped).
int parseIniLine(std::string_view line, std::string& left, std::string& right);

// The longest value one line of a settings, document-state, language or
// project file may hold (64 KiB). A longer one is refused where it is read,
// and the rest of the file is still read: no widget is handed a title of
// megabytes, and no path or option is longer than any system takes.
inline constexpr std::size_t kMaxIniValue = 64 * 1024;
// The longest path the system takes (PATH_MAX): a project file's path
// longer than this names no file, and is refused like an oversized value.
inline constexpr std::size_t kMaxPathBytes = 4096;
// "line 12: the value of ProjectName is 10485760 bytes long, more than the
// 65536 bytes a value may hold; it was not applied." (with kMaxPathBytes:
// "... a path may hold ...").
std::string oversizedValueText(std::size_t line, std::string_view key, std::size_t size,
                               std::size_t limit = kMaxIniValue);

// Lines as the editor counts them: split at LF, CR and CR LF. After a last line break
// (and in an empty text) an empty line only when keepLastEmpty.
std::vector<std::string_view> editorLines(std::string_view text, bool keepLastEmpty = false);
