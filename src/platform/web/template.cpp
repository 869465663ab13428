// The template language: a tag scanner, the IF-block parser that drives the
// output, the condition evaluator and the fall-backs for unhandled tags.
//
// Template grammar (tags are TEXT between two equal delimiters, '%' or '#'):
//   template -> block {(ELSEIF | ELSE | ENDIF) block}   stray closers ignored
//   block    -> {TEXT | TAG | ifstat}
//   ifstat   -> IF cond block {ELSEIF cond block} [ELSE block] [ENDIF]
//
// A tag is valid only under all of these rules, checked by ScanTag:
// - its text is not empty and at most 64 characters long, or at most 1024
//   when a '(' occurs within its first 63 characters;
// - it contains no control character;
// - outside double quotes it contains none of ! # % & ' * + - / ; the first
//   of them equal to the opening delimiter closes the tag;
// - blanks only inside double quotes, after a '(', or after a leading IF or
//   ELSEIF; double quotes, '<' and '>' only after a '('; commas only after a
//   '(' or inside double quotes;
// - as many ')' as '(' outside double quotes.
// An opening delimiter without a valid end is copied as text.
#include "platform/web/template.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/sys/datetime.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"
#include "platform/web/request.h"

namespace web {

namespace {

constexpr size_t kShortTagMax = 64;
constexpr size_t kLongTagMax = 1024;
constexpr size_t kParenWithin = 63;  // a '(' this early allows a long tag
// IF blocks nest by recursion; deeper templates are refused, not crashed on.
constexpr int kMaxNesting = 256;

using sys::EqualsNoCase;
using sys::UpperCase;

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  return s.size() >= n && EqualsNoCase(s.substr(0, n), prefix);
}

// ---------------------------------------------------------------------------
// Tag scanner

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// The position of the closing delimiter of a tag opened at `open`, or npos
// when the text after it is no valid tag.
size_t ScanTag(const std::string& text, size_t open) {
  const char delim = text[open];
  const size_t start = open + 1;
  bool in_quotes = false;
  bool after_paren = false;  // a '(' outside quotes has been seen
  bool blanks_ok = false;    // after a leading IF or ELSEIF
  bool long_ok = false;      // a '(' within the first 63 characters
  size_t opens = 0, closes = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const size_t len = i - start;  // characters before this one
    const char c = text[i];
    if (c == delim && !in_quotes) {
      if (len == 0 || opens != closes) return std::string::npos;
      return i;
    }
    if (len >= (long_ok ? kLongTagMax : kShortTagMax)) return std::string::npos;
    if (IsControl(static_cast<unsigned char>(c))) return std::string::npos;
    switch (c) {
      case '"':  // quotes open and close; "" inside is a quote and toggles twice
        if (!after_paren) return std::string::npos;
        in_quotes = !in_quotes;
        break;
      case '(':
        if (in_quotes) break;
        ++opens;
        after_paren = true;
        if (len < kParenWithin) long_ok = true;
        break;
      case ')':
        if (!in_quotes) ++closes;
        break;
      case ' ':  // blanks: in quotes, after '(', or after a leading IF/ELSEIF
        if (!blanks_ok && ((len == 2 && StartsWithNoCase(text.substr(start, 2), "IF")) ||
                           (len == 6 && StartsWithNoCase(text.substr(start, 6), "ELSEIF"))))
          blanks_ok = true;
        if (!in_quotes && !after_paren && !blanks_ok) return std::string::npos;
        break;
      case ',':
        if (!in_quotes && !after_paren) return std::string::npos;
        break;
      case '<':
      case '>':
        if (!after_paren) return std::string::npos;
        break;
      case '!':
      case '#':
      case '%':
      case '&':
      case '\'':
      case '*':
      case '+':
      case '-':
      case '/':
        // Forbidden outside quotes; the opening delimiter was handled above.
        if (!in_quotes) return std::string::npos;
        break;
      default:
        break;
    }
  }
  return std::string::npos;  // the text ended first
}

enum class Item { kText, kTag, kIf, kElseIf, kElse, kEndIf, kEnd };

// Splits the template into runs of text and tags, one call at a time.
class TemplateScanner {
 public:
  explicit TemplateScanner(const std::string& text) : text_(text) {}

