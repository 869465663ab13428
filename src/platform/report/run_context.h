// Internal to platform/report: what expressions see during a run — the
// datasets with their current rows, the variables, the system variables,
// the user functions and the aggregate sums.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/report/expr.h"
#include "platform/report/format.h"
#include "platform/report/layout.h"
#include "platform/report/text_parts.h"

namespace report {
namespace detail {

// One bound dataset with its current row (and the one before, which group
// footers print).
struct DatasetState {
  std::string name;  // as the template names it
  RowSource* rows = nullptr;
  std::vector<std::string> fields;  // upper case
  std::vector<Value> current, previous;
  bool has_row = false;
  bool show_previous = false;  // group footers print the row before the break
  bool busy = false;           // a data band is walking it

  bool First();
  bool Next();
};

// The running sum of one aggregate call of a memo.
struct AggregateSlot {
  const Node* node = nullptr;
  const Band* data_band = nullptr;  // rows of this band are counted
  const Band* owner = nullptr;      // the band printing it; reset after it prints
  double sum = 0;
  long long count = 0;
  Value min, max;
};

class RunContext : public EvalContext {
 public:
  explicit RunContext(const RunInput& input);

  // --- EvalContext
  Value Field(const Node& field) override;
  Value Name(const std::string& name) override;
  bool CallUser(const std::string& name, const std::vector<Value>& args, Value& result) override;
  Value Aggregate(const Node& node) override;

  // The dataset a band or chart names; nullptr when it is not bound.
  DatasetState* Dataset(const std::string& name);

  // Parses a condition once; nullptr for an empty one. A condition that
  // does not parse is reported once and counts as false.
  const Node* Condition(const std::string& text);
  // An error in a condition is reported once and gives false.
  bool Test(const Node* condition);
  // A value for group breaks; an error gives its message as text.
  Value Quiet(const Node* expr);

  // A value as the memo's display format shows it (and HideZeros).
  // Throws ExprError when the value does not suit the format.
  std::string FormatValue(const Value& v, const Object& memo);
  // The memo's text with every [part] evaluated; errors print in place.
  std::string MemoText(const Object& memo);
  // Registers the aggregates of a band's memos, counted over data_band.
  void RegisterAggregates(const Band& band, const Band* data_band);
  // Adds the current row to every aggregate counted over data_band.
  void Accumulate(const Band& data_band);
  // Resets the aggregates a band prints, after it has printed.
  void ResetAggregates(const Band& owner);

  void Skip(const std::string& what);

  int page = 1;
  int total_pages = 0;
  int line = 0;        // Line: row number within the current run of a data band
  int line_in_group = 0;  // Line#: the same, starting again at each group break

 private:
  const CompiledText& Compiled(const Object& memo);
  Separators MemoSeparators(const Object& memo) const;
  std::string EvaluatePart(const TextPart& part, const Object& memo);
  Value Variable(size_t index, int depth);

  const RunInput& input_;
  std::vector<std::unique_ptr<DatasetState>> datasets_;
  std::unordered_map<const Object*, CompiledText> compiled_;
  std::unordered_map<std::string, NodePtr> conditions_;
  std::vector<AggregateSlot> aggregates_;
  // Per variable: parsed once; nullptr when the stored text is used as is.
  std::vector<NodePtr> variable_nodes_;
  std::vector<bool> variable_parsed_;
  int variable_depth_ = 0;
  std::vector<std::pair<DatasetState*, int>> fields_;  // Node::cache indexes it
  std::vector<std::string>* skipped_ = nullptr;
  Separators separators_;  // regional, read once per run

 public:
  void SetSkippedList(std::vector<std::string>* skipped) { skipped_ = skipped; }
};

}  // namespace detail
}  // namespace report
