// The run's view for expressions: datasets, variables, system variables,
// user functions, aggregates, and memo texts evaluated part by part.
#include "platform/report/run_context.h"

#include <cmath>

#include "platform/report/format.h"
#include "platform/report/text_util.h"
#include "platform/sys/datetime.h"

namespace report {
namespace detail {

namespace {

// Variables that name each other stop here instead of recursing forever.
constexpr int kMaxVariableDepth = 32;

// Reads fields 0..n-1 of the current row; n comes from the field names so every row has the same
// width.
std::vector<Value> ReadRow(RowSource& rows, size_t n) {
  std::vector<Value> row;
  row.reserve(n);
  for (size_t i = 0; i < n; ++i) row.push_back(rows.Field(static_cast<int>(i)));
  return row;
}

}  // namespace

// ---------------------------------------------------------------- datasets

bool DatasetState::First() {
  // Field names are stored in upper case so Field() can match them without regard to letter case.
  fields.clear();
  for (const auto& f : rows->FieldNames()) fields.push_back(sys::UpperCase(f));
  previous.clear();
  has_row = rows->First();
  if (has_row) current = ReadRow(*rows, fields.size());
  else current.assign(fields.size(), Value());
  return has_row;
}

bool DatasetState::Next() {
  if (!has_row) return false;
  // At the end, has_row stays true and current keeps the last row, so footers after the band still
  // see its values.
  if (!rows->Next()) return false;  // the last row stays current
  // The row just left becomes previous, which fields read when show_previous is set.
  previous.swap(current);
  current = ReadRow(*rows, fields.size());
  return true;
}

// ---------------------------------------------------------------- context

RunContext::RunContext(const RunInput& input) : input_(input), separators_(RegionalSeparators()) {
  const auto& vars = input_.tmpl->variables;
  // Variables are parsed lazily, on first use; these slots hold each one's node and whether
  // parsing was tried.
  variable_nodes_.resize(vars.size());
  variable_parsed_.assign(vars.size(), false);
}

// A dataset is opened once per run and then found by name, so it keeps its position between uses.
DatasetState* RunContext::Dataset(const std::string& name) {
  for (auto& d : datasets_)
    if (sys::EqualsNoCase(d->name, name)) return d.get();
  // The binding may use the template's other name for the dataset
  // (component name DataSet or user name DataSetName).
  std::vector<std::string> names{name};
  for (const auto& ref : input_.tmpl->datasets) {
    if (sys::EqualsNoCase(ref.dataset, name)) names.push_back(ref.dataset_name);
    if (sys::EqualsNoCase(ref.dataset_name, name)) names.push_back(ref.dataset);
  }
  for (const auto& n : names) {
    for (const auto& b : *input_.bindings) {
      if (!b.rows || !sys::EqualsNoCase(b.name, n)) continue;
      auto state = std::make_unique<DatasetState>();
      state->name = name;
      state->rows = b.rows;
      // Calling First() here also fills the upper-case field names that Field() searches.
      state->First();  // a dataset stands on its first row until a band walks it
      datasets_.push_back(std::move(state));
      return datasets_.back().get();
    }
  }
  return nullptr;
}

Value RunContext::Field(const Node& node) {
  // node.cache is -1 until first use; then it indexes fields_, so later calls skip the name
  // lookup.
  if (node.cache < 0) {
    DatasetState* ds = Dataset(node.dataset);
    if (!ds) throw ExprError("dataset " + node.dataset + " is not available");
    const std::string upper = sys::UpperCase(node.field);
    int index = -1;
    for (size_t i = 0; i < ds->fields.size(); ++i)
      if (ds->fields[i] == upper) index = static_cast<int>(i);
    if (index < 0) throw ExprError("field " + node.dataset + ".\"" + node.field + "\" not found");
    node.cache = static_cast<int>(fields_.size());
    fields_.emplace_back(ds, index);
  }
  const auto& [ds, index] = fields_[node.cache];
  if (!ds->has_row) return Value();
  // A previous row is shown only if there is one; on the first row, current is used even with
  // show_previous set.
  const std::vector<Value>& row =
      ds->show_previous && !ds->previous.empty() ? ds->previous : ds->current;
  return static_cast<size_t>(index) < row.size() ? row[index] : Value();
}

Value RunContext::Variable(size_t index, int depth) {
  const std::string& stored = input_.tmpl->variables[index].value;
  // A value with a line break is raw text (a statement, a note).
  if (stored.find_first_of("\r\n") != std::string::npos) return Value::Text(stored);
  if (!variable_parsed_[index]) {
    variable_parsed_[index] = true;
    try {
      // Blank text leaves the node empty, so the variable reads as its stored text; a parse error
      // is remembered too and not retried.
      if (!sys::Trim(stored).empty()) variable_nodes_[index] = ParseExpression(stored);
    } catch (const ExprError&) {
      // Text that is no expression is used as it stands.
    }
  }
  if (!variable_nodes_[index]) return Value::Text(stored);
  if (depth > kMaxVariableDepth) throw ExprError("variables refer to each other too deeply");
  // The guard lowers the depth again even when Evaluate throws, so one failing variable does not
  // shift the depth of later ones.
  ++variable_depth_;
  struct Guard {
    int& d;
    ~Guard() { --d; }
  } guard{variable_depth_};
  try {
    return Evaluate(*variable_nodes_[index], *this);
  } catch (const ExprError&) {
    // A single word that names nothing is text, not an expression.
    if (variable_nodes_[index]->kind == NodeKind::kName) return Value::Text(stored);
    throw;
  }
}

// Variables are searched first, so a template variable named Page or Date hides the system name.
Value RunContext::Name(const std::string& name) {
  const auto& vars = input_.tmpl->variables;
  for (size_t i = 0; i < vars.size(); ++i)
    if (sys::EqualsNoCase(vars[i].name, name)) return Variable(i, variable_depth_ + 1);
  std::string upper = sys::UpperCase(name);
  if (upper == "PAGE" || upper == "PAGE#") return Value::Number(page);
  if (upper == "TOTALPAGES" || upper == "TOTALPAGES#") return Value::Number(total_pages);
  if (upper == "LINE") return Value::Number(line);
  if (upper == "LINE#") return Value::Number(line_in_group);
  if (upper == "DATE") return Value::Date(sys::Today());
  // TIME is only the fraction of the day: Now minus Today.
  if (upper == "TIME") return Value::Date(sys::Now() - sys::Today());
  bool found;
  Value v = CallBuiltinWithoutArguments(upper, found);
  if (found) return v;
  Value result;
  if (CallUser(upper, {}, result)) return result;
  throw ExprError("unknown name " + name);
}

// Names are compared exactly, so callers pass them in upper case, as AddFunction stores them; true
// means a function of that name exists.
bool RunContext::CallUser(const std::string& name, const std::vector<Value>& args, Value& result) {
  for (const auto& f : *input_.functions) {
    if (f.name != name) continue;
    if (static_cast<int>(args.size()) != f.params)
      throw ExprError(name + " needs " + std::to_string(f.params) + " argument" + (f.params == 1 ? "" : "s"));
    result = Value();
    // A function registered without a callback still counts as found and yields Null.
    if (f.callback) {
      try {
        f.callback(name, args, result);
      } catch (const ExprError&) {
        throw;
      } catch (const std::exception& e) {
        throw ExprError(e.what());
      }
    }
    return true;
  }
  return false;
}

// aggregate_id is set only by RegisterAggregates; an aggregate outside a registered band's memos
// is refused.
Value RunContext::Aggregate(const Node& node) {
  if (node.aggregate_id < 0 || node.aggregate_id >= static_cast<int>(aggregates_.size()))
    throw ExprError(node.name + " is only counted in a band's texts");
  const AggregateSlot& s = aggregates_[node.aggregate_id];
  if (!s.data_band) throw ExprError(node.name + ": band " + node.band + " not found");
  if (node.name == "SUM") return Value::Number(s.sum);
  if (node.name == "COUNT") return Value::Number(static_cast<double>(s.count));
  // AVG of no counted values is 0, not an error.
  if (node.name == "AVG") return Value::Number(s.count ? s.sum / static_cast<double>(s.count) : 0);
  // MIN and MAX keep the original values, which stay Null until a value is counted.
  return node.name == "MIN" ? s.min : s.max;
}

// ---------------------------------------------------------------- memos

const CompiledText& RunContext::Compiled(const Object& memo) {
  // Memos are keyed by address, so the template's objects must not move during a run.
  auto it = compiled_.find(&memo);
  if (it == compiled_.end()) it = compiled_.emplace(&memo, CompileText(memo.text)).first;
  return it->second;
}

void RunContext::RegisterAggregates(const Band& band, const Band* data_band) {
  for (const Object& o : band.objects) {
    if (o.kind != ObjectKind::kMemo) continue;
    // The cast is needed because the aggregate ids are written into the compiled nodes.
    CompiledText& text = const_cast<CompiledText&>(Compiled(o));
    for (TextPart& p : text.parts) {
      if (!p.expr) continue;
      ForEachAggregate(*p.expr, [&](Node& n) {
        AggregateSlot slot;
        slot.node = &n;
        slot.owner = &band;
        slot.data_band = data_band;
        // A band named in the aggregate overrides the given data band; if no band has that name
        // the slot keeps nullptr and Aggregate reports the band as not found.
        if (!n.band.empty()) {
          slot.data_band = nullptr;
          for (const Page& pg : input_.tmpl->pages)
            for (const Band& b : pg.bands)
              if (sys::EqualsNoCase(b.name, n.band)) slot.data_band = &b;
        }
        n.aggregate_id = static_cast<int>(aggregates_.size());
        aggregates_.push_back(slot);
      });
    }
  }
}

// For example, values 3, Null and 5 give SUM 8, COUNT 2, AVG 4, MIN 3 and MAX 5 for SUM-style
// slots, while a COUNT slot counts all three rows.
void RunContext::Accumulate(const Band& data_band) {
  for (AggregateSlot& s : aggregates_) {
    if (s.data_band != &data_band) continue;
    if (s.node->name == "COUNT") {
      ++s.count;
      continue;
    }
    Value v;
    try {
      v = Evaluate(*s.node->args[0], *this);
    } catch (const ExprError&) {
      continue;  // the memo shows the error when it evaluates its own parts
    }
    if (v.IsNull()) continue;
    double d;
    try {
      // A value that is no number still counts, as 0.
      d = ToNumber(v);
    } catch (const ExprError&) {
      d = 0;
    }
    s.sum += d;
    ++s.count;
    if (s.min.IsNull() || ToNumber(s.min) > d) s.min = v;
    if (s.max.IsNull() || ToNumber(s.max) < d) s.max = v;
  }
}

void RunContext::ResetAggregates(const Band& owner) {
  for (AggregateSlot& s : aggregates_) {
    // Flag bit 2 marks a running total, which keeps its sum across resets of its owner band.
    if (s.owner != &owner || (s.node->flags & 2)) continue;  // running totals go on
    s.sum = 0;
    s.count = 0;
    s.min = s.max = Value();
  }
}

std::string RunContext::EvaluatePart(const TextPart& part, const Object& memo) {
  // A part that failed to compile shows its error each time, without evaluating anything.
  if (!part.error.empty()) return part.error;
  if (!part.expr) return part.literal;
  try {
    Value v = Evaluate(*part.expr, *this);
    if (!part.has_format) return FormatValue(v, memo);
    // hide_zeros is checked here for parts with their own format; FormatValue checks it for the
    // others.
    if (memo.hide_zeros && v.kind == Value::Kind::kNumber && v.number == 0) return std::string();
    return ApplyDisplayFormat(part.format_kind, part.format, v, MemoSeparators(memo));
  } catch (const ExprError& e) {
    return e.what();
  }
}

Separators RunContext::MemoSeparators(const Object& memo) const {
  Separators sep = separators_;
  // Only the first character of the memo's decimal separator is used.
  if (!memo.format_decimal_separator.empty()) sep.decimal = memo.format_decimal_separator[0];
  return sep;
}

std::string RunContext::FormatValue(const Value& v, const Object& memo) {
  if (memo.hide_zeros && v.kind == Value::Kind::kNumber && v.number == 0) return std::string();
  if (memo.format_kind == FormatKind::kText || memo.format_str.empty()) return ToText(v);
  return ApplyDisplayFormat(memo.format_kind, memo.format_str, v, MemoSeparators(memo));
}

std::string RunContext::MemoText(const Object& memo) {
  const CompiledText& text = Compiled(memo);
  // Without expressions, the memo's text is returned as it stands.
  if (!text.has_expressions) return memo.text;
  std::string out;
  for (const TextPart& p : text.parts) out += EvaluatePart(p, memo);
  return out;
}

// ---------------------------------------------------------------- conditions

const Node* RunContext::Condition(const std::string& text) {
  // A blank condition yields nullptr, which Test() treats as false.
  if (sys::Trim(text).empty()) return nullptr;
  // Conditions are cached by their exact text, so each one is parsed only once per run.
  auto it = conditions_.find(text);
  if (it != conditions_.end()) return it->second.get();
  NodePtr node;
  try {
    node = ParseExpression(text);
  } catch (const ExprError& e) {
    // The parse error is listed under Skipped, and a node carrying the value false is cached in
    // its place, so it is reported only once.
    Skip("condition " + text + ": " + e.what());
    // A constant false stands in for it.
    node = std::make_unique<Node>();
    node->value = Value::Boolean(false);
  }
  return conditions_.emplace(text, std::move(node)).first->second.get();
}

bool RunContext::Test(const Node* condition) {
  if (!condition) return false;
  try {
    return ToBoolean(Evaluate(*condition, *this));
  } catch (const ExprError& e) {
    // An evaluation error also makes the condition false and is listed, without repeats.
    Skip(std::string("condition: ") + e.what());
    return false;
  }
}

// Errors become the error message as text, so a caller gets a value in every case.
Value RunContext::Quiet(const Node* expr) {
  if (!expr) return Value();
  try {
    return Evaluate(*expr, *this);
  } catch (const ExprError& e) {
    return Value::Text(e.what());
  }
}

void RunContext::Skip(const std::string& what) {
  // With no list attached, nothing is recorded; a repeated entry is added only once.
  if (!skipped_) return;
  for (const auto& s : *skipped_)
    if (s == what) return;
  skipped_->push_back(what);
}

}  // namespace detail
}  // namespace report