  // The next item; `value` is the text, the trimmed tag text, or the
  // condition of IF/ELSEIF.
  Item Next(std::string* value) {
    if (pending_close_ != std::string::npos) return TakeTag(value);
    const size_t begin = pos_;
    for (;;) {
      size_t open = FindDelimiter(pos_);
      if (open == std::string::npos) {
        pos_ = text_.size();
        break;
      }
      size_t close = ScanTag(text_, open);
      if (close == std::string::npos) {
        pos_ = open + 1;  // a lone delimiter is text
        continue;
      }
      pos_ = open;
      pending_close_ = close;
      break;
    }
    if (pos_ > begin) {
      *value = text_.substr(begin, pos_ - begin);
      return Item::kText;
    }
    if (pending_close_ != std::string::npos) return TakeTag(value);
    return Item::kEnd;
  }

  // The next '%' or '#' from `from` (find_first_of tests each character
  // against the set with a call of its own).
  size_t FindDelimiter(size_t from) const {
    for (size_t i = from; i < text_.size(); ++i)
      if (text_[i] == '%' || text_[i] == '#') return i;
    return std::string::npos;
  }

  // 1-based line of the current position, for messages.
  int Line() const {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line;
    return line;
  }

 private:
  Item TakeTag(std::string* value) {
    std::string tag = sys::TrimChars(text_.substr(pos_ + 1, pending_close_ - pos_ - 1), " ");
    pos_ = pending_close_ + 1;
    pending_close_ = std::string::npos;
    if (StartsWithNoCase(tag, "IF ") || StartsWithNoCase(tag, "IF(")) {
      *value = tag.substr(2);
      return Item::kIf;
    }
    if (StartsWithNoCase(tag, "ELSEIF ") || StartsWithNoCase(tag, "ELSEIF(")) {
      *value = tag.substr(6);
      return Item::kElseIf;
    }
    if (StartsWithNoCase(tag, "ELSE")) return Item::kElse;
    if (EqualsNoCase(tag, "ENDIF")) return Item::kEndIf;
    *value = tag;
    return Item::kTag;
  }

  const std::string& text_;
  size_t pos_ = 0;
  size_t pending_close_ = std::string::npos;  // a tag found at pos_, not yet returned
};

// ---------------------------------------------------------------------------
// Template parser: walks the blocks, writing only where the branch is active.

class TemplateRunner {
 public:
  TemplateRunner(const std::string& text, const TemplateContext& ctx) : scan_(text), ctx_(ctx) {}

  // template -> block {(ELSEIF | ELSE | ENDIF) block}
  void Run() {
    std::string value;
    while (Block(true, &value) != Item::kEnd) {
      // An ELSEIF, ELSE or ENDIF without an open IF is ignored.
    }
  }

 private:
  // block -> {TEXT | TAG | ifstat}
  // Returns the item that ended the block: ELSEIF (its condition in *cond),
  // ELSE, ENDIF or the end of the text.
  Item Block(bool active, std::string* cond) {
    std::string value;
    for (;;) {
      Item item = scan_.Next(&value);
      switch (item) {
        case Item::kText:  // copied when the branch is active
          if (active) ctx_.write(value);
          break;
        case Item::kTag:  // to the page's handler, then the fall-backs
          if (active) Tag(value);
          break;
        case Item::kIf:
          IfStat(active, value);
          break;
        default:  // ELSEIF, ELSE, ENDIF, end: the caller decides
          *cond = value;
          return item;
      }
    }
  }

  // ifstat -> IF cond block {ELSEIF cond block} [ELSE block] [ENDIF]
  // Exactly one branch is active: the first whose condition holds, else the
  // ELSE branch; none when the enclosing branch is inactive. Conditions of
  // inactive branches are not evaluated.
  void IfStat(bool active, const std::string& cond) {
    if (++depth_ > kMaxNesting)
      throw std::runtime_error("Template IF blocks nested deeper than " +
                               std::to_string(kMaxNesting) + " at line " +
                               std::to_string(scan_.Line()));
    bool branch = active && EvaluateCondition(cond, ctx_);
    bool taken = branch;
    std::string next_cond;
    Item end = Block(branch, &next_cond);
    for (;;) {
      if (end == Item::kElseIf) {
        branch = active && !taken && EvaluateCondition(next_cond, ctx_);
      } else if (end == Item::kElse) {
        // A second ELSE, or an ELSEIF after ELSE, opens only inactive text.
        branch = active && !taken;
      } else {
        break;  // ENDIF, or the text ended with the block open
      }
      taken = taken || branch;
      end = Block(branch, &next_cond);
    }
    --depth_;
  }

