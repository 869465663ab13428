// A report run with its choices given as parameters, for every way in: the
// reports page posts its form, the JSON API its body. The run loads the
// template, invoices when it is an invoice template (for levels that may),
// opens its datasets under the filter and prepares the report; the caller
// exports it (the page as HTML with PDF and CSV downloads, the API as one of
// them).
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/report/report.h"
#include "reports/report_files.h"
#include "reports/report_filter.h"

class RequestContext;

// What a run is asked for.
struct ReportRunRequest {
  std::string name;       // the template's name in the reports directory, without ".fr3"
  ReportChoices choices;  // the period and filter, and who asks
  std::string reprint;    // an invoice number to print again (nothing stamped); empty: none
};

// A run refused before anything was written, with the page's sentence.
struct ReportRunRefusal : std::runtime_error {
  enum Kind {
    kNoTemplate,  // no such template
    kNotAllowed,  // the person's level may not do this (invoicing)
    kInvalid,     // a choice that is none (a date, a status, an invoice number)
  };
  ReportRunRefusal(Kind k, const std::string& message) : std::runtime_error(message), kind(k) {}
  Kind kind;
};

// A prepared run: the report with its pages made and its datasets still
// open for an export. The timesheet grid file is deleted with it.
struct PreparedReport {
  explicit PreparedReport(db::Connection& connection)
      : main_query(connection), sub_query(connection) {}
  ~PreparedReport();
  report::Report frx;
  db::Query main_query, sub_query;
  std::unique_ptr<report::RowSource> main_rows, sub_rows;
  std::string stem;         // the run's file names (ExportStem)
  std::string query_error;  // the main statement could not be opened: the run went on without it
  std::string invoice;      // the invoice printed (made by this run, or printed again)
  std::string grid_path;    // the timesheet grid file, when the template reads one
};

// Runs the template as asked, into `out`. Throws ReportRunRefusal (nothing
// changed), and std::exception for a failure (a template the engine cannot
// read, the database, the engine's preparation).
void PrepareReportRun(RequestContext& rq, const ReportRunRequest& run, PreparedReport& out);

// The templates a person of `level` is offered, as the reports page offers
// them: in name order, names starting with a lower-case r left out (but
// the first), invoice templates only for levels that may invoice.
struct OfferedReport {
  std::string name;
  TemplateInfo info;
};
std::vector<OfferedReport> OfferedReports(const std::string& reports_path, char level);

// The main dataset as CSV (CsvLine): a header of field names (a timesheet
// grid's day columns named by day: DownloadColumnNames), then a line a
// row; numbers with a point, dates as yyyy-MM-dd.
std::string DatasetCsv(report::RowSource& rows, bool timesheet);
// A dataset value as a CSV cell (and the API's text of a date).
std::string CsvCell(const report::Value& v);
