// This file implements the report run: running a report template,
// invoicing, the timesheet grid file and the functions report templates
// call.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/report/report.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/regional.h"
#include "platform/web/request.h"
#include "reports/invoice_sql.h"
#include "reports/report_files.h"
#include "reports/report_filter.h"
#include "reports/report_functions.h"
#include "reports/report_run.h"
#include "reports/reports_handlers.h"
#include "shared/config_rules.h"
#include "shared/list_sql.h"
#include "store/literals.h"
#include "store/sql_text.h"
#include "util/util.h"

namespace {

// Attempts of an invoice transaction that meets a concurrent one (two runs
// reading the same highest number: the second insert of that number fails).
constexpr int kInvoiceAttempts = 5;
// When a report runs, the downloads of earlier runs older than a day are
// deleted, and the pictures of their pages (in Temp/) older than an hour:
// the page is sent once and loads its pictures right away.
constexpr double kDownloadLifetimeSeconds = 24 * 3600;
constexpr double kPageFilesLifetimeSeconds = 3600;

// Scales the report's pages down to a screen narrower than they are (the
// export's --fit): the widest page's width to the window's, never up.
const char kFitPagesScript[] =
    "<script>(function(){function fit(){var w=0;"
    "document.querySelectorAll('.page').forEach(function(p){"
    "w=Math.max(w,parseFloat(p.style.width)||0)});"
    "var s=w?Math.min(1,(document.documentElement.clientWidth-8)/w):1;"
    "document.documentElement.style.setProperty('--fit',String(s))}"
    "document.addEventListener('DOMContentLoaded',fit);addEventListener('resize',fit)})();"
    "</script>";

// The bar of download links put at the top of an exported page; hidden
// when printing. The downloads go through the program (program_url).
std::string DownloadBar(const std::string& program_url, const std::string& stem, bool pdf) {
  const std::string link = program_url + "?Page=Menu&amp;Action=export&amp;File=" + stem;
  std::string bar = kFitPagesScript;
  bar +=
      "<div class=\"rp-downloads\" style=\"font:13px system-ui,sans-serif;padding:6px 10px;"
      "background:#eef3fc;border-bottom:1px solid #dde2ec\">"
      "<style>@media print{.rp-downloads{display:none}}</style>"
      "<a href=\"HoralogWeb.exe?Page=Menu&amp;Action=reports\">Reports</a> &middot; Download: ";
  if (pdf) bar += "<a id=\"rp-pdf\" href=\"" + link + ".pdf\">PDF</a> &middot; ";
  bar += "<a id=\"rp-csv\" href=\"" + link + ".csv\">CSV</a></div>";
  return bar;
}

void InsertAfterBody(const std::string& path, const std::string& html) {
  std::string text = sys::ReadFile(path);
  const size_t body = text.find("<body");
  const size_t end = body == std::string::npos ? std::string::npos : text.find('>', body);
  if (end == std::string::npos)
    text.insert(0, html);
  else
    text.insert(end + 1, html);
  sys::ReplaceFile(path, text, false);
}

double DateArgument(const report::Value& v) {
  if (v.kind != report::Value::Kind::kText) return v.number;
  try {
    return ParseIsoDate(v.text);
  } catch (const sys::ConvertError&) {
  }
  try {
    return sys::ParseDateFormat(v.text, sys::GetRegional().short_date_format);
  } catch (const sys::ConvertError&) {
  }
  return NumberArgument(v.text);
}

double NumberValue(const report::Value& v) {
  // The argument's text form read back, as the engine hands it over.
  if (v.kind == report::Value::Kind::kText) return NumberArgument(v.text);
  if (v.kind == report::Value::Kind::kNull) return 0;
  return NumberArgument(sys::FloatToStr(v.number));
}

// The condition that selects the employees of a division ("" for none).
std::string DivisionEmployeesCondition(RequestContext& rq, const std::string& division) {
  db::Query q(rq.connection());
  q.SQL = DivisionEmployeesSql(division);
  q.Open();
  std::string condition;
  for (; !q.Eof(); q.Next())
    condition = JoinNonEmpty(condition, " OR ",
                             "EmployeeID=" + SqlQuote(q.FieldByName("EmployeeID").AsString()));
  return condition;
}

// The filter condition for a statement or table name; appends the
// description. Throws sys::ConvertError, ReportFilterError, db::DbError.
std::string BuildRunFilter(RequestContext& rq, const ReportChoices& choices,
                           const std::string& statement, std::string& description) {
  return BuildReportFilter(
      statement, choices, DialectOf(rq.config()),
      [&rq](const std::string& division) { return DivisionEmployeesCondition(rq, division); },
      description);
}

// Writes the week grid of the query's statement to path and returns it.
std::string ExportTimesheetCSV(db::Query& query, const std::string& path) {
  query.Open();
  std::vector<std::string> names;
  for (int i = 0; i < query.FieldCount(); ++i) names.push_back(query.Fields(i).FieldName());
  std::vector<TimesheetEntry> entries;
  if (names.size() >= 3) {
    for (; !query.Eof(); query.Next()) {
      const db::Field amount = query.Fields(2);
      entries.push_back({query.Fields(0).AsString(), query.Fields(1).AsDateTime(),
                         amount.IsNull() ? 0.0 : amount.AsFloat()});
    }
  }
  query.Close();
  const std::string text = TimesheetGridText(names, entries);
  try {
    sys::ReplaceFile(path, text, false);
  } catch (const std::exception& e) {
    // Nobody waits for a dialog: the run goes on and finds no rows.
    std::fprintf(stderr, "Write error: %s\n", e.what());
  }
  return path;
}

void SetReportVariables(int day_of_week, report::Report& report) {
  const sys::Regional& r = sys::GetRegional();
  const TDateTime now = sys::Now();
  report.SetVariable("varCurrencyStr", SqlQuote(r.currency_symbol));
  report.SetVariable("varSystemDate", SqlQuote(sys::DateToStr(sys::DateOf(now))));
  report.SetVariable("varDateTime", SqlQuote(sys::DateToStr(now) + " " + sys::TimeToStr(now)));
  // The first day of the timesheet week (0 = Sunday), for reports by week.
  report.SetVariable("varWeekStartDay", std::to_string(day_of_week));
}

// The functions report templates call (kReportUserFunctions).
void ReportUserFunction(const RoundingRule& rounding, const std::string& name,
                        const std::vector<report::Value>& args, report::Value& result) {
  const std::string n = UpperCase(name);
  const report::Value arg = args.empty() ? report::Value::Null() : args[0];
  if (n == "WEEKDAYNAME") {
    result = report::Value::Text(WeekDayNameOf(DateArgument(arg)));
  } else if (n == "FORMATTIME") {
    result = report::Value::Text(FormatTimeOf(DateArgument(arg)));
  } else if (n == "FORMATDATE") {
    result = report::Value::Text(FormatDateOf(DateArgument(arg)));
  } else if (n == "FORMATCURR") {
    result =
        report::Value::Text(FormatCurrency(NumberValue(arg), sys::GetRegional().currency_symbol));
  } else if (n == "FORMATDEC") {
    result = report::Value::Text(FormatDecimal(NumberValue(arg)));
  } else if (n == "FRACROUND") {
    result = report::Value::Number(FracRoundValue(NumberValue(arg), rounding));
  }
}

}  // namespace

