// Internal to the engine's tests: a temporary directory and the sample path.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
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

// Small templates written by the tests, and their HTML export read back.

// A memo at the band's top-left.
inline std::string Memo(const std::string& text, const std::string& extra = "") {
  return "<TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"18\" Text=\"" + text + "\" " +
         extra + "/>";
}

inline std::string Band(const std::string& kind, const std::string& name, double top, const std::string& attrs,
                 const std::string& objects, double height = 20) {
  return "<Tfrx" + kind + " Name=\"" + name + "\" Top=\"" + std::to_string(top) + "\" Height=\"" +
         std::to_string(height) + "\" " + attrs + ">" + objects + "</Tfrx" + kind + ">";
}

// A template with one report page (A4 unless page_attrs says otherwise).
inline std::string Template(const std::string& bands, const std::string& page_attrs = "",
                     const std::string& variables = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><Variables>" + variables +
         "</Variables><TfrxReportPage Name=\"Page1\" " + page_attrs + ">" + bands +
         "</TfrxReportPage></TfrxReport>";
}

// The texts of the memos in document order; pages as "|".
inline std::vector<std::string> Texts(const std::string& html) {
  std::vector<std::string> out;
  std::regex item("<div class=\"page\"|<div class=\"m[^\"]*\"[^>]*>(?:<span>)?([^<]*)");
  for (std::sregex_iterator it(html.begin(), html.end(), item), end; it != end; ++it) {
    if ((*it)[0].str().compare(0, 17, "<div class=\"page\"") == 0) out.push_back("|");
    else out.push_back((*it)[1].str());
  }
  return out;
}

inline std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& t : v) s += (s.empty() ? "" : " ") + t;
  return s;
}

struct Exported {
  std::string html;
  std::vector<std::string> skipped;
  int pages = 0;
};

inline Exported Export(const std::string& xml, std::vector<std::pair<std::string, RowSource*>> datasets = {},
           const std::function<void(Report&)>& setup = nullptr) {
  test::TempDir dir;
  std::string path = dir.Write("t.fr3", xml);
  Report r;
  r.LoadFromFile(path);
  for (auto& d : datasets) r.BindDataset(d.first, d.second);
  if (setup) setup(r);
  r.PrepareReport();
  r.ExportHtml(dir.path() + "/t.html");
  return {test::TempDir::Read(dir.path() + "/t.html"), r.Skipped(), r.PageCount()};
}

// The text pdftotext reads from a PDF file ("" when it cannot).
inline std::string PdfText(const std::string& pdf) {
  std::string cmd = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
  }
  return text;
}

// The colour of a pixel of a page rasterised at 96 dpi (one pixel a
// template pixel), or {-1} when pdftoppm cannot run.
struct Pixel {
  int r = -1, g = -1, b = -1;
};

inline std::vector<Pixel> RasterPixels(const std::string& pdf, const std::vector<std::pair<int, int>>& points) {
  std::string stem = pdf + "-raster";
  std::string cmd = "pdftoppm -r 96 -f 1 -l 1 -singlefile '" + pdf + "' '" + stem + "' 2>/dev/null";
  std::vector<Pixel> out(points.size());
  if (std::system(cmd.c_str()) != 0) return out;
  std::string ppm = test::TempDir::Read(stem + ".ppm");
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  const size_t data = static_cast<size_t>(in.tellg());
  for (size_t i = 0; i < points.size(); ++i) {
    size_t at = data + 3 * (static_cast<size_t>(points[i].second) * w + points[i].first);
    if (magic != "P6" || at + 2 >= ppm.size()) continue;
    out[i] = {static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
              static_cast<unsigned char>(ppm[at + 2])};
  }
  return out;
}

}  // namespace test
}  // namespace report
