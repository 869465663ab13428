// The scanner and parser of the expression language.
//
// Grammar (Pascal precedence: relational < additive < multiplicative < unary):
//   expr      -> subexpr
//   subexpr   -> (NOT | '-' | '+') subexpr | primary {binop subexpr}
//   primary   -> NUMBER | STRING | '(' expr ')' | '<' reference '>'
//              | NAME '.' QUOTED | NAME ['(' [args] ')']
//   reference -> dataset '."' field '"' | name        (dataset may hold blanks)
//   args      -> expr {',' expr}
//   binop     -> '=' | '<>' | '<' | '<=' | '>' | '>=' | '+' | '-' | OR | XOR
//              | '*' | '/' | DIV | MOD | AND
// Strings are '...' with '' for a quote; #nn is a character by its code;
// QUOTED is "..." (a field name). Names are letters, digits and '_', and the
// system variables Page#, Line#, TotalPages# keep their '#'.
// Aggregates: SUM|AVG|MIN|MAX '(' expr [',' band [',' flags]] ')' and
// COUNT '(' [band [',' flags]] ')'; band is a bare name.
#include <cmath>
#include <cstdlib>

#include "platform/report/expr.h"
#include "platform/report/text_util.h"
#include "platform/sys/text.h"

namespace report {
namespace detail {

namespace {

// Deeper expressions are refused with a message, not followed.
constexpr int kMaxDepth = 200;

// Token kinds. kChar carries, in Token::text, any single character the scanner has no other rule
// for. '<=', '>=' and '<>' have kinds of their own. kEos is the default, so an untouched Token
// means end of input.
enum class Tok { kEos, kNumber, kString, kQuoted, kName, kChar, kLe, kGe, kNe };

struct Token {
  Tok kind = Tok::kEos;
  std::string text;  // name, string or quoted text; the character for kChar
  double number = 0;
  // 1-based offset of the token's first character after blanks. At the end of input it is size +
  // 1, so "1 +" reports its end at 4.
  size_t pos = 0;
};

// Bytes from 0x80 up count as letters, so a multibyte UTF-8 name is read byte by byte as part of
// the name.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Takes a name already upper-cased. TRUE, FALSE, NULL and NIL are not in this list; NameOrCall
// handles them as ordinary names.
bool IsKeyword(const std::string& upper) {
  return upper == "AND" || upper == "OR" || upper == "XOR" || upper == "NOT" || upper == "DIV" ||
         upper == "MOD";
}

// Holds only a reference to the text, so the string must stay alive while the scanner reads. The
// parser keeps just one token of lookahead, which lets ReadReference take raw text straight after
// a '<' token.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : s_(text) {}

  // Skips blanks, then picks a reader from the first character. Every path leaves pos_ just past
  // the token it returns.
  Token Next() {
    while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    Token t;
    t.pos = pos_ + 1;
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    switch (c) {
      // Both openers go to ReadString, which glues pieces that follow each other with no blank
      // between them, so 'x'#65 is one string token, xA.
      case '\'':  // string; '' is a quote, #nn joins a character code
      case '#':
        ReadString(t);
        return t;
      case '"':  // field name
        t.kind = Tok::kQuoted;
        t.text = ReadQuoted('"', t.pos);
        return t;
      // A lone '<' stays a kChar. The parser reads it as less-than after an operand, and as the
      // start of a <reference> where an operand is due.
      case '<':  // < <= <>
        ++pos_;
        if (Peek('=')) return Two(t, Tok::kLe);
        if (Peek('>')) return Two(t, Tok::kNe);
        return One(t, '<');
      case '>':  // > >=
        ++pos_;
        if (Peek('=')) return Two(t, Tok::kGe);
        return One(t, '>');
      case '$':  // hexadecimal number
        ReadHex(t);
        return t;
      default:
        // A '.' begins a number only when a digit follows, as in .5. Otherwise it is a kChar, as
        // in the NAME '.' QUOTED form.
        if (sys::IsAsciiDigit(c) || (c == '.' && pos_ + 1 < s_.size() && sys::IsAsciiDigit(s_[pos_ + 1]))) {
          ReadNumber(t);
          return t;
        }
        if (IsNameStart(c)) {
          ReadName(t);
          return t;
        }
        // Any other character becomes a one-character kChar token; the parser reports it as
        // unexpected where it does not fit.
        ++pos_;
        return One(t, c);
    }
  }