std::string CsvCell(const report::Value& v) {
  switch (v.kind) {
    case report::Value::Kind::kNull:
      return "";
    case report::Value::Kind::kBoolean:
      return v.number != 0 ? "true" : "false";
    case report::Value::Kind::kNumber:
      return sys::FloatToStrPoint(v.number);
    case report::Value::Kind::kDate:
      return v.number == static_cast<long long>(v.number) ? FormatIsoDate(v.number)
                                                          : FormatIsoDateTime(v.number);
    case report::Value::Kind::kText:
      return v.text;
  }
  return "";
}

std::string DatasetCsv(report::RowSource& rows, bool timesheet) {
  std::string text = CsvLine(DownloadColumnNames(rows.FieldNames(), timesheet));
  const int n = static_cast<int>(rows.FieldNames().size());
  for (bool more = rows.First(); more; more = rows.Next()) {
    std::vector<std::string> cells;
    for (int i = 0; i < n; ++i) cells.push_back(CsvCell(rows.Field(i)));
    text += CsvLine(cells);
  }
  return text;
}

ReportChoices ReportRequestChoices(const RequestContext& rq) {
  ReportChoices c;
  c.level = rq.level();
  c.security_on = rq.secure().SecurityOn;
  // Whatever LoginID was posted: a user sees the signed-in employee's rows.
  c.login_id = rq.login_id();
  c.employee_id = rq.FormValue("EmployeeID", "");
  c.division = rq.FormValue("Division", "");
  c.client = rq.FormValue("Client", "");
  c.project = rq.FormValue("Project", "");
  c.task = rq.FormValue("Task", "");
  c.status = rq.FormValue("Status", "");
  c.from_date = rq.FormValue("FromDate", "");
  c.to_date = rq.FormValue("ToDate", "");
  return c;
}

