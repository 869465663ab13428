// This file implements the reports page: the tags of TSFiles/reports.html.
#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/report/report.h"
#include "platform/web/request.h"
#include "reports/invoice_sql.h"
#include "reports/report_files.h"
#include "reports/report_run.h"
#include "reports/reports_handlers.h"
#include "shared/config_rules.h"
#include "shared/option_lists.h"
#include "util/util.h"

namespace {

// What the page needs to know of a template; a file the engine cannot read
// is offered plainly (running it shows why it fails).
TemplateInfo TemplateInfoOf(const std::string& path) {
  try {
    report::Report frx;
    frx.LoadFromFile(path);
    return ReadTemplateInfo(frx);
  } catch (const std::exception&) {
    return TemplateInfo();
  }
}

// One tag of the page; the period offered is the week of today.
void ReportsPageTag(RequestContext& rq, const std::string& tag) {
  using web::HtmlEscape;
  const TConfig& config = rq.config();
  const std::string name = UpperCase(tag);
  const TDateTime from = WeekStartFor(config.DayOfWeek, sys::Today());
  if (rq.CommonTag(name)) return;

  if (name == "FROM_DATE") {
    rq.Write(FormatIsoDate(from));
  } else if (name == "TO_DATE") {
    rq.Write(FormatIsoDate(from + 6));
  } else if (name == "R_EMPLOYEE_SELECT_LIST") {
    if (!IsManagerLevel(rq.level())) return;
    rq.WriteLine("\t\t\t\t<TR>");
    rq.WriteLine("\t\t\t\t\t<TD WIDTH=\"16%\">");
    rq.WriteLine("\t\t\t\t\t\t<P ALIGN=\"RIGHT\">" + HtmlEscape(config.EmployeeTerm) + ":");
    rq.WriteLine("\t\t\t\t\t</TD>");
    rq.WriteLine("\t\t\t\t\t<TD WIDTH=\"84%\">");
    rq.WriteLine(EmployeeSelect(rq, true, rq.FormValue("EmployeeID", "")));
    rq.WriteLine("\t\t\t\t\t</TD>");
    rq.WriteLine("\t\t\t\t</TR>");
  } else if (name == "R_DIVISION_SELECT_LIST") {
    rq.Write(BuildOptions(DivisionList(rq), rq.FormValue("Division", "")));
  } else if (name == "REPORT_LIST") {
    const std::vector<OfferedReport> offered = OfferedReports(config.ReportsPath, rq.level());
    if (offered.empty()) {
      rq.ShowError("There are no reports to print.");
      return;
    }
    bool checked = false;
    for (const OfferedReport& offer : offered) {
      const TemplateInfo& info = offer.info;
      const std::string n = HtmlEscape(offer.name);
      std::string attributes;
      if (info.invoice) attributes += " data-invoice";
      if (!info.status.empty()) attributes += " data-status=\"" + HtmlEscape(info.status) + "\"";
      rq.Write("\t\t\t<INPUT TYPE=\"RADIO\" NAME=\"Report\" VALUE=\"" + n + "\"" + attributes +
               (checked ? "" : " CHECKED") + ">" + n +
               (info.description.empty()
                    ? ""
                    : "<span class=\"rp-desc\">" + HtmlEscape(info.description) + "</span>") +
               "<BR>");
      checked = true;
    }
  } else if (name == "R_INVOICE_NUMBER") {
    // Printing an invoice again by its number, for those who may invoice.
    if (!InvoiceRefusal(rq.level()).empty()) return;
    rq.Write(
        "<tr><td class=\"rp-label\">Invoice number:</td><td><input type=\"text\" "
        "name=\"InvoiceNumber\" id=\"rp-invoice-number\" value=\"" +
        HtmlEscape(rq.FormValue("InvoiceNumber", "")) +
        "\"> <span class=\"muted\">to print that invoice again (nothing is "
        "stamped)</span></td></tr>");
  }
  // Any other tag writes nothing: request fields of its name are not echoed.
}

}  // namespace

std::vector<OfferedReport> OfferedReports(const std::string& reports_path, char level) {
  const std::vector<std::string> names = GetFileNames(reports_path, ".fr3");
  // Invoice templates are offered to those who may invoice only.
  const bool may_invoice = InvoiceRefusal(level).empty();
  std::vector<OfferedReport> offered;
  for (size_t i = 0; i < names.size(); ++i) {
    // Names starting with a lower-case r are run by name only (the first
    // one is offered all the same).
    if (i > 0 && names[i][0] == 'r') continue;
    const TemplateInfo info = TemplateInfoOf(reports_path + names[i] + ".fr3");
    if (info.invoice && !may_invoice) continue;
    offered.push_back({names[i], info});
  }
  return offered;
}

void ShowReports(RequestContext& rq) {
  rq.Execute({"TSFiles/reports.html",
              [&rq](const std::string& tag, bool& /*handled*/) { ReportsPageTag(rq, tag); }});
}