  // The raw text up to the '>' that closes a reference opened by '<'
  // (quotes respected); the '>' is consumed. Throws when there is none.
  std::string ReadReference(size_t open_pos) {
    // pos_ is just past the '<' here, because the parser calls this while '<' is its current token
    // and before it advances.
    size_t start = pos_;
    bool in_quotes = false;
    for (; pos_ < s_.size(); ++pos_) {
      // A '>' inside a quoted field name does not close the reference.
      if (s_[pos_] == '"') in_quotes = !in_quotes;
      else if (s_[pos_] == '>' && !in_quotes) return s_.substr(start, pos_++ - start);
    }
    // Thrown directly rather than through Parser::Error, so the message carries no trailing " at
    // N".
    throw ExprError("'>' expected (to close '<' at " + std::to_string(open_pos) + ")");
  }

 private:
  // The caller has already stepped past c.
  Token& One(Token& t, char c) {
    t.kind = Tok::kChar;
    t.text = std::string(1, c);
    return t;
  }
  // Consumes the second character of a two-character operator.
  Token& Two(Token& t, Tok kind) {
    ++pos_;
    t.kind = kind;
    return t;
  }
  bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  // Entered with pos_ on the opening quote q. A doubled q inside yields one q, so 'it''s' reads as
  // it's. The at argument only feeds the error message.
  std::string ReadQuoted(char q, size_t at) {
    std::string out;
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size())
        throw ExprError(std::string("unterminated ") + (q == '"' ? "name" : "string") + " at " +
                        std::to_string(at));
      if (s_[pos_] == q) {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == q) {
          out += q;
          pos_ += 2;
          continue;
        }
        ++pos_;
        return out;
      }
      out += s_[pos_++];
    }
  }

  // Appends quoted pieces and #nn codes while they directly follow each other. Any other
  // character, a blank included, ends the token.
  void ReadString(Token& t) {
    t.kind = Tok::kString;
    for (;;) {
      if (Peek('\'')) {
        // pos_ + 1 is the 1-based position of this piece's opening quote, used for the
        // unterminated-string message.
        t.text += ReadQuoted('\'', pos_ + 1);
      } else if (Peek('#') && pos_ + 1 < s_.size() && sys::IsAsciiDigit(s_[pos_ + 1])) {
        ++pos_;
        long code = 0;
        while (pos_ < s_.size() && sys::IsAsciiDigit(s_[pos_]) && code < 100000) code = code * 10 + (s_[pos_++] - '0');
        if (code > 255) throw ExprError("character code out of range at " + std::to_string(t.pos));
        // Codes 0 to 255 become one byte each; #65 appends 'A'.
        t.text += static_cast<char>(code);
      } else {
        break;
      }
    }
    // Catches a '#' with no digit after it: nothing was appended and pos_ never left the token
    // start. An empty '' string also leaves text empty but moves pos_, so it passes.
    if (t.text.empty() && s_[t.pos - 1] == '#' && pos_ == t.pos - 1)
      throw ExprError("unexpected '#' at " + std::to_string(t.pos));
  }

  // The fraction is taken only when a digit follows the '.', and the exponent only when digits
  // follow E and its optional sign. So in "1." and "1e" the '.' or 'e' is left for the next token.
  void ReadNumber(Token& t) {
    size_t start = pos_;
    while (pos_ < s_.size() && sys::IsAsciiDigit(s_[pos_])) ++pos_;
    if (Peek('.') && pos_ + 1 < s_.size() && sys::IsAsciiDigit(s_[pos_ + 1])) {
      ++pos_;
      while (pos_ < s_.size() && sys::IsAsciiDigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      size_t e = pos_ + 1;
      if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
      if (e < s_.size() && sys::IsAsciiDigit(s_[e])) {
        pos_ = e;
        while (pos_ < s_.size() && sys::IsAsciiDigit(s_[pos_])) ++pos_;
      }
    }
    t.kind = Tok::kNumber;
    // strtod reads exactly the slice found above; for example "1.5e3" gives 1500.
    t.number = std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
    // Literals such as 1e999 overflow to infinity here and are refused. 1e308 * 10 parses, and
    // fails only when evaluated.
    if (!std::isfinite(t.number)) throw ExprError("number out of range at " + std::to_string(t.pos));
  }

  void ReadHex(Token& t) {
    ++pos_;
    size_t start = pos_;
    while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    // At most 15 hex digits (60 bits), so the value always fits strtoll's range. A bare '$' has no
    // digits and is refused. $1F gives 31.
    if (pos_ == start || pos_ - start > 15) throw ExprError("bad hexadecimal number at " + std::to_string(t.pos));
    t.kind = Tok::kNumber;
    t.number = static_cast<double>(std::strtoll(s_.substr(start, pos_ - start).c_str(), nullptr, 16));
  }

  // A name; "Page#", "Line#", "TotalPages#" keep the '#'. A run of words
  // followed by ."  is one dataset name with its blanks (My Data."Field").
  void ReadName(Token& t) {
    size_t start = pos_;
    while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
    t.kind = Tok::kName;
    t.text = s_.substr(start, pos_ - start);
    std::string upper = sys::UpperCase(t.text);
    // Only these three names absorb a directly following '#'. Line without '#' stays an ordinary
    // name.
    if (Peek('#') && (upper == "PAGE" || upper == "LINE" || upper == "TOTALPAGES")) {
      t.text += '#';
      ++pos_;
      return;
    }
    // A keyword never starts a blank-joined dataset name.
    if (IsKeyword(upper)) return;
    // Looks ahead over words separated by spaces, without moving pos_. If a word is directly
    // followed by ." the whole run becomes the token: in My Data."Qty" the token is "My Data" and
    // pos_ stops on the '.'. If no ." turns up, pos_ is untouched and the token is just the first
    // word.
    size_t p = pos_;
    while (p < s_.size()) {
      size_t word = p;
      while (word < s_.size() && s_[word] == ' ') ++word;
      if (word == p || word >= s_.size() || !IsNameStart(s_[word])) break;
      size_t end = word;
      while (end < s_.size() && IsNameChar(s_[end])) ++end;
      // A keyword ends the lookahead, so x and My Data."f" scans as x, and, then My Data.
      if (IsKeyword(sys::UpperCase(s_.substr(word, end - word)))) break;
      p = end;
      if (s_.compare(p, 2, ".\"") == 0) {
        t.text = s_.substr(start, p - start);
        pos_ = p;
        return;
      }
    }
  }

  // Borrowed, not owned; see the class comment.
  const std::string& s_;
  size_t pos_ = 0;
};