std::string CreateInvoice(RequestContext& rq, const ReportChoices& choices) {
  const std::string refusal = InvoiceRefusal(choices.level);
  if (!refusal.empty()) throw std::runtime_error(refusal);
  std::string unused;
  const std::string time_filter = BuildRunFilter(rq, choices, "EmployeeTime", unused);
  // The expenses of the period only, like the time rows.
  const std::string expense_filter = BuildRunFilter(rq, choices, "Expenses ExpenseDate", unused);
  const std::string& client = choices.client;
  std::string number;
  for (int attempt = 1;; ++attempt) {
    try {
      // The number, its Invoices row and the stamps stand or fall together.
      db::InTransaction(rq.connection(), [&] {
        db::Query query(rq.connection());
        query.SQL = InvoiceNumbersSql();
        query.Open();
        std::vector<std::string> in_use;
        for (; !query.Eof(); query.Next()) in_use.push_back(query.Fields(0).AsRaw());
        query.Close();
        number = NextInvoiceNumber(rq.config().InvoicePrefix, in_use);
        const TConfig& config = rq.config();
        query.SQL = InvoiceInsertSql(
            number, sys::Today(), client,
            RoundingRuleText({config.Rounding, config.Round, config.RoundUp}));
        query.ExecSQL();
        query.SQL = StampTimeRowsSql(number, time_filter);
        query.ExecSQL();
        query.SQL = StampExpensesSql(number, expense_filter);
        query.ExecSQL();
      });
      break;
    } catch (const db::DbError&) {
      // A database made before time rows kept the rate they were invoiced
      // at: say what to run, nothing stamped.
      try {
        db::Query probe(rq.connection());
        probe.SQL = "SELECT InvoiceRate FROM EmployeeTime WHERE 1=0";
        probe.Open();
        probe.Close();
        probe.SQL = "SELECT Rounding FROM Invoices WHERE 1=0";
        probe.Open();
      } catch (const db::DbError&) {
        throw std::runtime_error(
            "No invoice was made: the database lacks the columns where an invoice keeps the "
            "rates and the rounding it bills with (EmployeeTime.InvoiceRate, "
            "Invoices.Rounding). Add them with: horalog-setup --ini TSData/QXHoralog.ini upgrade");
      }
      if (attempt >= kInvoiceAttempts) throw;
    }
  }
  return number;
}

PreparedReport::~PreparedReport() {
  if (!grid_path.empty()) std::remove(grid_path.c_str());
}

