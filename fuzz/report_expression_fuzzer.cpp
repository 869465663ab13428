// Memo texts with [expressions]: parsing, evaluating and formatting any text
// gives a value or a message, never a crash or a hang.
// fuzz-sources: src/platform/report/expr_parser.cpp src/platform/report/expr_eval.cpp src/platform/report/format.cpp src/platform/report/text_parts.cpp src/platform/sys/*.cpp
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/report/expr.h"
#include "platform/report/format.h"
#include "platform/report/text_parts.h"

namespace {

using report::Value;
using namespace report::detail;

class FuzzContext : public EvalContext {
 public:
  Value Field(const Node& n) override {
    if (n.field.size() % 3 == 0) return Value::Null();
    if (n.field.size() % 3 == 1) return Value::Number(1e300);
    return Value::Text(n.field);
  }
  Value Name(const std::string& name) override {
    if (name.size() % 2) return Value::Number(-0.5);
    throw ExprError("unknown name");
  }
  bool CallUser(const std::string&, const std::vector<Value>&, Value&) override { return false; }
  Value Aggregate(const Node&) override { return Value::Number(3); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CompiledText compiled = CompileText(text);
  FuzzContext ctx;
  for (const TextPart& p : compiled.parts) {
    if (!p.expr) continue;
    try {
      Value v = Evaluate(*p.expr, ctx);
      if (p.has_format) ApplyDisplayFormat(p.format_kind, p.format, v, Separators());
      else ToText(v);
    } catch (const ExprError&) {
    }
  }
  return 0;
}
