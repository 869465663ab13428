/*
 * ASCII-only text helpers: trimming by control characters and space or by a given set, ASCII case
 * mapping and comparison, and HTML escaping. HtmlEscape reserves space and delegates to
 * AppendHtmlEscaped, which writes into the caller's string.
 */
#include "platform/sys/text.h"

namespace sys {

namespace {

// The unsigned cast keeps bytes above 127, which are negative as signed char, from counting as
// blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view TrimView(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  // All-blank or empty text leaves b equal to e, giving an empty view.
  return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string TrimChars(std::string_view text, std::string_view blanks) {
  const size_t b = text.find_first_not_of(blanks);
  // Once a non-blank exists, find_last_not_of cannot return npos.
  if (b == std::string_view::npos) return std::string();
  return std::string(text.substr(b, text.find_last_not_of(blanks) - b + 1));
}

std::string UpperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = Upper(c);
  return s;
}

std::string LowerCase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = Lower(c);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

void AppendHtmlEscaped(std::string_view text, std::string& out) {
  // Runs of characters that need nothing are appended whole.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    // For "a<b", i=1 appends "a" then "&lt;", run becomes 2, and the final append adds "b".
    out.append(text.data() + run, i - run);
    out += entity;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(text, out);
  return out;
}

}  // namespace sys