void PrepareReportRun(RequestContext& rq, const ReportRunRequest& run, PreparedReport& out) {
  const TConfig& config = rq.config();
  const std::string template_path = config.ReportsPath + run.name + ".fr3";
  // Only a file of the reports directory is a report.
  if (!IsPlainReportName(run.name) || !sys::FileExists(template_path))
    throw ReportRunRefusal(ReportRunRefusal::kNoTemplate, "Missing report file: " + template_path);
  const std::string refusal = StatusRefusal(run.choices.status);
  if (!refusal.empty()) throw ReportRunRefusal(ReportRunRefusal::kInvalid, refusal);
  try {
    ParseIsoDate(run.choices.from_date);
    ParseIsoDate(run.choices.to_date);
  } catch (const sys::ConvertError& e) {
    throw ReportRunRefusal(ReportRunRefusal::kInvalid,
                           std::string("The period needs two dates written yyyy-MM-dd: ") + e.what());
  }

  report::Report& frx = out.frx;
  frx.SetLimits({config.ReportMaxPages, config.ReportMaxBytes, config.ReportMaxPicturePixels});
  // Hours round by the division's options; an invoice printed again by the
  // rule it was made with.
  const auto rounding =
      std::make_shared<RoundingRule>(RoundingRule{config.Rounding, config.Round, config.RoundUp});
  for (const UserFunctionDeclaration& f : kReportUserFunctions)
    frx.AddFunction(
        f.declaration,
        [rounding](const std::string& fname, const std::vector<report::Value>& args,
                   report::Value& result) { ReportUserFunction(*rounding, fname, args, result); },
        "Userfunctions", f.description);
  out.stem = ExportStem(run.name);

  frx.LoadFromFile(template_path);
  std::string q = frx.Variable("SQL");
  const TemplateInfo info = ReadTemplateInfo(frx);
  const bool timesheet = info.timesheet, invoice = info.invoice;
  // An invoice number asked for prints that invoice again: no new number,
  // no stamping.
  if (invoice || !run.reprint.empty()) {
    const std::string not_allowed = InvoiceRefusal(run.choices.level);
    if (!not_allowed.empty()) throw ReportRunRefusal(ReportRunRefusal::kNotAllowed, not_allowed);
  }
  if (!run.reprint.empty() && !invoice)
    throw ReportRunRefusal(ReportRunRefusal::kInvalid,
                           "Choose an invoice report to print invoice " + run.reprint + " again.");
  std::string sub_where, description;
  if (invoice) {
    std::string number = run.reprint;
    if (run.reprint.empty()) {
      number = CreateInvoice(rq, run.choices);
    } else {
      db::Query exists(rq.connection());
      exists.SQL = InvoiceExistsSql(run.reprint);
      exists.Open();
      if (exists.Eof())
        throw ReportRunRefusal(ReportRunRefusal::kInvalid,
                               "There is no invoice " + run.reprint + ".");
      description = "Reprint of invoice " + run.reprint;
      try {
        db::Query kept(rq.connection());
        kept.SQL = InvoiceRoundingSql(run.reprint);
        kept.Open();
        if (!kept.Eof()) {
          if (const std::optional<RoundingRule> rule = ParseRoundingRule(kept.Fields(0).AsString()))
            *rounding = *rule;
        }
      } catch (const db::DbError&) {
        // A database without the column: invoices made before it round as
        // the options say now.
      }
    }
    // The number alone selects what the invoice prints: the filter was
    // applied when the rows were stamped.
    q += InvoiceMainWhere(number);
    sub_where = InvoiceSubWhere(number);
    frx.SetVariable("varInvoice", SqlQuote(number));
    out.invoice = number;
  } else {
    std::string unused;
    q = InsertWhereCondition(q, BuildRunFilter(rq, run.choices, q, unused));
  }

  // The report's datasets: the main rows and those of its sub-report.
  if (timesheet) {
    const std::string exports_dir = ExportsDirectory(config.DataDir);
    out.main_query.SQL = q;
    sys::ForceDirectories(exports_dir);
    out.grid_path = exports_dir + out.stem + "-grid.txt";
    ExportTimesheetCSV(out.main_query, out.grid_path);
    out.main_rows = report::TextTableRows(out.grid_path);
  } else {
    if (!q.empty()) {
      try {
        out.main_query.SQL = q;
        out.main_query.Open();
      } catch (const std::exception& e) {
        out.query_error = e.what();
      }
    }
    out.main_rows = report::QueryRows(out.main_query);
    if (invoice) {
      out.sub_query.SQL = frx.Variable("SubSQL") + sub_where;
      out.sub_query.Open();
    }
    out.sub_rows = report::QueryRows(out.sub_query);
  }
  frx.BindDataset("frxDBDataset1", out.main_rows.get());
  frx.BindDataset("frxDBDataset2", out.sub_rows.get());

  if (description.empty()) BuildRunFilter(rq, run.choices, q, description);
  frx.SetVariable("varFilters", SqlQuote(description));
  // Reports by week take the weeks of the person or division they are
  // narrowed to, as that person's timesheet shows them, whoever runs them.
  int day_of_week = config.DayOfWeek;
  if (IsManagerLevel(run.choices.level)) {
    EmployeeWeekStarts weeks(rq);
    if (!run.choices.employee_id.empty())
      day_of_week = weeks.DayOfWeekOf(run.choices.employee_id);
    else if (!run.choices.division.empty())
      day_of_week = weeks.DayOfWeekOfDivision(run.choices.division);
  }
  SetReportVariables(day_of_week, frx);
  frx.PrepareReport();
}