// Binary operators: left and right priority (Lua's priority[] table), with
// Pascal's three levels.
struct BinOp {
  Op op;
  // left is compared with the caller's limit; right becomes the limit for the right operand. Every
  // entry has left == right, which makes operators of one level left-associative: 10 - 4 - 3 is
  // (10 - 4) - 3 = 3.
  int left, right;
};
// Higher than every binary priority (1 to 3), so a unary operator binds only to the primary after
// it. not 1 = 2 is (not 1) = 2, and -7 mod 3 is (-7) mod 3.
constexpr int kUnaryPriority = 4;

// Recursive-descent parser with one token of lookahead in tok_. Each node built is handed up by
// unique ownership to Parse.
class Parser {
 public:
  // Primes tok_ with the first token, so every method can inspect the current token before
  // consuming it.
  explicit Parser(const std::string& text) : scanner_(text) { Advance(); }

  // Limit 0 admits every binary operator. Anything left over afterwards, as in "1 2", is reported
  // at its position, 3.
  NodePtr Parse() {
    NodePtr n = SubExpr(0);
    if (tok_.kind != Tok::kEos) throw Error("unexpected " + Describe(tok_));
    return n;
  }

 private:
  void Advance() { tok_ = scanner_.Next(); }

  // Appends the current token's position, so "(1 + 2" ends with "at 7", the end of input.
  ExprError Error(const std::string& what) const {
    return ExprError(what + " at " + std::to_string(tok_.pos));
  }

