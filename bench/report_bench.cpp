// Report engine benchmark driver: runs one report over an SQLite query and
// exports it to HTML, then prints the elapsed time and the peak resident
// memory of the process. bench/report.sh runs it beside `sqlite3 -html`.
// usage: report_bench <database> <template.fr3> <output.html> <sql>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/report/report.h"

namespace {

// Rows straight from an SQLite statement, one at a time: what the engine
// itself needs, so the figures show the engine's memory and not a result
// held whole.
class SqliteRows : public report::RowSource {
 public:
  SqliteRows(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) names_.push_back(sqlite3_column_name(stmt_, i));
  }
  ~SqliteRows() override { sqlite3_finalize(stmt_); }
  const std::vector<std::string>& FieldNames() const override { return names_; }
  bool First() override {
    sqlite3_reset(stmt_);
    return Next();
  }
  bool Next() override { return sqlite3_step(stmt_) == SQLITE_ROW; }
  report::Value Field(int i) const override {
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_NULL: return report::Value::Null();
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: return report::Value::Number(sqlite3_column_double(stmt_, i));
      default: return report::Value::Text(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)));
    }
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<std::string> names_;
};

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: report_bench <database> <template.fr3> <output.html> <sql>\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  {
    SqliteRows rows(db, argv[4]);
    report::Report r;
    r.LoadFromFile(argv[2]);
    r.BindDataset("frxDBDataset1", &rows);
    r.PrepareReport();
    r.ExportHtml(argv[3]);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("ms=%.1f pages=%d peak_rss_kb=%ld\n", ms, r.PageCount(), PeakRssKb());
  }
  sqlite3_close(db);
  return 0;
}
