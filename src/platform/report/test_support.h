// Internal to the engine's tests: a temporary directory and the sample path.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/report/report.h"

namespace report {
namespace test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/report-test-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// Rows held in memory, for binding small datasets in tests.
class VectorRows : public RowSource {
 public:
  VectorRows(std::vector<std::string> names, std::vector<std::vector<Value>> rows)
      : names_(std::move(names)), rows_(std::move(rows)) {}
  const std::vector<std::string>& FieldNames() const override { return names_; }
  bool First() override {
    row_ = 0;
    return !rows_.empty();
  }
  bool Next() override { return ++row_ < rows_.size(); }
  Value Field(int index) const override { return rows_[row_][index]; }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<Value>> rows_;
  size_t row_ = 0;
};

inline Value T(const char* s) { return Value::Text(s); }
inline Value N(double d) { return Value::Number(d); }

// The folder of sample templates, or "" when it is not there.
inline std::string SamplesDir() {
  const char* env = std::getenv("HORALOG_FR3_SAMPLES");
  std::string dir = env && *env ? env : HORALOG_FR3_SAMPLES;
  return std::filesystem::is_directory(dir) ? dir : std::string();
}

}  // namespace test
}  // namespace report
