// Small text rules shared by every layer: line ends, trimming and ASCII case.
// Bytes above 127 (UTF-8 sequences) are never changed or trimmed.
#pragma once
#include <string>
#include <string_view>

namespace sys {

// Line end of every file and list the system writes.
inline constexpr char kCrLf[] = "\r\n";

// Removes characters with codes up to 32 from both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
// Removes the given characters only from both ends: where a format names
// its blanks (a template tag trims spaces; a header or form field trims
// spaces and tabs), and a control character is data, not a blank.
std::string TrimChars(std::string_view text, std::string_view blanks);

// '0' to '9' only (not the locale's digits).
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII letters only; other bytes as they are.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Equal when equal after mapping ASCII letters to one case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Escapes & < > " ' for HTML text and attribute values; other bytes as they
// are. The appending form lets a writer build a page without copies.
void AppendHtmlEscaped(std::string_view text, std::string& out);
std::string HtmlEscape(std::string_view text);

}  // namespace sys