  void Tag(const std::string& tag_text) {
    bool handled = static_cast<bool>(ctx_.on_entry);
    if (handled) {
      std::string name = sys::TrimChars(tag_text.substr(0, tag_text.find('(')), " ");
      ctx_.on_entry(name, handled);
    }
    if (!handled) WriteUnhandledTag(tag_text, ctx_);
  }

  TemplateScanner scan_;
  const TemplateContext& ctx_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------
// Conditions
//
// Tokens: "text" ("" is a quote), numbers, names (words, FORMVAR, AND ...),
// ( ) , and the comparisons = <> < <= > >=.

enum class Tok { kString, kNumber, kName, kLParen, kRParen, kComma, kCompare };

struct Token {
  Tok tok;
  std::string text;  // string contents, number or name text, comparison sign
  size_t pos;        // offset in the condition, for messages
};

struct ConditionError : std::runtime_error {
  ConditionError(const std::string& what, size_t pos)
      : std::runtime_error(what + " at position " + std::to_string(pos + 1)) {}
};

bool IsNameChar(char c) {
  switch (c) {
    case ' ':
    case '"':
    case '(':
    case ')':
    case ',':
    case '<':
    case '>':
    case '=':
      return false;
    default:
      return !IsControl(static_cast<unsigned char>(c));
  }
}

// A finite decimal number: optional sign, digits with an optional point, an
// optional exponent. The spellings of infinity and NaN that from_chars
// accepts are no numbers here: a NaN would compare equal to everything.
bool ParseNumber(const std::string& text, double* value) {
  std::string t = sys::TrimChars(text, " ");
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  const size_t first = !t.empty() && t[0] == '-' ? 1 : 0;
  if (first >= t.size() || !((t[first] >= '0' && t[first] <= '9') || t[first] == '.')) return false;
  const char* end = t.data() + t.size();
  auto result = std::from_chars(t.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    switch (s[i]) {
      case ' ':  // blanks separate tokens
        ++i;
        break;
      case '"': {  // quoted text; "" stands for one quote
        std::string text;
        for (++i;; ++i) {
          if (i >= s.size()) throw ConditionError("Unterminated text", start);
          if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
              text += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          text += s[i];
        }
        tokens.push_back({Tok::kString, text, start});
        break;
      }
      case '(':
        tokens.push_back({Tok::kLParen, "(", start});
        ++i;
        break;
      case ')':
        tokens.push_back({Tok::kRParen, ")", start});
        ++i;
        break;
      case ',':
        tokens.push_back({Tok::kComma, ",", start});
        ++i;
        break;
      case '=':
        tokens.push_back({Tok::kCompare, "=", start});
        ++i;
        break;
      case '<':  // <, <= or <>
        if (i + 1 < s.size() && (s[i + 1] == '=' || s[i + 1] == '>')) {
          tokens.push_back({Tok::kCompare, s.substr(i, 2), start});
          i += 2;
        } else {
          tokens.push_back({Tok::kCompare, "<", start});
          ++i;
        }
        break;
      case '>':  // > or >=
        if (i + 1 < s.size() && s[i + 1] == '=') {
          tokens.push_back({Tok::kCompare, ">=", start});
          i += 2;
        } else {
          tokens.push_back({Tok::kCompare, ">", start});
          ++i;
        }
        break;
      default: {  // a word or a number
        if (!IsNameChar(s[i])) throw ConditionError("Unexpected character", start);
        while (i < s.size() && IsNameChar(s[i])) ++i;
        std::string word = s.substr(start, i - start);
        double unused;
        bool number = word[0] >= '0' && word[0] <= '9' && ParseNumber(word, &unused);
        tokens.push_back({number ? Tok::kNumber : Tok::kName, word, start});
        break;
      }
    }
  }
  return tokens;
}

struct Value {
  std::string text;
  bool quoted;  // compares as text when both sides are quoted
};

bool Compare(const std::string& op, const Value& a, const Value& b) {
  int order;
  if (a.quoted && b.quoted) {
    if (op == "=") return EqualsNoCase(a.text, b.text);
    if (op == "<>") return !EqualsNoCase(a.text, b.text);
    // char_traits<char>::compare orders by unsigned character codes.
    order = a.text.compare(b.text);
  } else {
    double x, y;
    // A value that is no number makes the comparison false.
    if (!ParseNumber(a.text, &x) || !ParseNumber(b.text, &y)) return false;
    order = x < y ? -1 : (x > y ? 1 : 0);
  }
  if (op == "=") return order == 0;
  if (op == "<>") return order != 0;
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  return order >= 0;  // ">="
}

// Parses (and, when `eval` is set, evaluates) token ranges. Parsing always
// covers the whole condition, so a malformed right-hand side is found even
// where AND/OR would not evaluate it.
class ConditionParser {
 public:
  ConditionParser(const std::vector<Token>& t, const TemplateContext& ctx) : t_(t), ctx_(ctx) {}

