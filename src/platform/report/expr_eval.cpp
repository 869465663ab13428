// Evaluation of expression trees: operators with Variant-like conversions,
// and the built-in functions (a table, each checking its arguments first).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/report/expr.h"
#include "platform/report/format.h"
#include "platform/report/text_util.h"
#include "platform/sys/datetime.h"
#include "platform/sys/regional.h"

namespace report {
namespace detail {

namespace {

using Kind = Value::Kind;

// Integer operations refuse values beyond what a 64-bit integer holds.
constexpr double kIntLimit = 9.2e18;

// Tries the regional parser first, then std::strtod, so both "1,5" under a comma locale and "1.5"
// are read; an empty or blank text, trailing junk, or an infinite or NaN result gives false
// instead of a number.
bool ReadNumber(const std::string& text, double& out) {
  std::string t = sys::Trim(text);
  if (t.empty()) return false;
  try {
    out = sys::StrToFloat(t);
    return std::isfinite(out);
  } catch (const std::exception&) {
  }
  // A point is accepted too, whatever the regional separator.
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

// Rounds toward zero after the range check, so 7.9 gives 7 and -7.9 gives -7; `what` names the
// operator in the error text.
long long ToInteger(const Value& v, const char* what) {
  double d = ToNumber(v);
  if (std::fabs(d) >= kIntLimit) throw ExprError(std::string(what) + ": number out of range");
  return static_cast<long long>(std::trunc(d));
}

// Every arithmetic result passes through here, so an overflow to infinity (or a NaN) becomes an
// ExprError rather than a value that later formatting would have to handle.
Value Checked(double d) {
  if (!std::isfinite(d)) throw ExprError("numeric overflow");
  return Value::Number(d);
}

// Returns -1, 0 or 1. NULL sorts below every other value and equals only NULL; two texts compare
// byte by byte.
int Compare(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() ? (b.IsNull() ? 0 : -1) : 1;
  double x, y;
  if (a.kind == Kind::kText && b.kind == Kind::kText) return a.text < b.text ? -1 : a.text > b.text;
  // A text that is no number is compared as text with the other side's display text, so "abc"
  // against 5 compares "abc" with "5".
  if (a.kind == Kind::kText && !ReadNumber(a.text, x)) {
    std::string bt = ToText(b);
    return a.text < bt ? -1 : a.text > bt;
  }
  if (b.kind == Kind::kText && !ReadNumber(b.text, y)) {
    std::string at = ToText(a);
    return at < b.text ? -1 : at > b.text;
  }
  // Here both sides read as numbers, so "10" against 9 gives 1 numerically, where a text
  // comparison would give -1.
  x = ToNumber(a);
  y = ToNumber(b);
  return x < y ? -1 : x > y;
}

// Comparisons run before the NULL check below, so NULL = NULL is True, not NULL.
Value Binary(Op op, const Value& a, const Value& b) {
  switch (op) {
    case Op::kEq: return Value::Boolean(Compare(a, b) == 0);
    case Op::kNe: return Value::Boolean(Compare(a, b) != 0);
    case Op::kLt: return Value::Boolean(Compare(a, b) < 0);
    case Op::kLe: return Value::Boolean(Compare(a, b) <= 0);
    case Op::kGt: return Value::Boolean(Compare(a, b) > 0);
    case Op::kGe: return Value::Boolean(Compare(a, b) >= 0);
    default: break;
  }
  // Arithmetic with NULL gives NULL, as with Variants.
  if (a.IsNull() || b.IsNull()) return Value::Null();
  switch (op) {
    case Op::kAdd: {
      double x, y;
      // Two texts always join, even when both read as numbers: "1" + "2" gives "12".
      if (a.kind == Kind::kText && b.kind == Kind::kText) return Value::Text(a.text + b.text);
      // A text that is no number joins as text.
      if ((a.kind == Kind::kText && !ReadNumber(a.text, x)) || (b.kind == Kind::kText && !ReadNumber(b.text, y)))
        return Value::Text(ToText(a) + ToText(b));
      // Mixed text and number that reads as a number adds numerically: "1" + 2 gives 3.
      double sum = ToNumber(a) + ToNumber(b);
      // Exactly one date operand keeps the result a date (date + 1 is the next day); two dates or
      // none give a plain number.
      if ((a.kind == Kind::kDate) != (b.kind == Kind::kDate)) return Value::Date(sum);
      return Checked(sum);
    }
    case Op::kSub: return Checked(ToNumber(a) - ToNumber(b));
    case Op::kMul: return Checked(ToNumber(a) * ToNumber(b));
    case Op::kDiv: {
      double d = ToNumber(b);
      if (d == 0) throw ExprError("division by zero");
      return Checked(ToNumber(a) / d);
    }
    // Both operands are truncated to integers first, so 7.9 div 2 gives 3 and 7 mod 2.5 gives 1.
    case Op::kIntDiv:
    case Op::kMod: {
      long long x = ToInteger(a, op == Op::kMod ? "mod" : "div");
      long long y = ToInteger(b, op == Op::kMod ? "mod" : "div");
      if (y == 0) throw ExprError("division by zero");
      // Handled apart because dividing the smallest 64-bit integer by -1 overflows; x mod -1 is
      // always 0 and x div -1 is -x.
      if (y == -1) return Value::Number(op == Op::kMod ? 0 : -static_cast<double>(x));
      return Value::Number(static_cast<double>(op == Op::kMod ? x % y : x / y));
    }
    case Op::kAnd:
    case Op::kOr:
    case Op::kXor: {
      // Two numbers combine bitwise (6 and 3 gives 2); any other pair, booleans or texts, goes
      // through ToBoolean below.
      if (a.kind == Kind::kNumber && b.kind == Kind::kNumber) {  // bitwise on integers
        long long x = ToInteger(a, "and"), y = ToInteger(b, "and");
        long long r = op == Op::kAnd ? (x & y) : op == Op::kOr ? (x | y) : (x ^ y);
        return Value::Number(static_cast<double>(r));
      }
      bool x = ToBoolean(a), y = ToBoolean(b);
      return Value::Boolean(op == Op::kAnd ? (x && y) : op == Op::kOr ? (x || y) : (x != y));
    }
    default:
      throw ExprError("bad operator");
  }
}

// ---------------------------------------------------------------- functions

using Args = std::vector<Value>;

// Argument helpers; they index without a bounds check, so they rely on Call having checked the
// argument count against the table.
std::string Text(const Args& a, size_t i) { return ToText(a[i]); }
double Num(const Args& a, size_t i) { return ToNumber(a[i]); }

// Truncates rather than rounds, so 2.7 gives "2".
Value FnIntToStr(const Args& a) {
  double v = Num(a, 0);
  if (std::fabs(v) >= kIntLimit) throw ExprError("IntToStr: number out of range");
  return Value::Text(std::to_string(static_cast<long long>(std::trunc(v))));
}
Value FnFloatToStr(const Args& a) { return Value::Text(sys::FloatToStr(Num(a, 0))); }
Value FnStrToFloat(const Args& a) {
  double v;
  if (!ReadNumber(Text(a, 0), v)) throw ExprError("'" + Text(a, 0) + "' is not a valid floating point value");
  return Value::Number(v);
}
// Unlike StrToFloat, accepts only base-10 integers: "1.5" or a text beyond the 64-bit range (errno
// set) throws.
Value FnStrToInt(const Args& a) {
  std::string t = sys::Trim(Text(a, 0));
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (t.empty() || *end || errno) throw ExprError("'" + Text(a, 0) + "' is not a valid integer value");
  return Value::Number(static_cast<double>(v));
}
Value FnFormatFloat(const Args& a) { return Value::Text(FormatFloat(Text(a, 0), Num(a, 1), RegionalSeparators())); }
Value FnFormatDateTime(const Args& a) { return Value::Text(FormatDateTime(Text(a, 0), Num(a, 1))); }
Value FnDateToStr(const Args& a) { return Value::Text(sys::DateToStr(Num(a, 0))); }
Value FnTimeToStr(const Args& a) { return Value::Text(sys::TimeToStr(Num(a, 0))); }
// Pascal-style Copy with a 1-based start: Copy("abcdef", 2, 3) gives "bcd". A start below 1 counts
// from the first character, and a count past the end is cut by substr.
Value FnCopy(const Args& a) {
  std::string s = Text(a, 0);
  double from = Num(a, 1), count = Num(a, 2);
  // A count of zero, negative or NaN, or a start past the last character, gives an empty text.
  if (!(count > 0) || from > static_cast<double>(s.size())) return Value::Text("");
  size_t start = from < 1 ? 0 : static_cast<size_t>(from) - 1;
  size_t n = count > static_cast<double>(s.size()) ? s.size() : static_cast<size_t>(count);
  return Value::Text(s.substr(start, n));
}
Value FnLength(const Args& a) { return Value::Number(static_cast<double>(Text(a, 0).size())); }
// Returns the 1-based position of the first match, 0 when absent; an empty search text is never
// found.
Value FnPos(const Args& a) {
  std::string sub = Text(a, 0), s = Text(a, 1);
  size_t p = sub.empty() ? std::string::npos : s.find(sub);
  return Value::Number(p == std::string::npos ? 0 : static_cast<double>(p + 1));
}
Value FnUpperCase(const Args& a) { return Value::Text(sys::UpperCase(Text(a, 0))); }
Value FnLowerCase(const Args& a) { return Value::Text(sys::LowerCase(Text(a, 0))); }
Value FnTrim(const Args& a) { return Value::Text(sys::Trim(Text(a, 0))); }
// Round halves to even, as Delphi's Round does.
Value FnRound(const Args& a) {
  double v = Num(a, 0);
  if (std::fabs(v) >= kIntLimit) throw ExprError("Round: number out of range");
  // std::nearbyint rounds by the current floating-point rounding mode, which by default is to
  // nearest with halves to even: 2.5 gives 2 and 3.5 gives 4.
  return Value::Number(std::nearbyint(v));
}
Value FnTrunc(const Args& a) {
  double v = Num(a, 0);
  if (std::fabs(v) >= kIntLimit) throw ExprError("Trunc: number out of range");
  return Value::Number(std::trunc(v));
}
Value FnAbs(const Args& a) { return Value::Number(std::fabs(Num(a, 0))); }
// Keeps the sign of the argument: Frac(-2.25) gives -0.25.
Value FnFrac(const Args& a) { return Value::Number(Num(a, 0) - std::trunc(Num(a, 0))); }
Value FnInt(const Args& a) { return Value::Number(std::trunc(Num(a, 0))); }
Value FnNow(const Args&) { return Value::Date(sys::Now()); }
Value FnDate(const Args&) { return Value::Date(sys::Today()); }
// Now minus today's date leaves only the time-of-day fraction, a date value with day part 0, which
// ToText shows as a time alone.
Value FnTime(const Args&) { return Value::Date(sys::Now() - sys::Today()); }
Value FnFormat(const Args& a) { return Value::Text(FormatPercent(Text(a, 0), a[1], RegionalSeparators())); }

// A date argument: a date or number, or text written yyyy-mm-dd (as some
// databases give dates).
double DateArgument(const Value& v) {
  int y, m, d;
  char tail;
  // At least year, month and day must be read; the trailing %c lets a text with a time after the
  // date still match.
  if (v.kind == Kind::kText && std::sscanf(v.text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) >= 3 && m >= 1 &&
      m <= 12 && d >= 1 && d <= 31 && y >= 1 && y <= 9999) {
    try {
      return sys::EncodeDate(y, m, d);
    } catch (const std::exception&) {
      throw ExprError("'" + v.text + "' is not a valid date");
    }
  }
  // Any other value, or a text not in that pattern, is read as a day number, so a non-numeric text
  // throws from ToNumber.
  return ToNumber(v);
}

// The first day of the week holding the date, weeks starting on weekday
// `first` (0 Sunday, 1 Monday ... 6 Saturday, as the DayOfWeek setting).
Value FnWeekStart(const Args& a) {
  // The time part is dropped first so the result is midnight of the week's first day.
  const double date = std::floor(DateArgument(a[0]));
  if (!(std::fabs(date) < 3e6)) throw ExprError("WeekStart: date out of range");
  const double day = Num(a, 1);
  if (!(std::fabs(day) < 1e9)) throw ExprError("WeekStart: weekday out of range");
  // Any integer weekday folds into 0..6: -1 becomes 6 (Saturday), 8 becomes 1 (Monday).
  const long long first = ((static_cast<long long>(day) % 7) + 7) % 7;
  const int weekday = sys::DayOfWeek(date) - 1;  // 0 Sunday
  // Steps back by the days since the week's first day. For a Wednesday (weekday 3) with weeks
  // starting on Monday (1), (3 - 1) mod 7 = 2 days back gives the Monday; with first equal to
  // weekday the date itself is returned.
  return Value::Date(date - static_cast<double>(((weekday - first) % 7 + 7) % 7));
}

// One entry of the built-in table; Call rejects an argument count outside [min_args, max_args]
// before fn runs, so each fn may index its arguments freely.
struct Builtin {
  const char* name;  // upper case
  size_t min_args, max_args;
  Value (*fn)(const Args&);
};

const Builtin kBuiltins[] = {
    {"INTTOSTR", 1, 1, FnIntToStr},
    {"FLOATTOSTR", 1, 1, FnFloatToStr},
    {"STRTOFLOAT", 1, 1, FnStrToFloat},
    {"STRTOINT", 1, 1, FnStrToInt},
    {"FORMATFLOAT", 2, 2, FnFormatFloat},
    {"FORMATDATETIME", 2, 2, FnFormatDateTime},
    {"DATETOSTR", 1, 1, FnDateToStr},
    {"TIMETOSTR", 1, 1, FnTimeToStr},
    {"COPY", 3, 3, FnCopy},
    {"LENGTH", 1, 1, FnLength},
    {"POS", 2, 2, FnPos},
    {"UPPERCASE", 1, 1, FnUpperCase},
    {"LOWERCASE", 1, 1, FnLowerCase},
    {"TRIM", 1, 1, FnTrim},
    {"ROUND", 1, 1, FnRound},
    {"TRUNC", 1, 1, FnTrunc},
    {"ABS", 1, 1, FnAbs},
    {"FRAC", 1, 1, FnFrac},
    {"INT", 1, 1, FnInt},
    {"NOW", 0, 0, FnNow},
    {"DATE", 0, 0, FnDate},
    {"TIME", 0, 0, FnTime},
    {"FORMAT", 2, 2, FnFormat},
    {"WEEKSTART", 2, 2, FnWeekStart},
};

// A linear search by exact upper-case name; names in the tree are upper case, so matching is
// case-insensitive for template text.
const Builtin* FindBuiltin(const std::string& upper) {
  for (const auto& b : kBuiltins)
    if (upper == b.name) return &b;
  return nullptr;
}

Value Call(const Node& n, EvalContext& ctx) {
  // IIF evaluates only the branch it takes.
  if (n.name == "IIF") {
    if (n.args.size() != 3) throw ExprError("IIF needs 3 arguments");
    // The condition decides which of args[1] and args[2] is evaluated; the other is never touched,
    // so it may hold an error such as a division by zero.
    return Evaluate(*n.args[ToBoolean(Evaluate(*n.args[0], ctx)) ? 1 : 2], ctx);
  }
  Args args;
  args.reserve(n.args.size());
  // Every argument is evaluated before the function is chosen, so an argument's error is raised
  // even for an unknown function name.
  for (const auto& a : n.args) args.push_back(Evaluate(*a, ctx));
  Value result;
  // User functions are looked up first, so one named like a built-in takes its place.
  if (ctx.CallUser(n.name, args, result)) return result;
  const Builtin* b = FindBuiltin(n.name);
  if (!b) throw ExprError("unknown function " + n.name);
  if (args.size() < b->min_args || args.size() > b->max_args)
    throw ExprError(n.name + " needs " + std::to_string(b->min_args) + " argument" +
                    (b->min_args == 1 ? "" : "s"));
  return b->fn(args);
}

}  // namespace

// NULL reads as 0, texts must parse (regional separator or point), and booleans and dates give
// their stored number.
double ToNumber(const Value& v) {
  switch (v.kind) {
    case Kind::kNull: return 0;
    case Kind::kText: {
      double d;
      if (!ReadNumber(v.text, d)) throw ExprError("'" + v.text + "' is not a valid number");
      return d;
    }
    default: return v.number;
  }
}

// Text "true"/"false" in any case, an empty text as false, and a numeric text as non-zero; other
// texts throw.
bool ToBoolean(const Value& v) {
  switch (v.kind) {
    case Kind::kNull: return false;
    case Kind::kText: {
      if (sys::EqualsNoCase(v.text, "true")) return true;
      if (sys::EqualsNoCase(v.text, "false") || v.text.empty()) return false;
      double d;
      if (ReadNumber(v.text, d)) return d != 0;
      throw ExprError("'" + v.text + "' is not a valid boolean value");
    }
    default: return v.number != 0;
  }
}

std::string ToText(const Value& v) {
  switch (v.kind) {
    case Kind::kNull: return std::string();
    case Kind::kBoolean: return v.number != 0 ? "True" : "False";
    case Kind::kNumber: return sys::FloatToStr(v.number);
    case Kind::kDate: {
      // A non-finite date or one outside the accepted day range is shown as its plain number
      // rather than through the date routines.
      if (!std::isfinite(v.number) || std::fabs(v.number) > 2958465) return sys::FloatToStr(v.number);
      double day = std::floor(v.number);
      if (v.number == day) return sys::DateToStr(day);
      // Day 0 with a fraction is shown as a time only, as Time() produces.
      if (day == 0) return sys::TimeToStr(v.number);
      return sys::DateToStr(day) + " " + sys::TimeToStr(v.number);
    }
    case Kind::kText: return v.text;
  }
  return std::string();
}

// Recurses depth-first over the tree; fields, names and aggregates are resolved by the context.
Value Evaluate(const Node& n, EvalContext& ctx) {
  switch (n.kind) {
    case NodeKind::kConstant: return n.value;
    case NodeKind::kField: return ctx.Field(n);
    case NodeKind::kName: return ctx.Name(n.name);
    case NodeKind::kUnary: {
      Value v = Evaluate(*n.args[0], ctx);
      // NULL stays NULL under both minus and not.
      if (v.IsNull()) return v;
      if (n.op == Op::kNeg) return Value::Number(-ToNumber(v));
      // not of a number is bitwise on the truncated integer (not 0 gives -1); booleans and texts
      // are negated logically.
      if (v.kind == Kind::kNumber) {  // bitwise not of an integer
        return Value::Number(static_cast<double>(~ToInteger(v, "not")));
      }
      return Value::Boolean(!ToBoolean(v));
    }
    case NodeKind::kBinary: {
      // and/or of booleans stop early, as Pascal's do.
      Value a = Evaluate(*n.args[0], ctx);
      // The shortcut applies only when the left value is a boolean; with a number on the left both
      // sides are evaluated, since the operator may be bitwise.
      if ((n.op == Op::kAnd || n.op == Op::kOr) && a.kind == Kind::kBoolean) {
        if (n.op == Op::kAnd && a.number == 0) return Value::Boolean(false);
        if (n.op == Op::kOr && a.number != 0) return Value::Boolean(true);
      }
      return Binary(n.op, a, Evaluate(*n.args[1], ctx));
    }
    case NodeKind::kCall: return Call(n, ctx);
    case NodeKind::kAggregate: return ctx.Aggregate(n);
  }
  return Value::Null();
}

// Only entries with no minimum arguments count (NOW, DATE, TIME), so a bare name such as TRIM is
// reported as not found rather than called with no arguments.
Value CallBuiltinWithoutArguments(const std::string& upper, bool& found) {
  const Builtin* b = FindBuiltin(upper);
  found = b && b->min_args == 0;
  return found ? b->fn(Args()) : Value::Null();
}

}  // namespace detail
}  // namespace report
