// Internal to platform/report: the expression language of templates (inside
// [ ] of texts, in Condition, Filter and Highlight.Condition, in variable
// values). An expression is parsed once into a tree and evaluated per row.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/report.h"

namespace report {
namespace detail {

// A parse or evaluation error; the message says what and, when parsing,
// where ("')' expected at 7").
struct ExprError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Op {
  kNone,
  // binary, by priority (see kPriority in expr_parser.cpp)
  kEq, kNe, kLt, kLe, kGt, kGe,
  kAdd, kSub, kOr, kXor,
  kMul, kDiv, kIntDiv, kMod, kAnd,
  // unary
  kNeg, kNot,
};

enum class NodeKind {
  kConstant,   // value
  kField,      // dataset.field
  kName,       // name: a variable, a system variable or a function without arguments
  kUnary,      // op args[0]
  kBinary,     // args[0] op args[1]
  kCall,       // name(args)
  kAggregate,  // name (SUM, COUNT, AVG, MIN, MAX) over band; args[0] the expression (none for COUNT)
};

struct Node {
  NodeKind kind = NodeKind::kConstant;
  Value value;
  std::string name;     // kName, kCall (upper case), kAggregate (upper case)
  std::string dataset;  // kField
  std::string field;    // kField
  std::string band;     // kAggregate: the band named, empty when none
  int flags = 0;        // kAggregate: 1 include invisible bands, 2 running total
  Op op = Op::kNone;
  std::vector<std::unique_ptr<Node>> args;
  int aggregate_id = -1;  // kAggregate: the slot the layout keeps its sum in
  mutable int cache = -1;  // kField: the evaluator's resolved field, per run
};
using NodePtr = std::unique_ptr<Node>;

// Parses a whole expression. Throws ExprError with the position of the fault.
NodePtr ParseExpression(const std::string& text);

// Calls `visit` for every aggregate node of the tree.
template <typename F>
void ForEachAggregate(Node& node, F&& visit) {
  if (node.kind == NodeKind::kAggregate) visit(node);
  for (auto& a : node.args) ForEachAggregate(*a, visit);
}

// What evaluation asks of the run. Each lookup throws ExprError when the
// name is unknown.
class EvalContext {
 public:
  virtual ~EvalContext() = default;
  virtual Value Field(const Node& field) = 0;
  // A template variable, a system variable, or a function without
  // arguments, by name (case-insensitive).
  virtual Value Name(const std::string& name) = 0;
  // A user function; false when none has this name (upper case).
  virtual bool CallUser(const std::string& name, const std::vector<Value>& args, Value& result) = 0;
  virtual Value Aggregate(const Node& node) = 0;
};

Value Evaluate(const Node& node, EvalContext& ctx);

// Conversions with the regional settings. ToNumber throws ExprError for a
// text that is no number.
double ToNumber(const Value& v);
bool ToBoolean(const Value& v);
// Display text: numbers in the shortest form with the regional decimal
// separator, dates in the short date format (and long time when they have
// a time), booleans True/False, NULL empty.
std::string ToText(const Value& v);

// A built-in function that takes no arguments (Now, Date, Time) called by
// its bare name; found is false when there is none.
Value CallBuiltinWithoutArguments(const std::string& upper_name, bool& found);

// The built-in function names (upper case) and the aggregate names, for the
// parser and for the layout.
bool IsAggregateName(const std::string& upper_name);

}  // namespace detail
}  // namespace report
