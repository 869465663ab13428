// Splits a memo's text into literal runs and [expression] parts, once per
// run, so rows only evaluate.
//
//   text   -> {LITERAL | '[' expr [format] ']'}
//   format -> '#' ('n' | 'd' | 't' | 'b') FORMATSTR
// Brackets nest; brackets inside '...' or "..." do not count. A part that
// does not parse keeps its message, which is printed in its place.
#include "platform/report/text_parts.h"

#include "platform/report/text_util.h"

namespace report {
namespace detail {

namespace {

// The position of the ']' closing the '[' at `open`, or npos.
size_t MatchingBracket(const std::string& s, size_t open) {
  int depth = 0;
  char quote = 0;
  for (size_t i = open; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) return i;
    }
  }
  return std::string::npos;
}

bool EndsWithWordNoCase(const std::string& s, size_t end, const char* word) {
  size_t n = std::char_traits<char>::length(word);
  if (end < n) return false;
  if (!sys::EqualsNoCase(s.substr(end - n, n), word)) return false;
  if (end == n) return true;
  char before = s[end - n - 1];
  return !(std::isalnum(static_cast<unsigned char>(before)) || before == '_');
}

// Splits "expr #n%2.2f" at its format suffix. The '#' of Page#, Line# and
// TotalPages# and a '#' inside quotes belong to the expression.
void SplitFormat(const std::string& body, std::string& expr, TextPart& part) {
  char quote = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c != '#' || i + 1 >= body.size()) continue;
    if (EndsWithWordNoCase(body, i, "Page") || EndsWithWordNoCase(body, i, "Line") ||
        EndsWithWordNoCase(body, i, "TotalPages"))
      continue;
    if (i > 0 && body[i - 1] == '\'') continue;  // a character code after a string
    char kind = LowerChar(body[i + 1]);
    if (kind != 'n' && kind != 'd' && kind != 't' && kind != 'b') continue;
    expr = body.substr(0, i);
    part.has_format = true;
    part.format_kind = kind == 'n' ? FormatKind::kNumeric
                       : kind == 'b' ? FormatKind::kBoolean
                                     : FormatKind::kDateTime;
    part.format = body.substr(i + 2);
    return;
  }
  expr = body;
}

}  // namespace

CompiledText CompileText(const std::string& text) {
  CompiledText out;
  std::string literal;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    size_t close = MatchingBracket(text, i);
    if (!literal.empty()) {
      out.parts.emplace_back();
      out.parts.back().literal = std::move(literal);
      literal.clear();
    }
    out.parts.emplace_back();
    TextPart& part = out.parts.back();
    out.has_expressions = true;
    if (close == std::string::npos) {
      part.error = "']' expected (to close '[' at " + std::to_string(i + 1) + ")";
      break;
    }
    std::string expr;
    SplitFormat(text.substr(i + 1, close - i - 1), expr, part);
    try {
      part.expr = ParseExpression(expr);
    } catch (const ExprError& e) {
      part.error = e.what();
    }
    i = close + 1;
  }
  if (!literal.empty()) {
    out.parts.emplace_back();
    out.parts.back().literal = std::move(literal);
  }
  return out;
}

}  // namespace detail
}  // namespace report
