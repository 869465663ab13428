// Report: the public face of the engine. It keeps the loaded template, the
// variables as set, the dataset bindings and the registered functions, and
// hands them to the layout and the exports.
#include "platform/report/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/report/html_export.h"
#include "platform/report/layout.h"
#include "platform/report/model.h"
#include "platform/report/pdf_export.h"
#include "platform/report/text_util.h"

namespace report {

namespace {

// Reads the file `name` of folder `dir` ("" or ending in '/'). A name
// written on another system may differ in letter case from the file here:
// when no file has the exact name, one that differs only in case is taken.
bool ReadFolderFile(const std::string& dir, const std::string& name, std::string& out) {
  // An empty name, or one containing '/', is refused, so only files directly inside `dir` can be
  // read.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  std::string path = dir + name;
  std::error_code ec;
  // The error_code overloads report a missing or unreadable path as false instead of throwing; in
  // that case the folder is searched for a name that differs only in letter case.
  if (!std::filesystem::is_regular_file(path, ec)) {
    path.clear();
    // An empty `dir` means the current folder. If the folder cannot be listed, `ec` is set, the
    // loop does nothing and the function returns false. When several names match, the first one
    // the iteration gives wins.
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec))
      if (sys::EqualsNoCase(entry.path().filename().string(), name) && entry.is_regular_file(ec)) {
        path = entry.path().string();
        break;
      }
    if (path.empty()) return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching end of file sets eof and fail, which are expected here; only bad means the read went
  // wrong.
  return !in.bad();
}

}  // namespace

// `prepared` is set by PrepareReport and required by both exports. `total_pages` stays 0 unless
// the template uses the page total. `page_count` holds the result of the latest layout run.
struct Report::Impl {
  detail::Template tmpl;
  bool loaded = false;
  bool prepared = false;
  int page_count = 0;
  int total_pages = 0;
  std::string title;  // the template's file name without its folder and extension
  std::vector<detail::DatasetBinding> bindings;
  std::vector<detail::FunctionEntry> functions;
  std::vector<std::string> run_skipped;
  RunLimits limits;

  // One layout pass; sink may be empty (counting pages).
  int Run(const std::function<void(const detail::PageOut&)>& sink) {
    // The input points at this object's own members, so each run sees the bindings and functions
    // as they are at call time.
    detail::RunInput input;
    input.tmpl = &tmpl;
    input.bindings = &bindings;
    input.functions = &functions;
    input.total_pages = total_pages;
    input.limits = limits;
    // Cleared so that Skipped reports only what the latest run left out, together with the
    // template's own skips.
    run_skipped.clear();
    return detail::RunLayout(input, sink, run_skipped);
  }

  // Returns the first variable whose name matches without regard to case, or nullptr when there is
  // none.
  detail::Variable* FindVariable(const std::string& name) {
    for (auto& v : tmpl.variables)
      if (sys::EqualsNoCase(v.name, name)) return &v;
    return nullptr;
  }
};

Report::Report() : impl_(std::make_unique<Impl>()) {}
Report::~Report() = default;

void Report::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ReportError("cannot read report template " + path + ": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ReportError("cannot read report template " + path);
  // The template is parsed into a local and moved in only after parsing succeeds, so a failed load
  // leaves the previous template and its state as they were.
  detail::Template t;
  const size_t slash = path.find_last_of('/');
  // `dir` keeps its trailing slash, as ReadFolderFile requires: "a/b/r.fr3" gives dir "a/b/" and
  // name "r.fr3".
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  detail::TemplateFolder folder;
  folder.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Captures the local `dir` by reference, so this reader is valid only while LoadTemplate runs.
  folder.read = [&dir](const std::string& name, std::string& out) {
    return ReadFolderFile(dir, name, out);
  };
  try {
    detail::LoadTemplate(bytes, t, &folder);
  } catch (const ReportError& e) {
    throw ReportError("cannot read report template " + path + ": " + e.what());
  }
  impl_->tmpl = std::move(t);
  impl_->loaded = true;
  // A new template clears `prepared`, so PrepareReport must be called again before exporting.
  impl_->prepared = false;
  impl_->page_count = 0;
  impl_->run_skipped.clear();
  impl_->title = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Only the last extension is removed: "x.y.fr3" gives the title "x.y".
  if (size_t dot = impl_->title.rfind('.'); dot != std::string::npos) impl_->title.erase(dot);
}

std::vector<std::string> Report::VariableNames() const {
  std::vector<std::string> names;
  for (const auto& v : impl_->tmpl.variables) names.push_back(v.name);
  return names;
}

bool Report::HasVariable(const std::string& name) const {
  return impl_->FindVariable(name) != nullptr;
}

std::string Report::Variable(const std::string& name) const {
  const detail::Variable* v = impl_->FindVariable(name);
  return v ? v->value : std::string();
}

// A name that matches an existing variable regardless of case updates it and keeps its spelling;
// an unknown name is added as a new variable.
void Report::SetVariable(const std::string& name, const std::string& value) {
  if (detail::Variable* v = impl_->FindVariable(name)) {
    v->value = value;
    return;
  }
  impl_->tmpl.variables.push_back({name, value});
}