void RunReport(RequestContext& rq) {
  using web::HtmlEscape;
  const TConfig& config = rq.config();
  const std::string temp_dir = sys::IncludeTrailingSlash(rq.engine().temp_dir());
  const std::string exports_dir = ExportsDirectory(config.DataDir);
  SweepOldExports(temp_dir, kPageFilesLifetimeSeconds);
  SweepOldExports(exports_dir, kDownloadLifetimeSeconds);
  const ReportRunRequest run{rq.FormValue("Report", ""), ReportRequestChoices(rq),
                             rq.FormValue("InvoiceNumber", "")};
  PreparedReport prepared(rq.connection());
  try {
    PrepareReportRun(rq, run, prepared);
  } catch (const std::exception& e) {
    rq.ShowError(HtmlEscape(e.what()));
    return;
  }
  // The main statement's failure is shown above what the report shows
  // without its rows.
  if (!prepared.query_error.empty()) rq.ShowError(HtmlEscape(prepared.query_error));
  report::Report& frx = prepared.frx;
  const std::string& stem = prepared.stem;
  const std::string html_path = temp_dir + stem + ".html";
  // The page itself is this request's alone: gone when it ends, however it
  // ends.
  struct Remover {
    const std::string& html;
    ~Remover() { std::remove(html.c_str()); }
  } remover{html_path};
  try {
    frx.ExportHtml(html_path);
    const std::string url_base = UrlDirectory(rq.request().ServerVariable("SCRIPT_NAME")) + "Temp/";
    ReplaceInFile(html_path, stem + ".files", url_base + stem + ".files");
    ReplaceInFile(html_path, "<img src=\"", "<img src=\"" + url_base);
    // The downloads: the same report as PDF, the main dataset as CSV,
    // kept with the login id of the person who ran it.
    sys::ForceDirectories(exports_dir);
    sys::ReplaceFile(exports_dir + stem + ".owner", rq.login_id(), false);
    bool pdf = true;
    try {
      frx.ExportPdf(exports_dir + stem + ".pdf");
    } catch (const std::exception& e) {
      pdf = false;
      std::fprintf(stderr, "PDF export: %s\n", e.what());
    }
    sys::ReplaceFile(exports_dir + stem + ".csv",
                     DatasetCsv(*prepared.main_rows, !prepared.grid_path.empty()), false);
    std::string program_url = rq.request().ServerVariable("SCRIPT_NAME");
    if (program_url.empty()) program_url = "HoralogWeb.exe";
    InsertAfterBody(html_path, DownloadBar(web::HtmlEscape(program_url), stem, pdf));
    // Sent as it stands, not through the template language: printed data
    // such as "50% of %Task%" must not be read as tags.
    rq.Write(sys::ReadFile(html_path));
  } catch (const std::exception& e) {
    rq.ShowError(HtmlEscape(e.what()));
    return;
  }
}