  // condition -> '(' condition ')'             parentheses around it all
  //            | NOT condition
  //            | part (AND | OR | XOR) condition  at the first top-level operator
  //            | operand cmp operand            at the first top-level comparison
  //            | TRUE | FALSE | anything else (false)
  // No precedence: the first top-level comparison or operator from the left
  // splits the condition, and all to its right is the right-hand side.
  bool Condition(size_t b, size_t e, bool eval) {
    if (b >= e) throw ConditionError("Condition expected", b < t_.size() ? t_[b].pos : End());
    size_t split = FirstTopLevelOperator(b, e);
    if (split == e) {
      if (t_[b].tok == Tok::kLParen && Matching(b, e) == e - 1)
        return Condition(b + 1, e - 1, eval);
      if (e - b == 1 && t_[b].tok == Tok::kName && EqualsNoCase(t_[b].text, "TRUE")) return true;
      return false;  // FALSE, and anything else without a comparison
    }
    const Token& op = t_[split];
    if (op.tok == Tok::kCompare) {
      Value left = WholeOperand(b, split, eval);
      Value right = WholeOperand(split + 1, e, eval);
      return eval && Compare(op.text, left, right);
    }
    std::string word = UpperCase(op.text);
    if (word == "NOT") {
      if (split != b) throw ConditionError("NOT must begin a condition", op.pos);
      return !Condition(b + 1, e, eval) && eval;
    }
    bool left = Condition(b, split, eval);
    if (word == "AND") return Condition(split + 1, e, eval && left) && left;
    if (word == "OR") return Condition(split + 1, e, eval && !left) || left;
    return Condition(split + 1, e, eval) != left;  // XOR
  }

 private:
  size_t End() const { return t_.empty() ? 0 : t_.back().pos + t_.back().text.size(); }

  static bool IsOperatorWord(const Token& t) {
    if (t.tok != Tok::kName) return false;
    std::string w = UpperCase(t.text);
    return w == "AND" || w == "OR" || w == "XOR" || w == "NOT";
  }

  // Index of the first comparison or operator word outside parentheses, e
  // when there is none. Throws on unbalanced parentheses.
  size_t FirstTopLevelOperator(size_t b, size_t e) const {
    int depth = 0;
    size_t found = e;
    for (size_t i = b; i < e; ++i) {
      if (t_[i].tok == Tok::kLParen) ++depth;
      if (t_[i].tok == Tok::kRParen && --depth < 0)
        throw ConditionError("Unbalanced ')'", t_[i].pos);
      if (depth == 0 && found == e && (t_[i].tok == Tok::kCompare || IsOperatorWord(t_[i])))
        found = i;
    }
    if (depth != 0) throw ConditionError("Unbalanced '('", t_[b].pos);
    return found;
  }

