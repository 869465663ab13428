// This file implements the reports page portion of TDM (section 10): the
// tags of TSFiles/reports.html.
#include "core/tdm.h"
#include "platform/report/report.h"
#include "platform/web/request.h"
#include "reports/invoice_sql.h"
#include "reports/report_files.h"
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

}  // namespace

void TDM::ffReportHttpEntry(const std::string& tag, bool& /*handled*/) {
  using web::HtmlEscape;
  const std::string name = UpperCase(tag);
  const TDateTime from = WeekStart(sys::Today());
  if (CommonTag(name)) return;

  if (name == "FROM_DATE") {
    Write(FormatIsoDate(from));
  } else if (name == "TO_DATE") {
    Write(FormatIsoDate(from + 6));
  } else if (name == "R_EMPLOYEE_SELECT_LIST") {
    if (!IsManagerLevel(Rq.level())) return;
    WriteLine("\t\t\t\t<TR>");
    WriteLine("\t\t\t\t\t<TD WIDTH=\"16%\">");
    WriteLine("\t\t\t\t\t\t<P ALIGN=\"RIGHT\">" + HtmlEscape(Config.EmployeeTerm) + ":");
    WriteLine("\t\t\t\t\t</TD>");
    WriteLine("\t\t\t\t\t<TD WIDTH=\"84%\">");
    WriteLine(EmployeeSelect(true, FormValue("EmployeeID", "")));
    WriteLine("\t\t\t\t\t</TD>");
    WriteLine("\t\t\t\t</TR>");
  } else if (name == "R_DIVISION_SELECT_LIST") {
    Write(BuildOptions(DivisionList(), FormValue("Division", "")));
  } else if (name == "REPORT_LIST") {
    const std::vector<std::string> names = GetFileNames(Config.ReportsPath, ".fr3");
    if (names.empty()) {
      ShowError("There are no reports to print.");
      return;
    }
    // Invoice templates are offered to those who may invoice only.
    const bool may_invoice = InvoiceRefusal(Rq.level()).empty();
    bool checked = false;
    for (size_t i = 0; i < names.size(); ++i) {
      // Names starting with a lower-case r are run by name only (the first
      // one is offered all the same).
      if (i > 0 && names[i][0] == 'r') continue;
      const TemplateInfo info = TemplateInfoOf(Config.ReportsPath + names[i] + ".fr3");
      if (info.invoice && !may_invoice) continue;
      const std::string n = HtmlEscape(names[i]);
      std::string attributes;
      if (info.invoice) attributes += " data-invoice";
      if (!info.status.empty()) attributes += " data-status=\"" + HtmlEscape(info.status) + "\"";
      Write("\t\t\t<INPUT TYPE=\"RADIO\" NAME=\"Report\" VALUE=\"" + n + "\"" + attributes +
            (checked ? "" : " CHECKED") + ">" + n +
            (info.description.empty()
                 ? ""
                 : "<span class=\"rp-desc\">" + HtmlEscape(info.description) + "</span>") +
            "<BR>");
      checked = true;
    }
  } else if (name == "R_INVOICE_NUMBER") {
    // Printing an invoice again by its number, for those who may invoice.
    if (!InvoiceRefusal(Rq.level()).empty()) return;
    Write("<tr><td class=\"rp-label\">Invoice number:</td><td><input type=\"text\" "
          "name=\"InvoiceNumber\" id=\"rp-invoice-number\" value=\"" +
          HtmlEscape(FormValue("InvoiceNumber", "")) +
          "\"> <span class=\"muted\">to print that invoice again (nothing is "
          "stamped)</span></td></tr>");
  }
  // Any other tag writes nothing: request fields of its name are not echoed.
}
