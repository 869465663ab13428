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