  // The default case covers kChar, shown by its character.
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::kEos: return "end of expression";
      case Tok::kNumber: return "number";
      case Tok::kString: return "string";
      case Tok::kQuoted: return "\"" + t.text + "\"";
      case Tok::kName: return "'" + t.text + "'";
      case Tok::kLe: return "'<='";
      case Tok::kGe: return "'>='";
      case Tok::kNe: return "'<>'";
      default: return "'" + t.text + "'";
    }
  }

  // text[0] exists for every kChar token, since One always stores exactly one character.
  bool IsChar(char c) const { return tok_.kind == Tok::kChar && tok_.text[0] == c; }
  // Case-insensitive, so not, Not and NOT all match.
  bool IsWord(const char* upper) const {
    return tok_.kind == Tok::kName && sys::EqualsNoCase(tok_.text, upper);
  }

  void Expect(char c, const char* what) {
    if (!IsChar(c)) throw Error(std::string("'") + c + "' expected " + what);
    Advance();
  }

  // Matches the current token without consuming it, and writes b only on a match. '<' shares its
  // token with the reference opener; it is taken as an operator only here, after an operand.
  bool BinaryOp(BinOp& b) const {
    static const struct {
      Tok tok;
      char c;
      const char* word;
      BinOp op;
    } kOps[] = {
        {Tok::kChar, '=', nullptr, {Op::kEq, 1, 1}},  {Tok::kNe, 0, nullptr, {Op::kNe, 1, 1}},
        {Tok::kChar, '<', nullptr, {Op::kLt, 1, 1}},  {Tok::kLe, 0, nullptr, {Op::kLe, 1, 1}},
        {Tok::kChar, '>', nullptr, {Op::kGt, 1, 1}},  {Tok::kGe, 0, nullptr, {Op::kGe, 1, 1}},
        {Tok::kChar, '+', nullptr, {Op::kAdd, 2, 2}}, {Tok::kChar, '-', nullptr, {Op::kSub, 2, 2}},
        {Tok::kName, 0, "OR", {Op::kOr, 2, 2}},       {Tok::kName, 0, "XOR", {Op::kXor, 2, 2}},
        {Tok::kChar, '*', nullptr, {Op::kMul, 3, 3}}, {Tok::kChar, '/', nullptr, {Op::kDiv, 3, 3}},
        {Tok::kName, 0, "DIV", {Op::kIntDiv, 3, 3}},  {Tok::kName, 0, "MOD", {Op::kMod, 3, 3}},
        {Tok::kName, 0, "AND", {Op::kAnd, 3, 3}},
    };
    for (const auto& o : kOps) {
      if (o.tok != tok_.kind) continue;
      if (o.tok == Tok::kChar && tok_.text[0] != o.c) continue;
      if (o.word && !sys::EqualsNoCase(tok_.text, o.word)) continue;
      b = o.op;
      return true;
    }
    return false;
  }

  // subexpr -> (NOT | '-' | '+') subexpr | primary {binop subexpr}
  // Only operators whose left priority exceeds `limit` are taken here.
  NodePtr SubExpr(int limit) {
    // depth_ counts the SubExpr frames now active. Every '(' and every unary operator adds one, so
    // 100000 '(' fail at the 201st with its position. The counter is decremented only on a normal
    // return; a throw ends the whole parse anyway.
    if (++depth_ > kMaxDepth) throw Error("expression nested too deeply");
    NodePtr left;
    if (IsWord("NOT") || IsChar('-') || IsChar('+')) {
      // Unary '+' builds no node; its operand is returned as it is.
      bool plus = IsChar('+');
      Op op = IsWord("NOT") ? Op::kNot : Op::kNeg;
      Advance();
      // Limit 3 admits no binary operator, so the operand is a single primary or another unary
      // chain.
      NodePtr operand = SubExpr(kUnaryPriority - 1);
      if (plus) {
        left = std::move(operand);
      } else {
        left = std::make_unique<Node>();
        left->kind = NodeKind::kUnary;
        left->op = op;
        left->args.push_back(std::move(operand));
      }
    } else {
      left = Primary();
    }
    BinOp b;
    // Precedence climbing. For 1 + 2 * 3 at limit 0, primary 1 is read first. '+' (2 > 0) then
    // calls SubExpr(2), which reads 2 and keeps 2 * 3 because '*' has 3 > 2. The result is 1 + (2
    // * 3) = 7. An operator at or below limit is left for an outer frame.
    while (BinaryOp(b) && b.left > limit) {
      Advance();
      NodePtr right = SubExpr(b.right);
      auto n = std::make_unique<Node>();
      n->kind = NodeKind::kBinary;
      n->op = b.op;
      n->args.push_back(std::move(left));
      n->args.push_back(std::move(right));
      left = std::move(n);
    }
    --depth_;
    return left;
  }

  // primary -> NUMBER | STRING | '(' expr ')' | '<' reference '>'
  //          | NAME '.' QUOTED | NAME ['(' [args] ')']
  NodePtr Primary() {
    // Literal nodes only get a value; their kind stays at the Node default.
    auto n = std::make_unique<Node>();
    switch (tok_.kind) {
      case Tok::kNumber:
        n->value = Value::Number(tok_.number);
        Advance();
        return n;
      case Tok::kString:
        n->value = Value::Text(tok_.text);
        Advance();
        return n;
      case Tok::kChar:
        if (IsChar('(')) {
          // Position of '(' kept for the closing-bracket message.
          size_t open = tok_.pos;
          Advance();
          // The parenthesised expression replaces the fresh node.
          n = SubExpr(0);
          if (!IsChar(')')) throw Error("')' expected (to close '(' at " + std::to_string(open) + ")");
          Advance();
          return n;
        }
        if (IsChar('<')) {
          // ReadReference must run before Advance: the scanner is still right after the '<'.
          // Advance then fetches the token after the closing '>'.
          Reference(*n, scanner_.ReadReference(tok_.pos));
          Advance();
          return n;
        }
        break;
      case Tok::kName:
        return NameOrCall();
      default:
        break;
    }
    throw Error("unexpected " + Describe(tok_));
  }

  // reference -> dataset '."' field '"' | name
  void Reference(Node& n, const std::string& raw) {
    // The dataset form needs ." plus a closing '"' as the last character. In My Data."Qty" dot is
    // 7, the dataset is "My Data" and the field is the 3 characters from 9, "Qty". The field text
    // is taken verbatim, with no handling of doubled quotes.
    size_t dot = raw.find(".\"");
    if (dot != std::string::npos && raw.size() >= dot + 3 && raw.back() == '"') {
      n.kind = NodeKind::kField;
      n.dataset = sys::Trim(raw.substr(0, dot));
      n.field = raw.substr(dot + 2, raw.size() - dot - 3);
      return;
    }
    std::string name = sys::Trim(raw);
    // A reference holding only blanks is refused.
    if (name.empty()) throw Error("name expected in '<>'");
    // A reference that is an expression of its own, e.g. <Line# mod 2>.
    bool plain = true;
    // A name counts as plain if it has only name characters and '#'. Anything else, a blank
    // included, sends it to a fresh parse.
    for (char c : name)
      if (!IsNameChar(c) && c != '#') plain = false;
    if (!plain) {
      // A new Parser with its own depth counter parses the trimmed text. Error positions then
      // count from the start of that text.
      NodePtr inner = ParseExpression(name);
      // The parsed node replaces n wholesale.
      n = std::move(*inner);
      return;
    }
    n.kind = NodeKind::kName;
    n.name = name;
  }

  NodePtr NameOrCall() {
    auto n = std::make_unique<Node>();
    // The name may be a blank-joined dataset name produced by ReadName.
    std::string name = tok_.text;
    Advance();
    if (IsChar('.')) {  // dataset."field"
      Advance();
      if (tok_.kind != Tok::kQuoted) throw Error("field name in \"\" expected after '" + name + ".'");
      n->kind = NodeKind::kField;
      n->dataset = name;
      n->field = tok_.text;
      Advance();
      return n;
    }
    std::string upper = sys::UpperCase(name);
    // True and False are recognised in any case. tok_ has already moved past them, so there is
    // nothing left to consume.
    if (upper == "TRUE" || upper == "FALSE") {
      n->value = Value::Boolean(upper == "TRUE");
      return n;
    }
    // NULL and NIL give a node with default value and kind.
    if (upper == "NULL" || upper == "NIL") return n;
    // A bare name, such as Company or TotalPages#, is left for the context to resolve at
    // evaluation.
    if (!IsChar('(')) {
      n->kind = NodeKind::kName;
      n->name = name;
      return n;
    }
    size_t open = tok_.pos;
    Advance();
    n->kind = IsAggregateName(upper) ? NodeKind::kAggregate : NodeKind::kCall;
    // Stored upper-cased, so calls are case-insensitive and messages show the upper form, e.g.
    // unknown function NOPE.
    n->name = upper;
    std::vector<NodePtr> args;
    // f() is allowed and gives no arguments.
    if (!IsChar(')')) {
      for (;;) {
        // Each argument is a full expression parsed at limit 0. ',' is not a binary operator, so
        // it ends the argument.
        args.push_back(SubExpr(0));
        if (!IsChar(',')) break;
        Advance();
      }
    }
    if (!IsChar(')')) throw Error("')' expected (to close '(' at " + std::to_string(open) + ")");
    Advance();
    // Aggregates reshape their arguments into expression, band and flags; plain calls keep them
    // all, in order.
    if (n->kind == NodeKind::kAggregate) Aggregate(*n, args);
    else n->args = std::move(args);
    return n;
  }

  // SUM(expr [, band [, flags]]), COUNT([band [, flags]]).
  void Aggregate(Node& n, std::vector<NodePtr>& args) {
    // first_band is the index of the band argument: 0 for COUNT, 1 for the others, whose first
    // argument is the expression.
    size_t first_band = 0;
    if (n.name != "COUNT") {
      // SUM() reports at the token after ')', here position 6.
      if (args.empty()) throw Error(n.name + " needs an expression");
      n.args.push_back(std::move(args[0]));
      first_band = 1;
    }
    if (args.size() > first_band) {
      const Node& band = *args[first_band];
      // The band must be a bare name node; a field, a call or a literal is refused.
      if (band.kind != NodeKind::kName) throw Error(n.name + ": band name expected");
      n.band = band.name;
    }
    if (args.size() > first_band + 1) {
      const Node& flags = *args[first_band + 1];
      // Only a numeric literal passes. -1 parses as a unary node and is refused too.
      if (flags.kind != NodeKind::kConstant || flags.value.kind != Value::Kind::kNumber)
        throw Error(n.name + ": flags must be a number");
      // Fractional flags are truncated toward zero.
      n.flags = static_cast<int>(flags.value.number);
    }
    // At most expression, band and flags: three arguments, or two for COUNT.
    if (args.size() > first_band + 2) throw Error(n.name + ": too many arguments");
  }

  Scanner scanner_;
  // The current token, not yet consumed.
  Token tok_;
  // Active SubExpr frames, checked against kMaxDepth.
  int depth_ = 0;
};

}  // namespace

// Every call builds a fresh Parser, so depth and positions start over. Reference also calls this
// for bracketed expressions. Bad input ends in ExprError.
NodePtr ParseExpression(const std::string& text) {
  Parser p(text);
  return p.Parse();
}

// Expects the upper-cased name, as NameOrCall passes it.
bool IsAggregateName(const std::string& upper) {
  return upper == "SUM" || upper == "COUNT" || upper == "AVG" || upper == "MIN" || upper == "MAX";
}

}  // namespace detail
}  // namespace report