std::vector<std::string> Report::DatasetNames() const {
  std::vector<std::string> names;
  for (const auto& d : impl_->tmpl.datasets)
    names.push_back(d.dataset_name.empty() ? d.dataset : d.dataset_name);
  return names;
}

// A null `rows` removes the binding with that name. The pointer is stored as given, so the source
// must stay valid until the exports have run.
void Report::BindDataset(const std::string& name, RowSource* rows) {
  for (auto it = impl_->bindings.begin(); it != impl_->bindings.end(); ++it) {
    if (sys::EqualsNoCase(it->name, name)) {
      if (rows) it->rows = rows;
      else impl_->bindings.erase(it);
      return;
    }
  }
  if (rows) impl_->bindings.push_back({name, rows});
}

void Report::AddFunction(const std::string& declaration, UserFunction callback,
                         const std::string& /*category*/, const std::string& /*description*/) {
  // function Name(a: T; b, c: T): T   or   procedure Name(...)
  std::string d = sys::Trim(declaration);
  // `p` stays 0 when no keyword matches, so a bare "Name(a: T)" is also accepted.
  size_t p = 0;
  for (const char* kw : {"function", "procedure"}) {
    size_t n = std::strlen(kw);
    // The keyword must be followed by a blank, so "functionX(...)" is read as a function named
    // functionX.
    if (d.size() > n && sys::EqualsNoCase(d.substr(0, n), kw) && detail::IsBlank(d[n])) p = n;
  }
  while (p < d.size() && detail::IsBlank(d[p])) ++p;
  size_t name_start = p;
  while (p < d.size() && (std::isalnum(static_cast<unsigned char>(d[p])) || d[p] == '_')) ++p;
  std::string name = d.substr(name_start, p - name_start);
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    throw ReportError("cannot read function declaration: " + declaration);
  int params = 0;
  while (p < d.size() && detail::IsBlank(d[p])) ++p;
  if (p < d.size() && d[p] == '(') {
    size_t close = d.find(')', p);
    if (close == std::string::npos) throw ReportError("cannot read function declaration: " + declaration);
    // Names before each ':' count, separated by ',' within a group.
    std::string list = d.substr(p + 1, close - p - 1);
    size_t start = 0;
    while (start <= list.size()) {
      size_t semi = list.find(';', start);
      std::string group = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      std::string names = group.substr(0, group.find(':'));
      if (!sys::Trim(names).empty()) {
        params += 1;
        for (char c : names)
          if (c == ',') ++params;
      }
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  std::string upper = sys::UpperCase(name);
  for (auto& f : impl_->functions)
    if (f.name == upper) {
      f.params = params;
      f.callback = std::move(callback);
      return;
    }
  impl_->functions.push_back({upper, params, std::move(callback)});
}

void Report::SetLimits(const RunLimits& limits) { impl_->limits = limits; }

void Report::PrepareReport() {
  if (!impl_->loaded) throw ReportError("no report template is loaded");
  impl_->total_pages = 0;
  impl_->page_count = 0;
  // The counting pass runs only when the template uses the page total; otherwise PageCount stays 0
  // until an export runs.
  if (detail::UsesTotalPages(impl_->tmpl)) {
    impl_->total_pages = impl_->Run(nullptr);
    impl_->page_count = impl_->total_pages;
  }
  impl_->prepared = true;
}

void Report::ExportHtml(const std::string& path) {
  if (!impl_->prepared) throw ReportError("the report is not prepared");
  detail::HtmlExport html(path, impl_->limits);
  // When the template has no pages, the page size falls back to A4 in millimetres.
  double w = 210, h = 297;
  if (!impl_->tmpl.pages.empty()) {
    w = impl_->tmpl.pages.front().paper_width_mm;
    h = impl_->tmpl.pages.front().paper_height_mm;
  }
  try {
    html.Begin(impl_->title, w, h);
    impl_->page_count = impl_->Run([&html](const detail::PageOut& page) { html.Page(page); });
    html.End(Skipped());
  } catch (...) {
    // Any failure discards the partial output before the exception is passed on.
    html.Discard();
    throw;
  }
}

void Report::ExportPdf(const std::string& path) {
  if (!impl_->prepared) throw ReportError("the report is not prepared");
  try {
    detail::PdfExport pdf(path, impl_->limits);
    impl_->page_count = impl_->Run([&pdf](const detail::PageOut& page) { pdf.Page(page); });
    pdf.End();
    // Appended after Run, which cleared the list, so Skipped also reports what the PDF export
    // itself left out.
    for (const auto& s : pdf.skipped()) impl_->run_skipped.push_back(s);
  } catch (...) {
    // The helper has ended here (the export's destructor waits for it), so
    // what it wrote is complete and can go.
    std::remove(path.c_str());
    throw;
  }
}

std::vector<std::string> Report::Skipped() const {
  // The skips recorded when the template was loaded come first, then those of the latest run.
  std::vector<std::string> all = impl_->tmpl.skipped;
  all.insert(all.end(), impl_->run_skipped.begin(), impl_->run_skipped.end());
  return all;
}

// The result of the latest layout pass, whether the counting pass or an export; 0 before any pass
// has run.
int Report::PageCount() const { return impl_->page_count; }

}  // namespace report
