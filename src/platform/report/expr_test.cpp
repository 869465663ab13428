// The expression language and the display formats, as tables.
#include <gtest/gtest.h>

#include <map>

#include "platform/report/expr.h"
#include "platform/report/format.h"
#include "platform/report/text_parts.h"
#include "platform/sys/datetime.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"

namespace report {
namespace detail {
namespace {

// A context with one dataset "ds" (fields Name, Qty, Price, Empty) and the
// variables of a template.
class TableContext : public EvalContext {
 public:
  // Keys are upper case because Field upper-cases the requested field, so "Qty" and "qty" both
  // match. EMPTY holds a default Value; the table uses it to show that "ds."Empty" + 1" prints
  // empty.
  std::map<std::string, Value> fields = {{"NAME", Value::Text("Anna")},
                                         {"QTY", Value::Number(3)},
                                         {"PRICE", Value::Number(2.5)},
                                         {"EMPTY", Value()}};
  // PAGE# keeps its '#' as the scanner produces it, while LINE has none. So <Line> resolves, but
  // Line#, as in "<Line# mod 2>", is an unknown name.
  std::map<std::string, Value> names = {{"PAGE#", Value::Number(2)}, {"TOTALPAGES#", Value::Number(5)},
                                        {"LINE", Value::Number(4)}, {"COMPANY", Value::Text("ACME")}};

