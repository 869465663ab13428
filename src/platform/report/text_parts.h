// Internal to platform/report: a memo text split into literal runs and
// parsed [expression] parts.
#pragma once
#include <string>
#include <vector>

#include "platform/report/expr.h"
#include "platform/report/model.h"

namespace report {
namespace detail {

struct TextPart {
  std::string literal;  // printed as it is when expr is null and error empty
  NodePtr expr;
  bool has_format = false;  // [expr #n...]
  FormatKind format_kind = FormatKind::kText;
  std::string format;
  std::string error;  // a parse error, printed in the part's place
};

struct CompiledText {
  std::vector<TextPart> parts;
  bool has_expressions = false;
};

// Never throws: parse errors stay in their part.
CompiledText CompileText(const std::string& text);

}  // namespace detail
}  // namespace report
