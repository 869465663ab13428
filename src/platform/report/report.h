// The report engine: loads a banded report template (*.fr3, an XML format),
// binds its datasets, evaluates its expressions, lays out its bands and
// exports the result as one HTML file (pictures beside it) or as a PDF file.
//
// A run, as the application does it:
//
//   report::Report r;
//   r.AddFunction("function FormatDec(dbl: double): string", handler);
//   r.LoadFromFile("TSReports/Hours.fr3");          // throws ReportError
//   std::string sql = r.Variable("SQL");             // stored text
//   r.SetVariable("varFilters", "'All employees'");  // an expression text
//   auto rows = report::QueryRows(query);            // query opened by the caller
//   r.BindDataset("frxDBDataset1", rows.get());
//   r.PrepareReport();
//   r.ExportHtml("Temp/Hours.html");                 // writes Temp/Hours_1.png ...
//
// What the engine meets and does not support (scripts, barcodes, cross-tabs,
// unknown objects) is skipped, listed by Skipped() and named in one comment
// of the HTML page; it never fails the run. An error inside one [expression]
// of a text is printed in that text's place and the run goes on.
//
// Numbers and dates are formatted with the regional settings of platform/sys
// (sys::GetRegional()) as they are when a run starts.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {
class Query;
}

namespace report {

// A template that cannot be read (the message names the path), a file that
// cannot be written, a function declaration that cannot be read.
struct ReportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value of the expression language: what a dataset field holds, what a
// user function receives and returns.
struct Value {
  enum class Kind { kNull, kBoolean, kNumber, kDate, kText };
  Kind kind = Kind::kNull;
  double number = 0;  // kBoolean (0 or 1), kNumber, kDate (sys::TDateTime day number)
  std::string text;   // kText

  static Value Null() { return Value(); }
  static Value Boolean(bool b) { return Value{Kind::kBoolean, b ? 1.0 : 0.0, {}}; }
  static Value Number(double d) { return Value{Kind::kNumber, d, {}}; }
  static Value Date(double day_number) { return Value{Kind::kDate, day_number, {}}; }
  static Value Text(std::string s) { return Value{Kind::kText, 0, std::move(s)}; }
  bool IsNull() const { return kind == Kind::kNull; }
};

// The rows of one dataset, read forward. The engine reads a source more than
// once (a detail band once per master row, the page count pass of
// TotalPages), so First() must rewind.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // The field names in order; a field is found by name without regard to
  // letter case.
  virtual const std::vector<std::string>& FieldNames() const = 0;
  // Moves to the first row; false when there is none.
  virtual bool First() = 0;
  // Moves to the next row; false past the last one.
  virtual bool Next() = 0;
  // The current row's value of field `index` (0-based).
  // REQUIRES: the last First()/Next() returned true, 0 <= index < FieldNames().size().
  virtual Value Field(int index) const = 0;
};

// Rows of an open db::Query: NULL as kNull, integers and floats as kNumber,
// DATE/DATETIME columns as kDate, the rest as kText. The query is not owned;
// it must stay open while the engine runs. A closed query reads as no rows.
std::unique_ptr<RowSource> QueryRows(db::Query& query);

// A tab-separated text file read as a table: the first line holds the field
// names, each further line one row; CR LF or LF; every value is kText (an
// empty cell too). The file is read when First() is called, one line at a
// time, so a missing file reads as no fields and no rows.
std::unique_ptr<RowSource> TextTableRows(const std::string& path);

// Called for a registered user function. name: the function's name as
// declared, in upper case; args: the evaluated arguments; result: starts as
// Null, and is the call's value after the handler returns (a handler that
// does not know the name leaves it). An exception the handler throws is
// shown in the text's place, like any expression error.
using UserFunction =
    std::function<void(const std::string& name, const std::vector<Value>& args, Value& result)>;

// Bounds on one run, so that a mistaken or hostile template (a data band of
// two billion rows, a picture of 20,000 x 20,000 pixels) stops with a
// message instead of filling the disk or the memory. A run passing one
// throws ReportError naming the limit, as soon as the limit is passed:
// pages while they are laid out, bytes while they are written, pictures
// from the sizes their headers give, before any picture is written.
// Zero or less: no bound.
struct RunLimits {
  long long max_pages = 10000;             // pages of one run (and of its counting pass)
  long long max_bytes = 200LL << 20;       // bytes one export writes (PDF: drawing records sent)
  long long max_picture_pixels = 50000000; // width x height of one picture
};

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Reads a template, replacing the one loaded before (its variables, pages
  // and prepared output). Bound datasets and registered functions stay.
  // Throws ReportError naming the path when the file is missing, unreadable
  // or no report template. Odd bytes in a file that is otherwise a template
  // do not fail the load.
  void LoadFromFile(const std::string& path);

  // Variables of the loaded template in document order (categories left
  // out). Names match without regard to letter case.
  std::vector<std::string> VariableNames() const;
  bool HasVariable(const std::string& name) const;
  // The stored text of a variable, not evaluated; empty when there is none.
  std::string Variable(const std::string& name) const;
  // Sets a variable's stored text, creating it when missing. The engine
  // evaluates it when used: a quoted text ('abc') is a text, a number a
  // number; a value with a line break, or one that is no expression, is
  // used as it stands.
  void SetVariable(const std::string& name, const std::string& value);

  // The datasets the template names (DataSetName, else DataSet), in
  // document order.
  std::vector<std::string> DatasetNames() const;

  // Links the template's dataset `name` (case-insensitive; DataSetName or
  // DataSet of the template) to rows, which the engine does not own; nullptr
  // unlinks. A data band whose dataset is not bound prints no rows.
  void BindDataset(const std::string& name, RowSource* rows);

  // Registers a function that expressions may call, by its Pascal
  // declaration: "function FormatDec(dbl: double): string". The number of
  // parameters is checked at each call. Throws ReportError for a declaration
  // that cannot be read.
  void AddFunction(const std::string& declaration, UserFunction callback,
                   const std::string& category = "", const std::string& description = "");

  // The limits of the runs to come (the defaults until set).
  void SetLimits(const RunLimits& limits);

  // Makes the loaded template ready to export with the current variables and
  // datasets, discarding what was prepared before (when the template uses
  // TotalPages, the pages are counted here by a first pass over the data).
  // REQUIRES: a template was loaded. Throws ReportError.
  void PrepareReport();

  // Writes the prepared report as one HTML file. Pictures go beside it as
  // <stem>_<n>.<ext> (stem: the file name without ".html") and are referenced
  // as <img src="<stem>_<n>.<ext>">. Datasets are read again here.
  // REQUIRES: PrepareReport(). Throws ReportError when a file cannot be
  // written or a limit is passed; the files of the failed export are then
  // removed.
  void ExportHtml(const std::string& path);

  // Writes the prepared report as a PDF file, drawn with cairo and pango by
  // the helper program horalog-pdf beside the executable (or named by the
  // environment variable HORALOG_PDF_HELPER), started only now. Throws
  // ReportError when it is missing, the file cannot be written or a limit is
  // passed; the file is then removed. REQUIRES: PrepareReport().
  void ExportPdf(const std::string& path);

  // What the last load and export skipped, one line each, e.g.
  // "TfrxBarCodeView BarCode1 (barcode)" or "script (ScriptText)".
  std::vector<std::string> Skipped() const;

  // The number of pages of the last export (or of the counting pass).
  int PageCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace report