  // Index of the ')' matching the '(' at open, or e.
  size_t Matching(size_t open, size_t e) const {
    int depth = 0;
    for (size_t i = open; i < e; ++i) {
      if (t_[i].tok == Tok::kLParen) ++depth;
      if (t_[i].tok == Tok::kRParen && --depth == 0) return i;
    }
    return e;
  }

  Value WholeOperand(size_t b, size_t e, bool eval) {
    if (b >= e) throw ConditionError("Operand expected", b < t_.size() ? t_[b].pos : End());
    size_t next = b;
    Value v = Operand(&next, e, eval);
    if (next != e) throw ConditionError("Unexpected '" + t_[next].text + "'", t_[next].pos);
    return v;
  }

  void Expect(size_t* i, size_t e, Tok tok, const char* what) {
    if (*i >= e || t_[*i].tok != tok)
      throw ConditionError(std::string(what) + " expected", *i < t_.size() ? t_[*i].pos : End());
    ++*i;
  }

  // operand -> STRING | NUMBER
  //          | FORMVAR '(' name ')' | SERVERVAR '(' name ')'
  //          | VAL '(' operand ')'
  // name    -> STRING | NAME | NUMBER
  Value Operand(size_t* i, size_t e, bool eval) {
    if (*i >= e) throw ConditionError("Operand expected", End());
    const Token& t = t_[(*i)++];
    if (t.tok == Tok::kString) return {t.text, true};
    if (t.tok == Tok::kNumber) return {t.text, false};
    if (t.tok != Tok::kName) throw ConditionError("Operand expected", t.pos);
    std::string fn = UpperCase(t.text);
    if (fn != "FORMVAR" && fn != "SERVERVAR" && fn != "VAL")
      throw ConditionError("Unknown operand '" + t.text + "'", t.pos);
    Expect(i, e, Tok::kLParen, "'('");
    Value v;
    if (fn == "VAL") {
      v = Operand(i, e, eval);
      v.quoted = false;  // compares as a number
    } else {
      if (*i >= e ||
          (t_[*i].tok != Tok::kString && t_[*i].tok != Tok::kName && t_[*i].tok != Tok::kNumber))
        throw ConditionError("Name expected", *i < t_.size() ? t_[*i].pos : End());
      const std::string& name = t_[(*i)++].text;
      v.quoted = true;
      if (eval) v.text = fn == "FORMVAR" ? ctx_.form_value(name) : ctx_.server_variable(name);
    }
    Expect(i, e, Tok::kRParen, "')'");
    return v;
  }

  const std::vector<Token>& t_;
  const TemplateContext& ctx_;
};

int SecondsSinceMidnight() {
  int h, m, s;
  sys::DecodeTime(sys::Now(), h, m, s);
  return h * 3600 + m * 60 + s;
}

}  // namespace

bool EvaluateCondition(const std::string& condition, const TemplateContext& ctx) {
  try {
    std::vector<Token> tokens = Tokenize(condition);
    ConditionParser parser(tokens, ctx);
    return parser.Condition(0, tokens.size(), true);
  } catch (const ConditionError&) {
    return false;  // a condition that does not parse is false
  }
}

void RunTemplate(const std::string& text, const TemplateContext& ctx) {
  TemplateRunner(text, ctx).Run();
}

// Everything taken from the request or the environment is HTML-escaped
// where it lands in the page.
void WriteUnhandledTag(const std::string& tag_text, const TemplateContext& ctx) {
  const std::string name = sys::TrimChars(tag_text, " ");
  std::string value = ctx.server_variable ? ctx.server_variable(name) : std::string();
  if (!value.empty()) {
    ctx.write(HtmlEscape(value));
  } else if (name == "RANDOM_HIDDEN_INPUT") {
    ctx.write("<INPUT TYPE=\"HIDDEN\" NAME=\"RANDOM_HIDDEN_INPUT\" VALUE=\"" +
              std::to_string(SecondsSinceMidnight()) + "\">");
  } else if (ctx.form_value && !(value = ctx.form_value(name)).empty()) {
    ctx.write(HtmlEscape(value));
  } else if (name == "TIME") {
    ctx.write(HtmlEscape(sys::TimeToStr(sys::Now())));
  } else if (name == "DATE") {
    ctx.write(HtmlEscape(sys::DateToStr(sys::Today())));
  }
}

}  // namespace web