  Value Field(const Node& n) override {
    // Dataset names are compared exactly, so only "ds" and the blank-joined "My Data" resolve.
    // Anything else gives the message the table expects for other."x".
    if (n.dataset != "ds" && n.dataset != "My Data") throw ExprError("dataset " + n.dataset + " is not available");
    std::string upper = sys::UpperCase(n.field);
    auto it = fields.find(upper);
    if (it == fields.end()) throw ExprError("field not found");
    return it->second;
  }
  Value Name(const std::string& name) override {
    auto it = names.find(sys::UpperCase(name));
    if (it == names.end()) throw ExprError("unknown name " + name);
    return it->second;
  }
  // The parser hands call names over upper-cased, hence FORMATDEC. Every other name returns false,
  // and the table expects Nope(1) to end as unknown function NOPE.
  bool CallUser(const std::string& name, const std::vector<Value>& args, Value& result) override {
    if (name != "FORMATDEC") return false;
    result = Value::Text("dec:" + ToText(args.at(0)));
    return true;
  }
  // Every aggregate yields 42, so the table checks that SUM and COUNT calls parse, not what they
  // add up.
  Value Aggregate(const Node&) override { return Value::Number(42); }
};

// A fresh context for each expression. An ExprError becomes "error: " plus its message, so one
// table compares results and failures alike.
std::string Eval(const std::string& expr) {
  TableContext ctx;
  try {
    return ToText(Evaluate(*ParseExpression(expr), ctx));
  } catch (const ExprError& e) {
    return std::string("error: ") + e.what();
  }
}

// Each case pairs an expression with its expected ToText result or error message. Positions in
// messages are 1-based offsets into the expression.
TEST(ReportExpr, Values) {
  static const struct {
    const char* expr;
    const char* want;
  } cases[] = {
      // Pascal precedence: * before +, relational last, and binds tighter than =
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"10 - 4 - 3", "3"},
      {"7 div 2", "3"},
      {"7 mod 3", "1"},
      {"-7 mod 3", "-1"},
      {"7 / 2", "3.5"},
      {"2 < 3", "True"},
      {"1 + 1 = 2", "True"},
      {"not 1 = 2", "False"},  // (not 1) = 2: not of an integer is bitwise, -2
      {"(1 = 1) and (2 = 3)", "False"},
      {"(1 = 1) or (2 = 3)", "True"},
      {"(1 = 1) xor (2 = 2)", "False"},
      {"not (1 = 2)", "True"},
      {"6 and 3", "2"},
      {"-(2 + 3)", "-5"},
      {"'a' + 'b'", "ab"},
      {"'it''s'", "it's"},
      {"'x' + #65", "xA"},
      {"'Total: ' + 3", "Total: 3"},
      {"'2' + 3", "5"},
      {"'abc' < 'abd'", "True"},
      {"$1F", "31"},
      {"1.5e3", "1500"},
      {"true", "True"},
      // operands
      {"ds.\"Name\"", "Anna"},
      {"<ds.\"Qty\"> * <ds.\"Price\">", "7.5"},
      {"<My Data.\"Qty\">", "3"},
      {"My Data.\"Qty\" + 1", "4"},
      {"<Page#> + TotalPages#", "7"},
      {"<Line> mod 2 = 0", "True"},
      {"<Line# mod 2>", "error: unknown name Line#"},
      {"Company", "ACME"},
      {"ds.\"Empty\" + 1", ""},
      // functions
      {"IIF(ds.\"Qty\" > 2, 'many', 'few')", "many"},
      {"IIF(ds.\"Qty\" = 0, 1 / ds.\"Qty\", 0)", "0"},
      {"IntToStr(Round(0.25 * 100))", "25"},
      {"Round(2.5)", "2"},
      {"Round(3.5)", "4"},
      {"Trunc(-2.7)", "-2"},
      {"Abs(-2)", "2"},
      {"Copy('Horalog', 2, 3)", "ora"},
      {"Copy('abc', 5, 1)", ""},
      {"Length('abc')", "3"},
      {"Pos('lo', 'Horalog')", "5"},
      {"UpperCase('abc') + LowerCase('DEF')", "ABCdef"},
      {"Trim('  x  ')", "x"},
      {"StrToFloat('2.5') * 2", "5"},
      {"StrToInt('12') + 1", "13"},
      {"FloatToStr(0.5)", "0.5"},
      {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
      {"FormatDec(3)", "dec:3"},
      {"SUM(ds.\"Qty\", MasterData1)", "42"},
      {"COUNT(MasterData1)", "42"},
      // errors are messages, never crashes
      {"1 / 0", "error: division by zero"},
      {"5 mod 0", "error: division by zero"},
      {"1e308 * 10", "error: numeric overflow"},
      {"IntToStr(1e300)", "error: IntToStr: number out of range"},
      {"(1 + 2", "error: ')' expected (to close '(' at 1) at 7"},
      {"'abc", "error: unterminated string at 1"},
      {"<ds.\"Qty\"", "error: '>' expected (to close '<' at 1)"},
      {"1 +", "error: unexpected end of expression at 4"},
      {"Nope(1)", "error: unknown function NOPE"},
      {"Copy('a')", "error: COPY needs 3 arguments"},
      {"ds.\"Missing\"", "error: field not found"},
      {"other.\"x\"", "error: dataset other is not available"},
      {"StrToInt('x')", "error: 'x' is not a valid integer value"},
      {"'a' * 2", "error: 'a' is not a valid number"},
      {"SUM()", "error: SUM needs an expression at 6"},
      {"1 2", "error: unexpected number at 3"},
  };
  // The expression is streamed into the failure so it names the case.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
}

TEST(ReportExpr, DeepNestingIsAnErrorNotACrash) {
  // Each '(' opens one more SubExpr frame, the n-th at position n, so the limit of 200 trips at
  // the 201st '('.
  std::string deep(100000, '(');
  EXPECT_EQ(Eval(deep + "1"), "error: expression nested too deeply at 201");
  std::string negs(100000, '-');
  // A run of unary minus signs also recurses, one frame per sign; only the message text is checked
  // here.
  EXPECT_NE(Eval(negs + "1").find("nested too deeply"), std::string::npos);
}

TEST(ReportFormat, DisplayFormats) {
  Separators dot;  // '.' and ','
  // Decimal ',', thousands '.', currency "EUR ". Expected strings such as "1.234,50" and "EUR
  // 3,00" depend on this order.
  Separators comma{',', '.', "EUR "};
  // Each case holds kind, format text, value, whether the comma separators apply, and the expected
  // text. Covered are picture sections, a negative that rounds to zero without a sign, text that
  // converts or prints as is, null printing empty, and dates sent as ISO text.
  static const struct {
    FormatKind kind;
    const char* format;
    Value value;
    bool comma;
    const char* want;
  } cases[] = {
      {FormatKind::kNumeric, "%2.2f", Value::Number(1234.567), false, "1234.57"},
      {FormatKind::kNumeric, "%2.2f", Value::Number(1234.567), true, "1234,57"},
      {FormatKind::kNumeric, "%2.2n", Value::Number(1234.567), false, "1,234.57"},
      {FormatKind::kNumeric, "%2.2n", Value::Number(-1234567.5), true, "-1.234.567,50"},
      {FormatKind::kNumeric, "%2.2m", Value::Number(-3), false, "-$3.00"},
      {FormatKind::kNumeric, "%2.2m", Value::Number(3), true, "EUR 3,00"},
      {FormatKind::kNumeric, "%g", Value::Number(0.5), false, "0.5"},
      {FormatKind::kNumeric, "%d", Value::Number(7.9), false, "7"},
      {FormatKind::kNumeric, "Total %5.1f h", Value::Number(2), false, "Total   2.0 h"},
      {FormatKind::kNumeric, "#,##0.00", Value::Number(1234.5), false, "1,234.50"},
      {FormatKind::kNumeric, "#,##0.00", Value::Number(1234.5), true, "1.234,50"},
      {FormatKind::kNumeric, "#,##0.00", Value::Number(-0.001), false, "0.00"},
      {FormatKind::kNumeric, "0.##", Value::Number(2.5), false, "2.5"},
      {FormatKind::kNumeric, "000", Value::Number(7), false, "007"},
      {FormatKind::kNumeric, "#.##", Value::Number(0), false, "0"},
      {FormatKind::kNumeric, "0.00;(0.00);'zero'", Value::Number(-2), false, "(2.00)"},
      {FormatKind::kNumeric, "0.00;(0.00);'zero'", Value::Number(0), false, "zero"},
      {FormatKind::kNumeric, "'$'#,##0", Value::Number(1e6), false, "$1,000,000"},
      {FormatKind::kNumeric, "%2.2f", Value::Text("2.5"), false, "2.50"},
      {FormatKind::kNumeric, "%2.2f", Value::Text("n/a"), false, "n/a"},
      {FormatKind::kNumeric, "%2.2f", Value(), false, ""},
      {FormatKind::kDateTime, "dd/mm/yyyy", Value::Date(sys::EncodeDate(2024, 3, 6)), false, "06/03/2024"},
      {FormatKind::kDateTime, "dd mmm yyyy", Value::Date(sys::EncodeDate(2024, 3, 6)), false, "06 Mar 2024"},
      {FormatKind::kDateTime, "dddd", Value::Date(sys::EncodeDate(2024, 3, 6)), false, "Wednesday"},
      {FormatKind::kDateTime, "hh:mm", Value::Date(sys::EncodeDate(2024, 3, 6) + 0.5), false, "12:00"},
      {FormatKind::kDateTime, "yyyy'-W'", Value::Date(sys::EncodeDate(2024, 3, 6)), false, "2024-W"},
      {FormatKind::kDateTime, "dd.mm.yyyy", Value::Text("2024-03-06"), false, "06.03.2024"},
      {FormatKind::kBoolean, "No,Yes", Value::Boolean(true), false, "Yes"},
  };
  // Errors become "error: " text, as in Eval.
  for (const auto& c : cases) {
    std::string got;
    try {
      got = ApplyDisplayFormat(c.kind, c.format, c.value, c.comma ? comma : dot);
    } catch (const ExprError& e) {
      got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.want) << c.format << " " << ToText(c.value);
  }
}

TEST(ReportText, PartsAndFormatSuffixes) {
  // Each case pairs template text with the parts CompileText is expected to produce.
  static const struct {
    const char* text;
    const char* want;  // parts joined by |, expressions in {}, formats after #
  } cases[] = {
      {"plain", "plain"},
      {"Page [Page#] of [TotalPages#]", "Page |{}| of |{}"},
      {"[x #n%2.2f]", "{}#n:%2.2f"},
      {"[<Sum> #n#,##0.00] h", "{}#n:#,##0.00| h"},
      {"[d #ddd/mm/yyyy]", "{}#d:dd/mm/yyyy"},
      {"[IIF(a = 1, '[x]', ']')]", "{}"},
      {"[a] [b", "{}| |']' expected (to close '[' at 5)"},
      {"[1 +]", "unexpected end of expression at 4"},
  };
  for (const auto& c : cases) {
    // Errors land in the part rather than being thrown. "[1 +]" reports at 4, counted within the
    // bracket's own text.
    CompiledText t = CompileText(c.text);
    std::string got;
    for (const auto& p : t.parts) {
      // Puts '|' before every part but the first, so an empty literal part still shows as its own
      // slot.
      if (!got.empty() || &p != &t.parts.front()) got += "|";
      if (!p.error.empty()) got += p.error;
      else if (p.expr) got += "{}";
      else got += p.literal;
      // Appends '#', the kind letter n, d or b, ':' and the format. As the table shows, the letter
      // after '#' in the template picks the kind: [d #ddd/mm/yyyy] gives kind d with format
      // dd/mm/yyyy.
      if (p.has_format) got += std::string("#") + (p.format_kind == FormatKind::kNumeric ? "n" : p.format_kind == FormatKind::kDateTime ? "d" : "b") + ":" + p.format;
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
}

}  // namespace
}  // namespace detail
}  // namespace report
