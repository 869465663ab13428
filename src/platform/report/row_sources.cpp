// The two row sources the application binds: an open db::Query and a
// tab-separated text file.
#include <fstream>

#include "platform/db/connection.h"
#include "platform/report/report.h"
#include "platform/sys/errors.h"

namespace report {

namespace {

class QuerySource : public RowSource {
 public:
  explicit QuerySource(db::Query& query) : query_(query) {
    if (!query_.Active()) return;
    for (int i = 0; i < query_.FieldCount(); ++i) names_.push_back(query_.Fields(i).FieldName());
  }

  const std::vector<std::string>& FieldNames() const override { return names_; }

  bool First() override {
    if (!query_.Active()) return false;
    query_.First();
    return !query_.Eof();
  }

  bool Next() override {
    if (!query_.Active() || query_.Eof()) return false;
    query_.Next();
    return !query_.Eof();
  }

  Value Field(int index) const override {
    db::Field f = query_.Fields(index);
    if (f.IsNull()) return Value::Null();
    // The raw text is what the server sent; its kind decides the value.
    try {
      switch (f.Kind()) {
        case db::ValueKind::kInteger:
        case db::ValueKind::kFloat:
          return Value::Number(f.AsFloat());
        case db::ValueKind::kDate:
        case db::ValueKind::kDateTime:
          return Value::Date(f.AsDateTime());
        default:
          return Value::Text(f.AsRaw());
      }
    } catch (const sys::ConvertError&) {
      return Value::Text(f.AsRaw());
    }
  }

 private:
  db::Query& query_;
  std::vector<std::string> names_;
};

// Splits one line at tabs; a trailing CR is not part of the last cell.
void SplitTabs(std::string line, std::vector<std::string>& cells) {
  cells.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      cells.push_back(line.substr(start));
      return;
    }
    cells.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

class TextTableSource : public RowSource {
 public:
  explicit TextTableSource(std::string path) : path_(std::move(path)) { ReadHeader(); }

  const std::vector<std::string>& FieldNames() const override { return names_; }

  bool First() override {
    ReadHeader();
    return Next();
  }

  bool Next() override {
    if (!in_.is_open()) return false;
    std::string line;
    while (std::getline(in_, line)) {
      if (line.empty() || line == "\r") continue;  // blank lines hold no row
      SplitTabs(line, cells_);
      cells_.resize(names_.size());
      return true;
    }
    in_.close();
    return false;
  }

  Value Field(int index) const override {
    return Value::Text(index >= 0 && index < static_cast<int>(cells_.size()) ? cells_[index]
                                                                              : std::string());
  }

 private:
  // Opens the file again and reads its first line; a missing file gives no
  // fields (the file may be written after the source is made).
  void ReadHeader() {
    in_.close();
    in_.clear();
    in_.open(path_, std::ios::binary);
    names_.clear();
    std::string line;
    if (!in_.is_open() || !std::getline(in_, line)) {
      in_.close();
      return;
    }
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    SplitTabs(line, names_);
  }

  std::string path_;
  std::ifstream in_;
  std::vector<std::string> names_;
  std::vector<std::string> cells_;
};

}  // namespace

std::unique_ptr<RowSource> QueryRows(db::Query& query) {
  return std::make_unique<QuerySource>(query);
}

std::unique_ptr<RowSource> TextTableRows(const std::string& path) {
  return std::make_unique<TextTableSource>(path);
}

}  // namespace report
