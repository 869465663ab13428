// This file implements the API's reports: the templates a person may run,
// as the reports page offers them, and a run through the reports' own run
// (reports/report_run.h) sent as PDF, CSV or its rows as JSON.
#include <cstdio>

#include "api/api_internal.h"
#include "core/request_context.h"
#include "platform/sys/files.h"
#include "platform/web/request.h"
#include "reports/report_run.h"

namespace {

// The body of POST /reports/{name}: the reports page's choices.
ReportRunRequest RunRequestOf(ApiCall& call) {
  RequestContext& rq = call.rq;
  ReportRunRequest run;
  run.name = call.parts[1];
  const std::string& body = rq.request().body();
  const nlohmann::json object = body.find_first_not_of(" \t\r\n") == std::string::npos
                                    ? nlohmann::json::object()
                                    : ParseJsonObject(body);
  const JsonFields fields(object, "",
                          {"from", "to", "employee", "division", "client", "project", "task",
                           "status", "invoiceNumber"});
  ReportChoices& c = run.choices;
  c.level = rq.level();
  c.security_on = rq.secure().SecurityOn;
  // Whatever employee is asked for, a person below manager level sees
  // their own rows (the filter's rule).
  c.login_id = rq.login_id();
  c.from_date = fields.Text("from", "", true);
  c.to_date = fields.Text("to", "", true);
  c.employee_id = fields.Text("employee");
  c.division = fields.Text("division");
  c.client = fields.Text("client");
  c.project = fields.Text("project");
  c.task = fields.Text("task");
  c.status = fields.Text("status");
  run.reprint = fields.Text("invoiceNumber");
  return run;
}

nlohmann::json JsonValue(const report::Value& v) {
  switch (v.kind) {
    case report::Value::Kind::kNull:
      return nullptr;
    case report::Value::Kind::kBoolean:
      return v.number != 0;
    case report::Value::Kind::kNumber:
      return v.number;
    case report::Value::Kind::kDate:
    case report::Value::Kind::kText:
      return CsvCell(v);
  }
  return nullptr;
}

// The run's main rows: one object a row, by field name.
nlohmann::json RowsJson(const std::string& name, const PreparedReport& run) {
  report::RowSource& rows = *run.main_rows;
  const std::vector<std::string>& names = rows.FieldNames();
  nlohmann::json out_rows = nlohmann::json::array();
  for (bool more = rows.First(); more; more = rows.Next()) {
    nlohmann::json row = nlohmann::json::object();
    for (size_t i = 0; i < names.size(); ++i)
      row[names[i]] = JsonValue(rows.Field(static_cast<int>(i)));
    out_rows.push_back(row);
  }
  return {{"report", name},
          {"invoice", run.invoice.empty() ? nlohmann::json(nullptr) : nlohmann::json(run.invoice)},
          {"fields", names},
          {"rows", out_rows}};
}

// The prepared report as a PDF, made in the request's temporary folder.
std::string PdfOf(RequestContext& rq, PreparedReport& run) {
  const std::string path = sys::IncludeTrailingSlash(rq.engine().temp_dir()) + run.stem + ".pdf";
  struct Remover {
    const std::string& path;
    ~Remover() { std::remove(path.c_str()); }
  } remover{path};
  run.frx.ExportPdf(path);
  return sys::ReadFile(path);
}

}  // namespace

void GetReports(ApiCall& call) {
  RequestContext& rq = call.rq;
  nlohmann::json reports = nlohmann::json::array();
  for (const OfferedReport& offer : OfferedReports(rq.config().ReportsPath, rq.level()))
    reports.push_back({{"name", offer.name},
                       {"description", offer.info.description},
                       {"invoice", offer.info.invoice},
                       {"status", offer.info.status}});
  call.body = {{"reports", reports}};
}

void PostReport(ApiCall& call) {
  RequestContext& rq = call.rq;
  // What to send is settled before anything runs: an invoice is not made
  // for an answer the client cannot take.
  const ReportFormat format = ChooseReportFormat(rq.request().ServerVariable("HTTP_ACCEPT"));
  if (format == ReportFormat::kNone)
    throw ApiError(406, "A report is sent as application/pdf, text/csv or application/json.");
  const ReportRunRequest run = RunRequestOf(call);
  PreparedReport prepared(rq.connection());
  try {
    PrepareReportRun(rq, run, prepared);
  } catch (const ReportRunRefusal& refusal) {
    switch (refusal.kind) {
      case ReportRunRefusal::kNoTemplate:
        throw ApiError(404, "There is no report named \"" + run.name + "\".");
      case ReportRunRefusal::kNotAllowed:
        throw ApiError(403, refusal.what());
      case ReportRunRefusal::kInvalid:
        throw ApiError(400, refusal.what());
    }
  }
  if (!prepared.query_error.empty()) throw ApiError(500, prepared.query_error);
  switch (format) {
    case ReportFormat::kPdf:
      call.raw_type = "application/pdf";
      call.raw_body = PdfOf(rq, prepared);
      break;
    case ReportFormat::kCsv:
      call.raw_type = "text/csv; charset=utf-8";
      call.raw_body = DatasetCsv(*prepared.main_rows, !prepared.grid_path.empty());
      break;
    default:
      call.body = RowsJson(run.name, prepared);
  }
}
